#include "platform/memory.h"

#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

// The replaceable allocation operators. An exhausted heap is one fatal report with
// the requested size; the nothrow forms keep their promise and return null.
void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        eErrorf("Failed to allocate %zu bytes (new).\n", size);
    }
    return block;
}

void* operator new[](std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        eErrorf("Failed to allocate %zu bytes (new[]).\n", size);
    }
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr std::size_t OWNER_SIZE = 64;
constexpr int CAPACITY_KBYTES = static_cast<int>(TEMP_AREA_SIZE / 1024);

alignas(TEMP_AREA_ALIGN) unsigned char storage[TEMP_AREA_SIZE];
unsigned char* start = nullptr;
unsigned char* end = nullptr;
unsigned char* bottom = nullptr;
unsigned char* top = nullptr;
char lockOwner[OWNER_SIZE] = {};
char topLockOwner[OWNER_SIZE] = {};

void* leakCheckPointer = nullptr;

void setOwner(char* field, const char* owner) {
    std::strncpy(field, owner, OWNER_SIZE - 1);
    field[OWNER_SIZE - 1] = '\0';
}

// Owner fields keep only the first 63 characters, so a longer name matches its kept part.
bool isOwner(const char* field, const char* owner) {
    return std::strncmp(field, owner, OWNER_SIZE - 1) == 0;
}

// Sizes are rounded in 64 bits so that no request can wrap into a small or negative one.
std::int64_t roundedSize(int size) {
    return (static_cast<std::int64_t>(size) + static_cast<std::int64_t>(TEMP_AREA_ALIGN - 1)) &
           ~static_cast<std::int64_t>(TEMP_AREA_ALIGN - 1);
}

std::int64_t freeBytes() {
    return top - bottom;
}

} // namespace

void tempArea_init() {
    static MemoryTrackerTag* trackerTag = nullptr;
    eMemoryTracker::push("tempArea_init", &trackerTag);
    if (start == nullptr) {
        start = bottom = storage;
        end = top = storage + TEMP_AREA_SIZE;
    }
    eMemoryTracker::pop();
}

void tempArea_free() {
    if (lockOwner[0] != '\0') {
        eErrorf("tempArea_free: Could not free tempArea, because is still locked by '%s'.", lockOwner);
    }
    if (topLockOwner[0] != '\0') {
        eErrorf("tempArea_free: Could not free tempArea, because is still topLocked by '%s'.", topLockOwner);
    }
    // Both ends go too: a block handed out after this would not count as inside the area.
    start = end = bottom = top = nullptr;
}

void tempArea_lock(const char* owner) {
    if (lockOwner[0] != '\0') {
        eErrorf("tempArea_lock: Could not lock tempArea by '%s', because is already locked by '%s'.", owner,
                lockOwner);
    }
    setOwner(lockOwner, owner);
}

void* tempArea_alloc(int size) {
    if (lockOwner[0] == '\0') {
        eErrorf("tempArea_alloc: Could not alloc, because tempArea is not locked.");
    }
    std::int64_t rounded = roundedSize(size);
    if (size < 0 || freeBytes() < rounded) {
        eErrorf(
            "tempArea_alloc: Can't allocate %lli bytes for '%s'.\n(tempArea: %lli bytes free, %i kBytes of "
            "capacity).",
            static_cast<long long>(size < 0 ? size : rounded), lockOwner, static_cast<long long>(freeBytes()),
            CAPACITY_KBYTES);
    }
    unsigned char* block = bottom;
    bottom += rounded;
    return block;
}

void tempArea_unlock(const char* owner) {
    if (lockOwner[0] == '\0') {
        eErrorf("tempArea_unlock: Could not unlock tempArea by '%s', because is not locked.", owner);
    }
    if (!isOwner(lockOwner, owner)) {
        eErrorf("tempArea_unlock: Could not unlock tempArea by '%s', because is locked by '%s'.", owner,
                lockOwner);
    }
    bottom = start;
    lockOwner[0] = '\0';
}

void tempArea_topLock(const char* owner) {
    if (topLockOwner[0] != '\0') {
        eErrorf("tempArea_lock: Could not lock tempArea by '%s', because is already locked by '%s'.", owner,
                topLockOwner);
    }
    setOwner(topLockOwner, owner);
}

void* tempArea_topAlloc(int size) {
    if (topLockOwner[0] == '\0') {
        eErrorf("tempArea_topAlloc: Could not alloc, because tempArea is not topLocked.");
    }
    std::int64_t rounded = roundedSize(size);
    if (size < 0 || freeBytes() < rounded) {
        eErrorf(
            "tempArea_topAlloc: Can't allocate %lli bytes for '%s'.\n(tempArea: %lli bytes free, %i kBytes "
            "of capacity).",
            static_cast<long long>(size < 0 ? size : rounded), topLockOwner,
            static_cast<long long>(freeBytes()), CAPACITY_KBYTES);
    }
    top -= rounded;
    return top;
}

void tempArea_topUnlock(const char* owner) {
    if (topLockOwner[0] == '\0') {
        eErrorf("tempArea_unlock: Could not unlock tempArea by '%s', because is not locked.", owner);
    }
    if (!isOwner(topLockOwner, owner)) {
        eErrorf("tempArea_unlock: Could not unlock tempArea by '%s', because is locked by '%s'.", owner,
                topLockOwner);
    }
    top = end;
    topLockOwner[0] = '\0';
}

bool tempArea_isInArea(const void* address) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    return start != nullptr && reinterpret_cast<std::uintptr_t>(start) <= at &&
           at < reinterpret_cast<std::uintptr_t>(end);
}

void memCheckpoint() {}

void setMemLeakCheckPointer(void* pointer) {
    leakCheckPointer = pointer;
}

void growHeapInHugePages(std::size_t bytes) {
    constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
    // The C library's limit for blocks taken from the heap rather than mapped on their own.
    constexpr std::size_t LARGEST_HEAP_BLOCK = 32 * 1024 * 1024;
    if (bytes < HUGE_PAGE)
        return;
    if (bytes > LARGEST_HEAP_BLOCK)
        bytes = LARGEST_HEAP_BLOCK;
    // Blocks below the limit stay in the heap, which grows by the whole pad and is never trimmed:
    // a trimmed heap grown again would continue without the hint.
    if (mallopt(M_MMAP_THRESHOLD, int(LARGEST_HEAP_BLOCK)) != 1 || mallopt(M_TOP_PAD, int(bytes)) != 1 ||
        mallopt(M_TRIM_THRESHOLD, int(2 * bytes)) != 1)
        return;
    void* probe = std::malloc(HUGE_PAGE);
    if (!probe)
        return;
    // The C library wrote the next block's header just past the probe: a page written before the
    // advice is a small page, and its huge page could no longer come whole. The advice starts
    // past it.
    std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(probe) + HUGE_PAGE + 64 + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    std::free(probe);
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HUGE_PAGE - 1);
    // Only the heap just grown: an allocator that does not use the break (a sanitizer's) left the
    // probe elsewhere.
    if (end <= start || end - start > bytes + 3 * HUGE_PAGE)
        return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    // The heap continues where the probe was, up to 4 MB below the advised part: a block that is
    // never touched takes that gap (its header aside), so the next blocks start in huge pages.
    // Kept, never freed: freed, the gap would serve the next blocks again.
    std::size_t gap = start - reinterpret_cast<std::uintptr_t>(probe);
    static void* theGapBlock = nullptr;
    if (gap >= 64 && !theGapBlock)
        theGapBlock = std::malloc(gap - sizeof(std::size_t));
}

// The pool behind the allocation operators for small requests (up to 512 bytes): one free
// list per 16-byte size class and thread, refilled from and spilled to shared lists in
// batches, over one reserved address range in which a block's address tells its class.
// Loading a scene creates and frees objects by the million; this keeps each of those
// allocations to a few instructions. Memory taken by the pool stays in the pool. Under the
// sanitizers the pool stands aside so that they see every block. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace SmallBlockPool {

constexpr std::size_t GRANULE = 16;
constexpr std::size_t MAX_SIZE = 512;
constexpr int CLASSES = int(MAX_SIZE / GRANULE);
// Each class owns this many bytes of addresses (1 GB); a class that outgrows them leaves
// further requests to the system heap.
constexpr int CLASS_RANGE_BITS = 30;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ENABLED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool ENABLED = false;
#else
constexpr bool ENABLED = true;
#endif
#else
constexpr bool ENABLED = true;
#endif

constexpr std::size_t blockSize(int sizeClass) {
    return std::size_t(sizeClass + 1) * GRANULE;
}

// How many blocks move between a thread and the shared lists at once (about 32 KB).
constexpr std::uint32_t batchBlocks(int sizeClass) {
    std::size_t n = 32768 / blockSize(sizeClass);
    return std::uint32_t(n < 16 ? 16 : n > 256 ? 256 : n);
}

struct FreeBlock {
    FreeBlock* next;
    // The next batch, in the first block of a batch on the shared lists.
    FreeBlock* nextBatch;
};

struct ThreadCache {
    FreeBlock* head[CLASSES];
    std::uint32_t count[CLASSES];
    // Blocks never handed out yet: [fresh, freshEnd) of the class's range.
    char* fresh[CLASSES];
    char* freshEnd[CLASSES];
    // Known to the thread-exit hook that gives the blocks back; off again after it ran.
    bool registered;
    bool exited;
};

extern constinit thread_local ThreadCache cache;
// The reserved range; both 0 until the pool is set up, and for good when it cannot be.
extern constinit std::atomic<std::uintptr_t> rangeStart;
extern constinit std::atomic<std::uintptr_t> rangeSize;

void* allocateSlow(int sizeClass) noexcept;
void releaseSlow(FreeBlock* block, int sizeClass) noexcept;

// A block of at least size bytes (1 to MAX_SIZE) from the thread's own lists, or null when
// they are empty.
inline void* allocateCached(std::size_t size) noexcept {
    int sizeClass = int((size - 1) / GRANULE);
    ThreadCache& local = cache;
    if (FreeBlock* block = local.head[sizeClass]) {
        local.head[sizeClass] = block->next;
        --local.count[sizeClass];
        return block;
    }
    if (local.fresh[sizeClass] != local.freshEnd[sizeClass]) {
        char* block = local.fresh[sizeClass];
        local.fresh[sizeClass] = block + blockSize(sizeClass);
        return block;
    }
    return nullptr;
}

// A block of at least size bytes (1 to MAX_SIZE), or null when the pool cannot serve it.
inline void* allocate(std::size_t size) noexcept {
    if (void* block = allocateCached(size))
        return block;
    return allocateSlow(int((size - 1) / GRANULE));
}

// Takes block back when the pool handed it out; false for any other address.
inline bool release(void* block) noexcept {
    std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(block) - rangeStart.load(std::memory_order_relaxed);
    if (offset >= rangeSize.load(std::memory_order_relaxed))
        return false;
    int sizeClass = int(offset >> CLASS_RANGE_BITS);
    ThreadCache& local = cache;
    auto* freed = static_cast<FreeBlock*>(block);
    if (!local.registered || local.count[sizeClass] >= batchBlocks(sizeClass)) {
        releaseSlow(freed, sizeClass);
        return true;
    }
    freed->next = local.head[sizeClass];
    local.head[sizeClass] = freed;
    ++local.count[sizeClass];
    return true;
}

} // namespace SmallBlockPool

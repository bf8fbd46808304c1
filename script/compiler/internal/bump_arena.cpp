#include "script/compiler/internal/bump_arena.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;

// A fresh tree is faulted in page by page as it is built, and on a virtual machine each fault
// of a small page can cost more than the nodes written into it: large blocks ask the kernel for
// huge pages over their aligned interior (a hint; without transparent huge pages nothing changes).
void adviseHugePages(void* block, std::size_t size) {
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(HUGE_PAGE - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

void* BumpArena::allocateInNewBlock(std::size_t size) {
    constexpr std::size_t header = (sizeof(Block) + ALIGN - 1) & ~(ALIGN - 1);
    std::size_t blockSize = _nextBlockSize;
    while (blockSize < header + size)
        blockSize *= 2;
    if (_nextBlockSize < LARGEST_BLOCK)
        _nextBlockSize *= 2;
    auto* block = static_cast<Block*>(::operator new(blockSize));
    if (blockSize >= 2 * HUGE_PAGE)
        adviseHugePages(block, blockSize);
    block->previous = _last;
    _last = block;
    _reserved += blockSize;
    char* start = reinterpret_cast<char*>(block) + header;
    _next = start + size;
    _end = reinterpret_cast<char*>(block) + blockSize;
    return start;
}

void BumpArena::release() noexcept {
    while (_last) {
        Block* previous = _last->previous;
        ::operator delete(_last);
        _last = previous;
    }
    _next = _end = nullptr;
    _nextBlockSize = FIRST_BLOCK;
    _reserved = 0;
}

#include "script/compiler/internal/bump_arena.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;

// Small arenas (most scripts) stay in blocks the C library keeps in its heap, so giving them
// back unmaps nothing; an arena that outgrows them continues in blocks of whole huge pages.
constexpr std::size_t LAST_SMALL_BLOCK = 64 * 1024;
constexpr std::size_t LARGEST_BLOCK = 4 * HUGE_PAGE;

// The tree of a source byte takes about this many bytes.
constexpr std::size_t BYTES_PER_SOURCE_BYTE = 16;
constexpr std::size_t LARGEST_FIRST_BLOCK = 128 * HUGE_PAGE;

std::size_t blockAfter(std::size_t size) {
    if (size < LAST_SMALL_BLOCK)
        return size * 2;
    if (size < HUGE_PAGE)
        return HUGE_PAGE;
    return size < LARGEST_BLOCK ? size * 2 : LARGEST_BLOCK;
}

// A fresh tree is faulted in page by page as it is built, and on a virtual machine each fault
// of a small page can cost more than the nodes written into it: a block of whole huge pages is
// placed on a huge-page boundary (its slack never touched) and asks the kernel for huge pages (a
// hint; without transparent huge pages nothing changes). The block starts with its header.
// Huge blocks given back are kept for the next arena, up to this much: compiling a large script
// again then writes into pages that are already there instead of faulting in fresh zeroed ones.
constexpr std::size_t SPARE_LIMIT = 4 * LARGEST_BLOCK;

struct Spare {
    void* allocation;
    void* block;
    std::size_t size;
};
struct SpareBlocks {
    std::vector<Spare> list;
    std::size_t bytes = 0;
    ~SpareBlocks() {
        for (const Spare& spare : list)
            ::operator delete(spare.allocation);
    }
};
SpareBlocks theSpareBlocks;
std::vector<Spare>& theSpares = theSpareBlocks.list;
std::size_t& theSpareBytes = theSpareBlocks.bytes;

template <class Block>
Block* newBlock(std::size_t size) {
    if (size % HUGE_PAGE != 0) {
        auto* block = static_cast<Block*>(::operator new(size));
        block->allocation = block;
        block->size = size;
        return block;
    }
    for (std::size_t i = 0; i < theSpares.size(); ++i)
        if (theSpares[i].size == size) {
            auto* block = static_cast<Block*>(theSpares[i].block);
            block->allocation = theSpares[i].allocation;
            block->size = size;
            theSpareBytes -= size;
            theSpares.erase(theSpares.begin() + std::ptrdiff_t(i));
            return block;
        }
    void* allocation = ::operator new(size + HUGE_PAGE);
    auto* block = reinterpret_cast<Block*>((reinterpret_cast<std::uintptr_t>(allocation) + HUGE_PAGE - 1) &
                                           ~(HUGE_PAGE - 1));
    madvise(block, size, MADV_HUGEPAGE);
    block->allocation = allocation;
    block->size = size;
    return block;
}

template <class Block>
void giveBack(Block* block) {
    if (block->size % HUGE_PAGE == 0 && theSpareBytes + block->size <= SPARE_LIMIT) {
        theSpares.push_back({block->allocation, block, block->size});
        theSpareBytes += block->size;
        return;
    }
    ::operator delete(block->allocation);
}

} // namespace

// A large source gets one block of whole huge pages for its whole tree, faulted in as the tree
// grows, instead of a run of doubling blocks each with its own partly used last huge page.
void BumpArena::expect(std::size_t sourceBytes) noexcept {
    if (_last)
        return;
    std::size_t size = sourceBytes * BYTES_PER_SOURCE_BYTE;
    if (size <= LAST_SMALL_BLOCK)
        return;
    if (size > LARGEST_FIRST_BLOCK)
        size = LARGEST_FIRST_BLOCK;
    _nextBlockSize = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

void* BumpArena::allocateInNewBlock(std::size_t size) {
    constexpr std::size_t header = (sizeof(Block) + ALIGN - 1) & ~(ALIGN - 1);
    std::size_t blockSize = _nextBlockSize;
    while (blockSize < header + size)
        blockSize *= 2;
    _nextBlockSize = blockAfter(_nextBlockSize < LARGEST_BLOCK ? _nextBlockSize : LARGEST_BLOCK);
    Block* block = newBlock<Block>(blockSize);
    block->previous = _last;
    _last = block;
    _reserved += blockSize;
    char* start = reinterpret_cast<char*>(block) + header;
    _next = start + size;
    _end = reinterpret_cast<char*>(block) + blockSize;
    return start;
}

bool BumpArena::holds(const void* block) const noexcept {
    auto at = reinterpret_cast<std::uintptr_t>(block);
    for (const Block* b = _last; b; b = b->previous) {
        auto start = reinterpret_cast<std::uintptr_t>(b);
        if (at >= start && at < start + b->size)
            return true;
    }
    return false;
}

void BumpArena::release() noexcept {
    while (_last) {
        Block* previous = _last->previous;
        giveBack(_last);
        _last = previous;
    }
    _next = _end = nullptr;
    _nextBlockSize = FIRST_BLOCK;
    _reserved = 0;
}

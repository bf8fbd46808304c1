#include "script/compiler/internal/bump_arena.h"

#include <new>

void* BumpArena::allocateInNewBlock(std::size_t size) {
    constexpr std::size_t header = (sizeof(Block) + ALIGN - 1) & ~(ALIGN - 1);
    std::size_t blockSize = _nextBlockSize;
    while (blockSize < header + size)
        blockSize *= 2;
    if (_nextBlockSize < LARGEST_BLOCK)
        _nextBlockSize *= 2;
    auto* block = static_cast<Block*>(::operator new(blockSize));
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

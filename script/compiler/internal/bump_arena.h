// BumpArena: memory handed out in order from blocks that grow as it fills, and given back only
// all at once (release, or the destructor). What lives in it is never destroyed one by one, so
// it holds trivially destructible records only. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class BumpArena {
public:
    static constexpr std::size_t ALIGN = 8;

    BumpArena() = default;
    BumpArena(const BumpArena&) = delete;
    BumpArena& operator=(const BumpArena&) = delete;
    ~BumpArena() { release(); }

    // size bytes aligned to ALIGN; never null (an exhausted heap is the fatal report).
    void* allocate(std::size_t size) {
        size = (size + ALIGN - 1) & ~(ALIGN - 1);
        if (size <= std::size_t(_end - _next)) {
            void* block = _next;
            _next += size;
            return block;
        }
        return allocateInNewBlock(size);
    }

    // The arena is about to hold the tree of a source of that many bytes: its first block is
    // sized to it. No effect once it has a block.
    void expect(std::size_t sourceBytes) noexcept;
    // Gives every block back; the next allocation starts a new first block.
    void release() noexcept;
    std::size_t bytesReserved() const noexcept { return _reserved; }
    // Whether the block lies in one of the arena's blocks.
    bool holds(const void* block) const noexcept;

private:
    struct Block {
        Block* previous;
        void* allocation; // what to give back: the block, or the larger allocation it lies in
        std::size_t size;
    };
    static constexpr std::size_t FIRST_BLOCK = 16 * 1024;

    void* allocateInNewBlock(std::size_t size);

    Block* _last = nullptr;
    char* _next = nullptr;
    char* _end = nullptr;
    std::size_t _nextBlockSize = FIRST_BLOCK;
    std::size_t _reserved = 0;
};

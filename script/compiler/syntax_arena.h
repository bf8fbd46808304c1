// SyntaxArena: the memory of the syntax trees parsed in one compile context. Nodes, and the
// records the checks attach to them, are carved in order from large blocks; none is freed on
// its own, and all go at once when the arena is destroyed (with its context), so freeing a tree
// costs nothing node by node. While an arena is in use (SyntaxArena::Use), every syntax node
// made comes from it; otherwise nodes come from the heap one by one. Main thread only.
#pragma once

#include "script/compiler/internal/bump_arena.h"

#include <cstddef>
#include <cstdint>

class SyntaxArena {
public:
    SyntaxArena();
    ~SyntaxArena();
    SyntaxArena(const SyntaxArena&) = delete;
    SyntaxArena& operator=(const SyntaxArena&) = delete;

    void* allocate(std::size_t size) { return _memory.allocate(size); }
    std::size_t bytesReserved() const noexcept { return _memory.bytesReserved(); }
    // The arena will hold the tree of a source of that many bytes.
    void expectSource(std::size_t bytes) noexcept { _memory.expect(bytes); }

    // A small number naming the arena while it lives (never 0), and the arena it names.
    std::uint16_t id() const noexcept { return _id; }
    static SyntaxArena* byId(std::uint16_t id) noexcept;
    // The arena new nodes come from, or null.
    static SyntaxArena* inUse() noexcept;

    // Nodes made while it lives come from the arena.
    class Use {
    public:
        explicit Use(SyntaxArena& arena) noexcept;
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        SyntaxArena* _previous;
    };

private:
    BumpArena _memory;
    std::uint16_t _id;
};

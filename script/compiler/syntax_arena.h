// SyntaxArena: the memory of the syntax trees parsed in one compile context. Nodes, and the
// records the checks attach to them, are carved in order from large blocks; none is freed on
// its own, and all go at once when the arena is destroyed (with its context), so freeing a tree
// costs nothing node by node. While an arena is in use (SyntaxArena::Use), every syntax node
// made comes from it; otherwise nodes come from the heap one by one. Nodes keep their file name
// as a small number into a table of the process: an arena's numbers are given back with it.
// Main thread only.
#pragma once

#include "script/compiler/internal/bump_arena.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScopeEntry;
struct SyntaxNode;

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

    // Whether the block lies in the arena's memory.
    bool holds(const void* block) const noexcept { return _memory.holds(block); }

    // The number of a file name (not owned, living as long as the arena) for the arena's nodes,
    // valid while the arena lives; 0 for null.
    std::uint16_t fileIndex(const char* fileName) {
        if (fileName == _lastFileName)
            return _lastFileIndex;
        return newFileIndex(fileName);
    }
    // The same for nodes from the heap: numbers kept for the whole run, one per pointer.
    static std::uint16_t heapFileIndex(const char* fileName);
    // The file name a number stands for.
    static const char* fileNameAt(std::uint16_t index) noexcept;

    // What few nodes hold and their record has no room for (a symbol; the binding of a node that
    // has a name), kept beside the tree: a node's entry goes when the node (from the heap) or its
    // arena goes.
    struct NodeAside {
        ScopeEntry* symbol = nullptr;
        void* binding = nullptr;
    };
    static NodeAside& asideOf(const SyntaxNode* node);
    static const NodeAside* findAside(const SyntaxNode* node) noexcept;
    static void forgetAside(const SyntaxNode* node) noexcept;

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
    std::uint16_t newFileIndex(const char* fileName);

    BumpArena _memory;
    std::vector<std::uint16_t> _fileIndices; // given back when the arena goes
    const char* _lastFileName = nullptr;
    std::uint16_t _lastFileIndex = 0;
    std::uint16_t _id;
};

#include "script/compiler/syntax_arena.h"

#include "platform/fatal_error.h"

#include <vector>

namespace {

// Live arenas by id; slot 0 stays empty (id 0 means "from the heap"). Never destroyed, so that a
// context ending during the program's exit still finds it.
std::vector<SyntaxArena*>& arenas() {
    static auto* table = new std::vector<SyntaxArena*>(1, nullptr);
    return *table;
}

SyntaxArena* theArenaInUse = nullptr;

} // namespace

SyntaxArena::SyntaxArena() {
    std::vector<SyntaxArena*>& table = arenas();
    std::size_t slot = 1;
    while (slot < table.size() && table[slot])
        ++slot;
    if (slot > 0xFFFF)
        eErrorf("more than 65535 syntax arenas alive.");
    if (slot == table.size())
        table.push_back(this);
    else
        table[slot] = this;
    _id = static_cast<std::uint16_t>(slot);
}

SyntaxArena::~SyntaxArena() {
    arenas()[_id] = nullptr;
    if (theArenaInUse == this)
        theArenaInUse = nullptr;
}

SyntaxArena* SyntaxArena::byId(std::uint16_t id) noexcept {
    std::vector<SyntaxArena*>& table = arenas();
    return id < table.size() ? table[id] : nullptr;
}

SyntaxArena* SyntaxArena::inUse() noexcept {
    return theArenaInUse;
}

SyntaxArena::Use::Use(SyntaxArena& arena) noexcept : _previous(theArenaInUse) {
    theArenaInUse = &arena;
}

SyntaxArena::Use::~Use() {
    theArenaInUse = _previous;
}

#include "script/compiler/syntax_arena.h"

#include "platform/fatal_error.h"

#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Live arenas by id; slot 0 stays empty (id 0 means "from the heap"). Never destroyed, so that a
// context ending during the program's exit still finds it.
std::vector<SyntaxArena*>& arenas() {
    static auto* table = new std::vector<SyntaxArena*>(1, nullptr);
    return *table;
}

SyntaxArena* theArenaInUse = nullptr;

// File names by number; slot 0 is null. Numbers an arena took are free again once it goes.
struct FileNameTable {
    std::vector<const char*> names{nullptr};
    std::vector<std::uint16_t> free;
    std::vector<std::pair<const char*, std::uint16_t>> heap;
};
FileNameTable& fileNames() {
    static auto* table = new FileNameTable;
    return *table;
}

std::unordered_map<const SyntaxNode*, SyntaxArena::NodeAside>& asides() {
    static auto* table = new std::unordered_map<const SyntaxNode*, SyntaxArena::NodeAside>;
    return *table;
}

std::uint16_t takeFileIndex(const char* fileName) {
    FileNameTable& table = fileNames();
    if (!table.free.empty()) {
        std::uint16_t index = table.free.back();
        table.free.pop_back();
        table.names[index] = fileName;
        return index;
    }
    if (table.names.size() > 0xFFFF)
        eErrorf("more than 65535 script file names in use.");
    table.names.push_back(fileName);
    return static_cast<std::uint16_t>(table.names.size() - 1);
}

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
    FileNameTable& table = fileNames();
    for (std::uint16_t index : _fileIndices) {
        table.names[index] = nullptr;
        table.free.push_back(index);
    }
    std::unordered_map<const SyntaxNode*, NodeAside>& asideTable = asides();
    for (auto it = asideTable.begin(); it != asideTable.end();)
        it = holds(it->first) ? asideTable.erase(it) : std::next(it);
    arenas()[_id] = nullptr;
    if (theArenaInUse == this)
        theArenaInUse = nullptr;
}

std::uint16_t SyntaxArena::newFileIndex(const char* fileName) {
    std::uint16_t index = 0;
    if (fileName) {
        FileNameTable& table = fileNames();
        for (std::uint16_t mine : _fileIndices)
            if (table.names[mine] == fileName)
                index = mine;
        if (!index) {
            index = takeFileIndex(fileName);
            _fileIndices.push_back(index);
        }
    }
    _lastFileName = fileName;
    _lastFileIndex = index;
    return index;
}

std::uint16_t SyntaxArena::heapFileIndex(const char* fileName) {
    if (!fileName)
        return 0;
    FileNameTable& table = fileNames();
    for (const auto& [name, index] : table.heap)
        if (name == fileName)
            return index;
    std::uint16_t index = takeFileIndex(fileName);
    table.heap.emplace_back(fileName, index);
    return index;
}

SyntaxArena::NodeAside& SyntaxArena::asideOf(const SyntaxNode* node) {
    return asides()[node];
}

const SyntaxArena::NodeAside* SyntaxArena::findAside(const SyntaxNode* node) noexcept {
    std::unordered_map<const SyntaxNode*, NodeAside>& table = asides();
    auto it = table.find(node);
    return it == table.end() ? nullptr : &it->second;
}

void SyntaxArena::forgetAside(const SyntaxNode* node) noexcept {
    asides().erase(node);
}

const char* SyntaxArena::fileNameAt(std::uint16_t index) noexcept {
    FileNameTable& table = fileNames();
    return index < table.names.size() ? table.names[index] : nullptr;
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

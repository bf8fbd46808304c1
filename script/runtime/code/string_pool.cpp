#include "script/runtime/code/string_pool.h"

#include "platform/fatal_error.h"

#include <string_view>
#include <unordered_map>

namespace {

// The index's views point into the entries' own text blocks: entries are never changed and a
// copied eString shares its block, so the views stay valid as the array grows.
struct Pool {
    eArray<eString> entries;
    std::unordered_map<std::string_view, int> index;

    Pool() {
        push(eString(""));
        push(eString("disable"));
        push(eString("enable"));
    }
    int push(const eString& text) {
        int at = entries.push(text);
        const eString& stored = entries[at];
        index.emplace(std::string_view(stored.c_str(), std::size_t(stored.length())), at);
        return at;
    }
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

namespace StringPool {

int find(const eString& text) {
    const Pool& p = pool();
    auto found = p.index.find(std::string_view(text.c_str(), std::size_t(text.length())));
    return found == p.index.end() ? -1 : found->second;
}

int add(const eString& text) {
    int index = find(text);
    if (index >= 0)
        return index;
    if (count() >= MAX_ENTRIES)
        eErrorf("script string pool: more than %i texts.", MAX_ENTRIES);
    return pool().push(text);
}

int count() {
    return pool().entries.count();
}

const eString& at(int index) {
    static const eString empty;
    const eArray<eString>& entries = pool().entries;
    return index >= 0 && index < entries.count() ? entries[index] : empty;
}

} // namespace StringPool

#include "script/runtime/code/string_pool.h"

#include "platform/fatal_error.h"

#include <cstring>

namespace {

eArray<eString>& pool() {
    static eArray<eString> entries = [] {
        eArray<eString> first;
        first.push(eString(""));
        first.push(eString("disable"));
        first.push(eString("enable"));
        return first;
    }();
    return entries;
}

} // namespace

namespace StringPool {

int find(const eString& text) {
    const eArray<eString>& entries = pool();
    for (int i = 0; i < entries.count(); ++i) {
        const eString& entry = entries[i];
        if (entry.length() == text.length() &&
            std::memcmp(entry.c_str(), text.c_str(), std::size_t(text.length())) == 0)
            return i;
    }
    return -1;
}

int add(const eString& text) {
    int index = find(text);
    if (index >= 0)
        return index;
    if (pool().count() >= MAX_ENTRIES)
        eErrorf("script string pool: more than %i texts.", MAX_ENTRIES);
    return pool().push(text);
}

int count() {
    return pool().count();
}

const eString& at(int index) {
    static const eString empty;
    return index >= 0 && index < pool().count() ? pool()[index] : empty;
}

} // namespace StringPool

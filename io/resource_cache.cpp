/*
 * Serves resources from one array of entries, searched from the front for the first match on key,
 * loader and generation. A shared or unique request goes through lookup, and only a miss runs the
 * loader and enters its result. A null result is entered too, so a failed load keeps answering
 * null instead of being tried again while that entry can be found.
 */
#include "io/resource_cache.h"

#include "io/path.h"
#include "lang/cloner.h"

#include <cstring>
#include <utility>

eFactory theFactory;

eFactory::~eFactory() {
    clear();
}

eFactoryEntry* eFactory::lookup(const char* name, eLoadFunction loader) {
    // Text in memory ('?') is its own key: compared in place rather than copied first.
    eString key = name[0] == '?' ? eString() : normalizePath(name, PATH_LOWER);
    const char* text = name[0] == '?' ? name : key.c_str();
    int length = name[0] == '?' ? int(std::strlen(name)) : key.length();
    for (eFactoryEntry& entry : _entries) {
        // An entry made at generation 2 is skipped while the generation is 1, so the same name
        // then loads again into a second entry.
        if (entry.key.length() == length && entry.loader == loader && entry.generation <= _generation &&
            std::memcmp(entry.key.c_str(), text, std::size_t(length)) == 0)
            return &entry;
    }
    return nullptr;
}

eRef<eRefCounter> eFactory::load(const char* name, eLoadFunction loader) {
    eRef<eRefCounter> object;
    // The loader may ask the cache for further resources, so nothing of the array is held
    // across the call.
    loader(object, name);
    _entries.push({normalizePath(name, PATH_LOWER), loader, object, 1, _generation});
    return object;
}

// Must give the same text that lookup compares, or the entry could not be found again.
eString eFactory::keyOf(const eString& name) {
    return name.startsWith("?") ? name : normalizePath(name.c_str(), PATH_LOWER);
}

eRef<eRefCounter> eFactory::load(const eString& name, eLoadFunction loader) {
    eRef<eRefCounter> object;
    loader(object, name.c_str());
    _entries.push({keyOf(name), loader, object, 1, _generation});
    return object;
}

eRef<eRefCounter> eFactory::getShared(const eString& name, eLoadFunction loader) {
    if (eFactoryEntry* entry = lookup(name.c_str(), loader))
        return entry->object;
    return load(name, loader);
}

// Makes no check for an entry that already has this key and loader.
void eFactory::add(const eString& name, eRefCounter* object, eLoadFunction loader) {
    _entries.push({keyOf(name), loader, object, 1, _generation});
}

eRef<eRefCounter> eFactory::getShared(const char* name, eLoadFunction loader) {
    if (eFactoryEntry* entry = lookup(name, loader))
        return entry->object;
    return load(name, loader);
}

eRef<eRefCounter> eFactory::getUnique(const char* name, eLoadFunction loader) {
    eFactoryEntry* entry = lookup(name, loader);
    if (!entry)
        return load(name, loader);
    eRefCounter* object = entry->object;
    // A count of 1 means that only the cache holds the object. The reference returned here makes
    // it 2, so the next unique request gets a clone until the borrower lets go.
    if (!object || object->refCount() == 1)
        return object;
    ++entry->useCount;
    eCloner cloner;
    return static_cast<eRefCounter*>(cloner.clone(object));
}

eRefCounter* eFactory::find(const char* name, eLoadFunction loader) const {
    eFactoryEntry* entry = const_cast<eFactory*>(this)->lookup(name, loader);
    return entry ? entry->object.get() : nullptr;
}

void eFactory::add(const char* name, eRefCounter* object, eLoadFunction loader) {
    _entries.push({normalizePath(name, PATH_LOWER), loader, object, 1, _generation});
}

void eFactory::clear() {
    // Releasing may destroy objects whose destructors look at the cache: the array is empty by then.
    eArray<eFactoryEntry> released = std::move(_entries);
    // The references in released are dropped only when the method returns, after this line.
    _entries = eArray<eFactoryEntry>();
}

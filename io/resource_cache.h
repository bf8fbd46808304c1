// theFactory: the cache of loaded resources (bitmaps, models, motion descriptions, script
// sources...). A resource is asked for by file name together with the function that loads it;
// the first request loads it, later requests with the same name and loader are served from the
// cache. Names are compared after normalisation, so letter case and '\' or '/' do not matter.
// Shared requests always get the cached object; unique requests borrow it while nobody else
// holds it and get a deep copy otherwise. The cache holds one reference on every object it keeps
// until clear. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

// Stores the object loaded from name (or null) in result.
using eLoadFunction = void (*)(eRef<eRefCounter>& result, const char* name);

struct eFactoryEntry {
    // The name normalised to lower case.
    eString key;
    eLoadFunction loader;
    eRef<eRefCounter> object;
    // 1 when made, one more for every deep copy handed out.
    int useCount;
    // The factory's generation when the entry was made.
    int generation;
};

template <>
struct eRelocatable<eFactoryEntry> : std::true_type {};

class eFactory {
public:
    eFactory() = default;
    eFactory(const eFactory&) = delete;
    eFactory& operator=(const eFactory&) = delete;
    ~eFactory();

    eRef<eRefCounter> getShared(const char* name, eLoadFunction loader);
    // The same; an in-memory text ('?') becomes its key without being copied.
    eRef<eRefCounter> getShared(const eString& name, eLoadFunction loader);
    eRef<eRefCounter> getUnique(const char* name, eLoadFunction loader);
    // The cached object without loading and without a reference, or null.
    eRefCounter* find(const char* name, eLoadFunction loader) const;
    // Enters an object loaded elsewhere.
    void add(const char* name, eRefCounter* object, eLoadFunction loader);
    void add(const eString& name, eRefCounter* object, eLoadFunction loader);
    // Releases every entry; everything loads again afterwards.
    void clear();
    // Entries made while the generation is n are found only while it is at least n; the
    // loader of an extra character raises it for the time of its loading group.
    void setGeneration(int n) noexcept { _generation = n; }
    int generation() const noexcept { return _generation; }

    const eArray<eFactoryEntry>& entries() const noexcept { return _entries; }

private:
    eFactoryEntry* lookup(const char* name, eLoadFunction loader);
    eRef<eRefCounter> load(const char* name, eLoadFunction loader);
    eRef<eRefCounter> load(const eString& name, eLoadFunction loader);
    // The key of a name: normalised, except in-memory text, which is shared as it is.
    static eString keyOf(const eString& name);

    eArray<eFactoryEntry> _entries;
    int _generation = 1;
};

extern eFactory theFactory;

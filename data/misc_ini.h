// MiscINI: the "key = value" settings of the current level's "misc.ini", read through the
// script preprocessor (no sections). Lookups find the first entry of the exact key and mark
// it referenced; after the level's set-up warnUnreferenced lists the entries nobody asked
// for. Malformed statements and booleans are fatal; missing keys answer the default.
// One global instance, theMiscINI; main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/string.h"

struct eMiscIniEntry {
    eString key;
    eString value;
    bool referenced = false;
};
template <>
struct eRelocatable<eMiscIniEntry> : std::true_type {};

class MiscINI {
public:
    static constexpr const char* FILE_NAME = "misc.ini";

    // Drops all entries and reads folder + "/misc.ini".
    void load(const char* folder);
    void clear();

    eString getString(const char* key, const char* fallback);
    // "0" and "false" are false, "1" and "true" true; anything else is fatal.
    bool getBool(const char* key, bool fallback);
    // The value as a decimal number; absent, the default as "%f" reads back.
    float getFloat(const char* key, float fallback);
    // The value (or the default text) read as "[%f,%f]" and "[%f,%f,%f]"; components that do
    // not read stay 0.
    ePoint2 getPoint2(const char* key, const char* fallback);
    ePoint3 getPoint3(const char* key, const char* fallback);
    // Prints every entry never looked up.
    void warnUnreferenced() const;

    const eArray<eMiscIniEntry>& entries() const noexcept { return _entries; }

private:
    eMiscIniEntry* find(const char* key);

    eArray<eMiscIniEntry> _entries;
};

extern MiscINI theMiscINI;

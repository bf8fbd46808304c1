// eIniFile: a sectioned "key = value" file read through the script preprocessor, so its
// comments, directives and lexical rules are the script language's. Sections and entries
// keep file order; keys and section names compare exactly. Entries before the first section
// header form a section with an empty name. Syntax errors, and malformed numbers asked for,
// are fatal and name the file and line (or the key). Missing keys answer the caller's default.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

struct eIniEntry {
    eString key;
    eString value;
    bool used = false;
};
template <>
struct eRelocatable<eIniEntry> : std::true_type {};

class eIniSection : public eRefCounter {
public:
    explicit eIniSection(const eString& name) : _name(name) {}

    const eString& name() const noexcept { return _name; }
    const eArray<eIniEntry>& entries() const noexcept { return _entries; }

    // The entry, marked used; null when absent.
    eIniEntry* find(const char* key);
    // Does not mark the entry.
    bool hasKey(const char* key) const;
    // Absent: the default. Present: an optional '-' (with at least one more character) and
    // decimal digits, else fatal "invalid number: <key> = <value>".
    int getInt(const char* key, int fallback);
    // Absent: the default. Present: an optional '-', digits, and optionally '.' and digits,
    // else fatal "invalid float: <key> = <value>".
    float getFloat(const char* key, float fallback);
    // The value (sharing its text), or the empty string.
    eString getString(const char* key);

    // Appends an entry (not used); the caller has checked that the key is new.
    void add(const eString& key, const eString& value);

private:
    eString _name;
    eArray<eIniEntry> _entries;
};

class eIniFile {
public:
    // Reads the file and builds its sections, after the ones already read.
    void parse(const char* fileName);

    eIniSection* findSection(const char* name) const;
    bool hasSection(const char* name) const { return findSection(name) != nullptr; }
    bool hasKey(const char* section, const char* key) const;
    int getInt(const char* section, const char* key, int fallback) const;
    float getFloat(const char* section, const char* key, float fallback) const;
    eString getString(const char* section, const char* key) const;

    const eArray<eRef<eIniSection>>& sections() const noexcept { return _sections; }
    const eString& fileName() const noexcept { return _fileName; }

private:
    eArray<eRef<eIniSection>> _sections;
    eString _fileName;
};

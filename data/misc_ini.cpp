/*
 * Parses a flat list of key, equals sign and value tokens into an array, then answers typed
 * lookups by linear search over it. Values stay as text and are converted at each request, so a
 * bad boolean only shows when its key is asked for. Every getter goes through find, whose marks
 * warnUnreferenced later reads; it therefore has to run after the lookups it is meant to judge.
 */
#include "data/misc_ini.h"

#include "data/internal/preprocessed_file.h"

#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/compiler/token_codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

MiscINI theMiscINI;

void MiscINI::load(const char* folder) {
    clear();
    eString path = eString(folder) + "/" + FILE_NAME;
    PreprocessedFile file(path.c_str());
    Token token;
    while (file.next(token) != TokenCode::END_OF_INPUT) {
        if (token.kind != TokenCode::VAR)
            file.error("identifier expected.");
        eString key = valueText(token);
        if (file.next(token) != '=')
            file.error("= expected.");
        file.next(token);
        // The scanner delivers a sign as a token of its own, so -5 arrives as two tokens and is
        // joined again below.
        eString value = valueText(token);
        // A sign belongs to the number after it, as in INI files.
        if (token.kind == '-' || token.kind == '+') {
            file.next(token);
            value += valueText(token);
        }
        // Duplicate keys are kept. Lookups stop at the first one, so a later duplicate is never
        // marked and ends up in the unreferenced warnings.
        _entries.push(eMiscIniEntry{key, value, false});
    }
    file.finish();
}

void MiscINI::clear() {
    _entries.clear();
}

eMiscIniEntry* MiscINI::find(const char* key) {
    for (eMiscIniEntry& entry : _entries) {
        if (entry.key == key) {
            entry.referenced = true;
            return &entry;
        }
    }
    return nullptr;
}

eString MiscINI::getString(const char* key, const char* fallback) {
    eMiscIniEntry* entry = find(key);
    return entry ? entry->value : eString(fallback);
}

bool MiscINI::getBool(const char* key, bool fallback) {
    eMiscIniEntry* entry = find(key);
    if (!entry)
        return fallback;
    if (entry->value == "0" || entry->value == "false")
        return false;
    if (entry->value == "1" || entry->value == "true")
        return true;
    eErrorf("Bad <bool> value '%s' in misc.ini for key '%s'.", entry->value.c_str(), key);
}

float MiscINI::getFloat(const char* key, float fallback) {
    eMiscIniEntry* entry = find(key);
    if (entry)
        return std::strtof(entry->value.c_str(), nullptr);
    // The longest float in this format has a sign, 39 digits, a point and 6 decimals, which fits.
    // Six decimals also mean that a default of 0.0000001 comes back as 0.
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(fallback));
    return std::strtof(text, nullptr);
}

ePoint2 MiscINI::getPoint2(const char* key, const char* fallback) {
    eString text = getString(key, fallback);
    ePoint2 point(0.0f, 0.0f);
    std::sscanf(text.c_str(), "[%f,%f]", &point.x, &point.y);
    return point;
}

ePoint3 MiscINI::getPoint3(const char* key, const char* fallback) {
    eString text = getString(key, fallback);
    ePoint3 point(0.0f, 0.0f, 0.0f);
    // Scanning stops at the first mismatch and leaves the remaining components alone: "[1,2]"
    // gives (1, 2, 0).
    std::sscanf(text.c_str(), "[%f,%f,%f]", &point.x, &point.y, &point.z);
    return point;
}

void MiscINI::warnUnreferenced() const {
    for (const eMiscIniEntry& entry : _entries) {
        if (entry.referenced)
            continue;
        std::cout << colorRed << "WARNING: unreferenced key <" << entry.key << "> = <" << entry.value
                  << "> in " << FILE_NAME << ".\n"
                  << colorDefault;
    }
    std::cout.flush();
}

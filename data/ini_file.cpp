/*
 * Turns an INI file into sections of key and value texts, then answers lookups from them. Parsing
 * pulls tokens one at a time from a PreprocessedFile and appends each pair to the section opened
 * last. The file-level getters find a section by exact name and pass the request on, and numbers
 * are converted from text only when asked for. So a malformed number stays unnoticed until a
 * caller reads its key.
 */
#include "data/ini_file.h"

#include "data/internal/preprocessed_file.h"
#include "data/internal/value_text.h"

#include "platform/fatal_error.h"
#include "script/compiler/token_codes.h"

eIniEntry* eIniSection::find(const char* key) {
    for (eIniEntry& entry : _entries) {
        if (entry.key == key) {
            // The typed getters all go through here, so reading a key marks it even when its text
            // then fails to convert.
            entry.used = true;
            return &entry;
        }
    }
    return nullptr;
}

bool eIniSection::hasKey(const char* key) const {
    for (const eIniEntry& entry : _entries)
        if (entry.key == key)
            return true;
    return false;
}

int eIniSection::getInt(const char* key, int fallback) {
    eIniEntry* entry = find(key);
    if (!entry)
        return fallback;
    int value = 0;
    if (!parseIniInt(entry->value.c_str(), value))
        eErrorf("invalid number: %s = %s", key, entry->value.c_str());
    return value;
}

float eIniSection::getFloat(const char* key, float fallback) {
    eIniEntry* entry = find(key);
    if (!entry)
        return fallback;
    float value = 0.0f;
    if (!parseIniFloat(entry->value.c_str(), value))
        eErrorf("invalid float: %s = %s", key, entry->value.c_str());
    return value;
}

eString eIniSection::getString(const char* key) {
    eIniEntry* entry = find(key);
    return entry ? entry->value : eString();
}

void eIniSection::add(const eString& key, const eString& value) {
    _entries.push(eIniEntry{key, value, false});
}

// A section name must be new among all sections held, including those of earlier parse calls, so a
// second file cannot extend a section of the first.
void eIniFile::parse(const char* fileName) {
    _fileName = fileName;
    PreprocessedFile file(fileName);
    eIniSection* section = nullptr;
    Token token;
    while (file.next(token) != TokenCode::END_OF_INPUT) {
        if (token.kind == '[') {
            eString name;
            while (file.next(token) != ']') {
                if (token.kind == TokenCode::END_OF_INPUT)
                    file.error("']' expected.");
                // The texts of the tokens are joined with nothing between them, so a name made of
                // the two tokens "a" and "b" becomes "ab".
                name += valueText(token);
            }
            if (name.isEmpty())
                file.error("empty section name.");
            if (findSection(name.c_str()))
                file.error("section " + name + " already defined.");
            section = new eIniSection(name);
            // The array's reference keeps the section alive; the raw pointer only marks where the
            // following keys go.
            _sections.push(eRef<eIniSection>(section));
            continue;
        }
        if (token.kind != TokenCode::VAR)
            file.error("identifier expected.");
        eString key = valueText(token);
        if (!section) {
            section = new eIniSection(eString());
            _sections.push(eRef<eIniSection>(section));
        }
        if (file.next(token) != '=')
            file.error("= expected.");
        file.next(token);
        eString value = valueText(token);
        // Kinds 1 to 255 are single characters, such as a minus sign. For "x = -5" the first token
        // gives "-" and the next one "5", stored together as "-5".
        if (token.kind > 0 && token.kind < 256) {
            file.next(token);
            value += valueText(token);
        }
        // Tested with hasKey rather than find, which would mark the existing entry as used.
        if (section->hasKey(key.c_str()))
            file.error("key " + key + " already defined.");
        section->add(key, value);
    }
    file.finish();
}

eIniSection* eIniFile::findSection(const char* name) const {
    for (const eRef<eIniSection>& section : _sections)
        if (section->name() == name)
            return section.get();
    return nullptr;
}

bool eIniFile::hasKey(const char* section, const char* key) const {
    eIniSection* found = findSection(section);
    return found && found->hasKey(key);
}

int eIniFile::getInt(const char* section, const char* key, int fallback) const {
    eIniSection* found = findSection(section);
    return found ? found->getInt(key, fallback) : fallback;
}

float eIniFile::getFloat(const char* section, const char* key, float fallback) const {
    eIniSection* found = findSection(section);
    return found ? found->getFloat(key, fallback) : fallback;
}

eString eIniFile::getString(const char* section, const char* key) const {
    eIniSection* found = findSection(section);
    return found ? found->getString(key) : eString();
}

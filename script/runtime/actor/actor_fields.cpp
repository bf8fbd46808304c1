/*
 * Keeps an actor's script fields in one array of words, where each field record gives the offset,
 * width and type of its part. Plain words are copied freely, while text and object words own a
 * reference, so writing or clearing them has to release the old value. The reset, release and drop
 * methods follow the actor through registration, restart and removal. The save pair moves
 * persistent fields to and from a flat array of cells; both walk the fields in script order and
 * advance the position by the same amounts, which is all that lines the record up.
 */
#include "lang/crc32.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/script_objects.h"
#include "script/runtime/code/string_pool.h"

#include <cstdint>
#include <iostream>

namespace {

// The save record's capacity the game passes.
bool isText(int code) {
    return code == ST_STR || code == ST_WSTR;
}

// Array fields count as plain, text or object by this same word kind, so their ownership follows
// wordKindOf and not a list kept here.
bool isObject(int code) {
    return wordKindOf(code) == WordKind::OBJECT;
}

// A field without a type record is treated as void rather than dereferenced.
int codeOf(const FieldRecord& field) {
    return field.type ? field.type->code : int(ST_VOID);
}

// Array fields: the element type, and whether its words are plain (savable).
const RuntimeType* elementOf(const FieldRecord& field) {
    return field.type ? field.type->elementType : nullptr;
}

// Elements are copied word by word into the record, which has a meaning only for plain words with
// a width above zero.
bool hasPlainElements(const FieldRecord& field) {
    const RuntimeType* element = elementOf(field);
    return element && wordKindOf(element) == WordKind::PLAIN && typeWidth(element) > 0;
}

// The default word of a text field is an index into the string pool, not a text word. It has to be
// turned into a text of the field's own character width before a cell may hold it.
ScriptWord textDefault(const FieldRecord& field, std::uint32_t poolIndex) {
    const eString& text = StringPool::at(int(poolIndex));
    if (codeOf(field) == ST_WSTR)
        return textWordOf(eWString(text));
    return textWordOf(text);
}

} // namespace

void Actor::resetFields(bool first) {
    if (!_script)
        return;
    // Words are added but not removed here, so existing values stay in place and new ones start at
    // zero.
    if (_fields.count() < _script->fieldWords())
        _fields.addCopies(0, _script->fieldWords() - _fields.count());
    for (int i = 0; i < _script->fieldCount(); ++i) {
        const FieldRecord& field = _script->field(i);
        int c = field.offset;
        // Session fields outlive a restart; they get their defaults only on the first pass.
        if (!first && (field.modifiers & MOD_SESSION))
            continue;
        int code = codeOf(field);
        if (isText(code)) {
            ScriptWord old = _fields[c];
            // On the first pass the old word is not an owned value, so nothing is released. On a
            // restart the new text is stored before the old one goes.
            _fields[c] = textDefault(field, _script->fieldDefault(c));
            if (!first && old)
                textRelease(old);
        } else if (isObject(code)) {
            ScriptWord old = _fields[c];
            _fields[c] = 0;
            if (!first)
                scriptRelease(wordObject(old));
        } else {
            // A field may span several words: width 3 at offset 5 copies the defaults 5, 6 and 7.
            for (int w = 0; w < field.width(); ++w)
                _fields[c + w] = _script->fieldDefault(c + w);
        }
    }
}

// Gives back what the fields own but keeps the array and its plain values, because
// unregisterObject runs the script's end hook afterwards. dropFields then removes the rest.
void Actor::releaseFields() {
    if (!_script)
        return;
    for (int i = 0; i < _script->fieldCount(); ++i) {
        const FieldRecord& field = _script->field(i);
        int c = field.offset;
        if (c >= _fields.count())
            continue;
        int code = codeOf(field);
        ScriptWord old = _fields[c];
        if (isText(code)) {
            // Code that still runs (end-of-session blocks) reads an empty text, never a freed one.
            _fields[c] = emptyTextWord(code == ST_WSTR);
            if (old)
                textRelease(old);
        } else if (isObject(code)) {
            _fields[c] = 0;
            scriptRelease(wordObject(old));
        }
    }
}

// The script's field records tell which words own something, so this must run while the script
// that laid out the words is still bound. Cleared cells are set to zero, and the array ends empty.
void Actor::dropFields() {
    if (_script && !_fields.isEmpty()) {
        for (int i = 0; i < _script->fieldCount(); ++i) {
            const FieldRecord& field = _script->field(i);
            int c = field.offset;
            if (c >= _fields.count() || !_fields[c])
                continue;
            int code = codeOf(field);
            if (isText(code))
                textRelease(_fields[c]);
            else if (isObject(code))
                scriptRelease(wordObject(_fields[c]));
            _fields[c] = 0;
        }
    }
    _fields.clear();
}

// Writes from position p and returns the position behind the last cell written, so the result can
// be passed on as the next p. Without a script p comes back unchanged. Space is checked before
// each field is written.
int Actor::copyFieldsToSaveGame(std::uint32_t* cells, int p, int capacity) const {
    if (!_script)
        return p;
    for (int i = 0; i < _script->fieldCount(); ++i) {
        const FieldRecord& field = _script->field(i);
        if (!(field.modifiers & MOD_PERSISTENT))
            continue;
        const ScriptWord* cell = field.offset < _fields.count() ? &_fields[field.offset] : nullptr;
        if (codeOf(field) == ST_ARRAY) {
            // Arrays of texts or objects have no meaning in the record: saved as null.
            TArray* array =
                cell && hasPlainElements(field) ? ScriptArray::asArray(wordObject(*cell)) : nullptr;
            int width = typeWidth(elementOf(field));
            // Counted in 64 bits so that a large count times the width cannot overflow before the
            // capacity check.
            std::int64_t count = array ? array->count() : 0;
            std::int64_t needed = 1 + count * width;
            if (p + needed > capacity)
                eErrorf(
                    "copyFieldsToSaveGame buffer overrun...\nptr=%i, space=%i, E_MAX_PERSISTENT_CELLS=%i.", p,
                    int(needed), capacity);
            // An array takes one cell for its count and then its words: 3 elements of width 2 at p
            // = 10 fill cells 10 to 16, and p becomes 17. All bits set marks null, which keeps it
            // apart from an empty array with count 0.
            cells[p] = array ? std::uint32_t(count) : 0xFFFFFFFFu;
            for (std::int64_t w = 0; w < count * width; ++w)
                cells[p + 1 + w] = std::uint32_t(array->items()[w]);
            p += int(needed);
            continue;
        }
        int width = field.width();
        if (p + width > capacity)
            eErrorf("copyFieldsToSaveGame buffer overrun...\nptr=%i, width=%i, E_MAX_PERSISTENT_CELLS=%i.", p,
                    width, capacity);
        // Texts and objects cannot be stored, but their cells are still written as zeros so that
        // the fields behind them keep their positions.
        bool plain = wordKindOf(codeOf(field)) == WordKind::PLAIN;
        for (int w = 0; w < width; ++w)
            cells[p + w] = plain && cell ? std::uint32_t(cell[w]) : 0u;
        p += width;
    }
    return p;
}

// Reads the record in the same field order as copyFieldsToSaveGame and returns the position behind
// it. The script must have the same persistent layout as when the cells were written, since the
// record holds no names or types.
int Actor::copySaveGameToFields(const std::uint32_t* cells, int p, int capacity) {
    if (!_script)
        return p;
    if (_fields.count() < _script->fieldWords())
        _fields.addCopies(0, _script->fieldWords() - _fields.count());
    for (int i = 0; i < _script->fieldCount(); ++i) {
        const FieldRecord& field = _script->field(i);
        if (!(field.modifiers & MOD_PERSISTENT))
            continue;
        ScriptWord& cell = _fields[field.offset];
        if (codeOf(field) == ST_ARRAY) {
            int width = typeWidth(elementOf(field));
            // The count is read as signed, so the null mark becomes -1 and takes one cell. With p
            // already at the capacity no cell is read; the space of 1 then fails the check below.
            std::int64_t count = p < capacity ? std::int32_t(cells[p]) : 0;
            std::int64_t space = 1 + (count > 0 ? count * width : 0);
            if (p + space > capacity || count < -1)
                eErrorf(
                    "copySaveGameToFields buffer overrun...\nptr=%i, space=%i, E_MAX_PERSISTENT_CELLS=%i.", p,
                    int(space), capacity);
            // Stays null for a saved null and for arrays whose elements cannot be saved, so the
            // field ends up null in both cases.
            eRefCounter* fresh = nullptr;
            if (count >= 0 && hasPlainElements(field)) {
                auto* array = new TArray(int(count), width);
                array->setScriptOwned();
                array->setType(field.type);
                for (std::int64_t w = 0; w < count * width; ++w)
                    array->items()[w] = cells[p + 1 + w];
                // This reference belongs to the cell, and the later release of the field gives it
                // back.
                array->addRef();
                fresh = array;
            }
            // The old array is released last, after the cell already holds the new one.
            eRefCounter* old = wordObject(cell);
            cell = objectWord(fresh);
            scriptRelease(old);
            p += int(space);
            continue;
        }
        int width = field.width();
        if (p + width > capacity)
            eErrorf("copySaveGameToFields buffer overrun\nptr=%i, width=%i, E_MAX_PERSISTENT_CELLS=%i.", p,
                    width, capacity);
        // Text and object fields keep their present value; their zero cells are passed over and
        // never taken as words.
        if (wordKindOf(codeOf(field)) == WordKind::PLAIN)
            for (int w = 0; w < width; ++w)
                (&cell)[w] = cells[p + w];
        p += width;
    }
    return p;
}

namespace {

// Compares the full name field by field and returns the first match. The pointer leads into the
// script's own records, so it is good only as long as those are.
const FieldRecord* findByName(const Script* script, const char* name) {
    if (!script)
        return nullptr;
    for (int i = 0; i < script->fieldCount(); ++i)
        if (script->field(i).name() == eString(name))
            return &script->field(i);
    return nullptr;
}

void warnField(const char* format, const char* name, const eString& actor) {
    std::cout << colorRed;
    std::printf(format, name, actor.c_str());
    // Flushed so that the text is out before the colour is switched back.
    std::fflush(stdout);
    std::cout << colorDefault;
}

} // namespace

float Actor::getFloatField(const char* name, float fallback) const {
    const FieldRecord* field = findByName(_script, name);
    if (!field) {
        warnField("WARNING: field '%s' not found in actor '%s'.\n", name, getFullName());
        return fallback;
    }
    // The fallback is for a missing or unfit field. A known field whose word is not there yet
    // reads as 0 instead.
    ScriptWord word = field->offset < _fields.count() ? _fields[field->offset] : 0;
    switch (codeOf(*field)) {
    case ST_BYTE:
    case ST_SHORT:
    case ST_INT:
        return float(wordInt(word));
    case ST_FLOAT:
        return wordFloat(word);
    default:
        warnField("WARNING: field '%s' found, but can't be converted to <float> in actor '%s'.\n", name,
                  getFullName());
        return fallback;
    }
}

bool Actor::getBoolField(const char* name, bool fallback) const {
    const FieldRecord* field = findByName(_script, name);
    if (!field) {
        warnField("WARNING: field '%s' not found in actor '%s'.\n", name, getFullName());
        return fallback;
    }
    if (codeOf(*field) != ST_BOOL) {
        warnField("WARNING: field '%s' found, but can't be converted to <bool> in actor '%s'.\n", name,
                  getFullName());
        return fallback;
    }
    // Here too a known field without a word gives false, not the fallback.
    return field->offset < _fields.count() && _fields[field->offset] != 0;
}

// Actors without persistent fields leave the sum as it was. For the others the actor's name is
// added after the layout, so the sum also depends on which actor has it and on the order of the
// calls.
std::uint32_t Actor::addPersistentLayoutToCrc(std::uint32_t crc) const {
    if (!_script || !_script->hasPersistentFields())
        return crc;
    _script->addPersistentLayoutCrc(crc);
    crc32AddString(crc, getName());
    return crc;
}

/*
 * Reads the assignments written after the '?' of an actor's def name and stores them in the
 * actor's field words. The parser is a cursor over the def name's own characters: the loop takes a
 * name, looks it up in the script, scans a value, then converts it by the field's type code. It
 * runs after resetFields, so the values replace the script's defaults, once at registration
 * (first) and again at each restart. Malformed text goes to eErrorf; an unknown field or a value
 * that does not fit is skipped, with a warning on the first pass.
 */
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/value_words.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

// The editable part of defName: the text after the first '?' that is not defName's first
// character, a list of name=value assignments joined by '&'. A value is a double-quoted
// string (with \" \\ and \n) or a number ("-"? digits ("." digits)?: class natural or real).
namespace {

// What the scanned text looked like, before any field type is considered. WORD lets an unquoted
// word be stepped over as a value, although no conversion accepts it.
enum ValueClass { NATURAL, REAL, STRING, WORD };

const char* className(ValueClass kind) {
    switch (kind) {
    case NATURAL:
        return "natural";
    case REAL:
        return "real";
    default:
        return "string";
    }
}

struct EditableParser {
    const char* part; // from its '?'
    const char* at;

    void skipSpace() {
        while (*at && std::isspace(static_cast<unsigned char>(*at)))
            ++at;
    }

    // The format must take a character, then the rest of the text, then the whole editable part,
    // in that order.
    [[noreturn]] void fail(const char* format, char c) { eErrorf(format, c, at, part); }

    // Scans a value; `text` receives a string's characters or the number's spelling.
    ValueClass scanValue(eString& text) {
        const char* start = at;
        if (*at == '"') {
            ++at;
            while (*at != '"') {
                if (!*at)
                    eErrorf("parseEditables: unterminated string initial (while parsing string '%s')", part);
                // A backslash takes two characters at once, so an escaped quote does not end the
                // string. At the end of the text the escaped character is the terminator, which is
                // reported as a blank.
                if (*at == '\\') {
                    char escaped = at[1];
                    if (escaped == '"' || escaped == '\\')
                        text += escaped;
                    else if (escaped == 'n')
                        text += '\n';
                    else
                        eErrorf("parseEditables: unknown escape character '%c' (while parsing string '%s')",
                                escaped ? escaped : ' ', part);
                    at += 2;
                    continue;
                }
                text += *at++;
            }
            ++at;
            return STRING;
        }
        const char* p = at;
        if (*p == '-')
            ++p;
        // The sign is kept out of the digit test, so a lone "-" is no number. For "-2.5&" the scan
        // passes "2", then ".5", stops at '&' and gives REAL with the spelling "-2.5".
        const char* digits = p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        bool number = p > digits;
        bool real = false;
        // The point counts only with a digit after it. For "2." the scan stays at the point, which
        // ends no number, so the whole becomes a WORD.
        if (number && *p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))) {
            real = true;
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        // A number must be followed by the end, a '&' or a space; "12ab" is therefore a WORD and
        // not 12 with leftovers. The cursor moves only once this is certain.
        if (number && (!*p || *p == '&' || std::isspace(static_cast<unsigned char>(*p)))) {
            at = p;
            text = eString(start, int(p - start));
            return real ? REAL : NATURAL;
        }
        // A bare word is no value any field takes.
        while (*at && *at != '&' && !std::isspace(static_cast<unsigned char>(*at)))
            ++at;
        text = eString(start, int(at - start));
        return WORD;
    }
};

} // namespace

void Actor::parseEditables(bool first) {
    if (!_script)
        return;
    // The search starts at index 1, so a def name that itself begins with '?' is not cut there. In
    // "a.def?speed=2" the result is 5 and parsing starts at the 's'.
    int question = _defName.find('?', 1);
    if (question < 0)
        return;
    EditableParser parser{_defName.c_str() + question, _defName.c_str() + question + 1};
    for (;;) {
        parser.skipSpace();
        const char* nameStart = parser.at;
        // The end of the text is no name either, so a '?' with nothing behind it and a trailing
        // '&' both end in this error.
        if (!(std::isalpha(static_cast<unsigned char>(*nameStart)) || *nameStart == '_'))
            eErrorf("parseEditables: field name expected at '%s' (while parsing string '%s')", nameStart,
                    parser.part);
        const char* nameEnd = nameStart;
        while (std::isalnum(static_cast<unsigned char>(*nameEnd)) || *nameEnd == '_')
            ++nameEnd;
        eString name(nameStart, int(nameEnd - nameStart));
        parser.at = nameEnd;
        int index = _script->findField(nameStart, int(nameEnd - nameStart));
        if (index < 0) {
            // Warnings are given on the first pass only, otherwise each restart would repeat them.
            if (first)
                std::printf("WARNING: field '%s' not found in '%s'.\n", name.c_str(), getName().c_str());
            while (*parser.at && *parser.at != '&')
                ++parser.at;
            if (!*parser.at)
                return;
            ++parser.at;
            continue;
        }
        parser.skipSpace();
        if (*parser.at != '=')
            parser.fail(
                "parseEditables: field/value separator '%c' expected at '%s' (while parsing string '%s')",
                '=');
        ++parser.at;
        parser.skipSpace();
        const char* valueStart = parser.at;
        eString text;
        ValueClass kind = parser.scanValue(text);
        int stringIndex = -1;
        if (kind == STRING) {
            // The first pass stores the text in the actor and later passes find it again by its
            // content. Equal strings resolve to the lowest index.
            if (first)
                _editableStrings.push(text);
            for (int i = 0; i < _editableStrings.count(); ++i)
                if (_editableStrings[i] == text) {
                    stringIndex = i;
                    break;
                }
        }
        const FieldRecord& field = _script->field(index);
        int code = field.type ? field.type->code : int(ST_VOID);
        const char* typeName = scriptTypeName(ScriptTypeWord(code));
        // On a restart resetFields leaves session fields as they are, so the def name must not
        // overwrite them either. Their text is still parsed, to reach the next assignment.
        bool sessionKept = !first && (field.modifiers & MOD_SESSION);
        if (!sessionKept && (field.modifiers & MOD_EDITABLE)) {
            // The words may not reach this field's offset; then there is no cell and the value
            // counts as not assigned.
            ScriptWord* cell = _fields.count() > field.offset ? &_fields[field.offset] : nullptr;
            bool assigned = cell != nullptr;
            if (assigned) {
                // The number is narrowed to the field's size without a range check: 300 for a byte
                // field is stored as 44. A bool takes exactly "0" or "1", and a float also takes a
                // number without a point.
                long number = kind == NATURAL ? std::strtol(text.c_str(), nullptr, 10) : 0;
                if (code == ST_BOOL && kind == NATURAL && (text == "0" || text == "1"))
                    *cell = text == "1" ? 1 : 0;
                else if (code == ST_BYTE && kind == NATURAL)
                    *cell = intWord(std::int8_t(number));
                else if (code == ST_SHORT && kind == NATURAL)
                    *cell = intWord(std::int16_t(number));
                else if (code == ST_INT && kind == NATURAL)
                    *cell = intWord(std::int32_t(number));
                else if (code == ST_FLOAT && (kind == NATURAL || kind == REAL))
                    *cell = floatWord(std::strtof(text.c_str(), nullptr));
                else if (code == ST_STR && kind == STRING && stringIndex >= 0) {
                    // The cell gets its new text before the old one is released, so it does not
                    // refer to a freed text in between.
                    ScriptWord old = *cell;
                    *cell = textWordOf(_editableStrings[stringIndex]);
                    if (old)
                        textRelease(old);
                } else
                    assigned = false;
            }
            if (!assigned && first)
                std::printf("WARNING: value does not match field '%s %s' (got %s at '%s').\n", typeName,
                            field.name(), className(kind), valueStart);
        } else if (!sessionKept && first) {
            std::printf("WARNING: field '%s %s' is not editable'd.\n", typeName, field.name());
        }
        parser.skipSpace();
        if (!*parser.at)
            return;
        if (*parser.at != '&')
            parser.fail(
                "parseEditables: next field '%c' separator expected at '%s' (while parsing string '%s')",
                '&');
        ++parser.at;
    }
}

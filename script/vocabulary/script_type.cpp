/*
 * Holds two tables indexed by script type code, display names and widths in stack words, and the
 * name lookup that also accepts a class address.
 */
#include "script/vocabulary/script_type.h"

const char* const scriptTypeNames[SCRIPT_TYPE_COUNT] = {
    "<error>", "void",   "bool",   "byte",  "short", "int",  "float", "gadget", "node",
    "actor",   "object", "char",   "wchar", "str",   "wstr", "vec2f", "vec3f",  "vec4f",
    "pt2f",    "pt3f",   "planef", "linef", "quatf", "ref",  "array", "list",
};

const std::uint8_t scriptTypeWords[SCRIPT_TYPE_COUNT] = {
    NO_SCRIPT_WORDS, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 2, 3, 4, 3, 4, 1, 1, NO_SCRIPT_WORDS,
};

const char* scriptTypeName(ScriptTypeWord word) {
    // A class word is an address far past the table's end, so it is sorted out before any
    // indexing.
    return isClassTypeWord(word) ? scriptTypeNames[ST_REF] : scriptTypeNames[word];
}

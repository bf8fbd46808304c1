// Script type codes and how a value of each type is laid out in value-stack words. A
// type word is a code below SCRIPT_TYPE_COUNT, or, above that, the address of the
// eTypeInfo of a native class (a reference to an object of that class).
#pragma once

#include <cstdint>

class eTypeInfo;

enum ScriptTypeCode : std::int32_t {
    ST_ERROR = 0,
    ST_VOID = 1,
    ST_BOOL = 2,
    ST_BYTE = 3,
    ST_SHORT = 4,
    ST_INT = 5,
    ST_FLOAT = 6,
    ST_GADGET = 7,
    ST_NODE = 8,
    ST_ACTOR = 9,
    ST_OBJECT = 10,
    ST_CHAR = 11,
    ST_WCHAR = 12,
    ST_STR = 13,
    ST_WSTR = 14,
    ST_VEC2F = 15,
    ST_VEC3F = 16,
    ST_VEC4F = 17,
    ST_PT2F = 18,
    ST_PT3F = 19,
    ST_PLANEF = 20,
    ST_LINEF = 21,
    ST_QUATF = 22,
    ST_REF = 23,
    ST_ARRAY = 24,
    ST_LIST = 25,
};
constexpr int SCRIPT_TYPE_COUNT = 26;

// Width of a code that never occupies stack words or cells.
constexpr std::uint8_t NO_SCRIPT_WORDS = 255;

extern const char* const scriptTypeNames[SCRIPT_TYPE_COUNT];
extern const std::uint8_t scriptTypeWords[SCRIPT_TYPE_COUNT];

// Wide enough for a class record's address.
using ScriptTypeWord = std::uintptr_t;

inline ScriptTypeWord scriptTypeWord(ScriptTypeCode type) {
    return type;
}
inline ScriptTypeWord scriptTypeWord(const eTypeInfo* nativeClass) {
    return reinterpret_cast<ScriptTypeWord>(nativeClass);
}
inline bool isClassTypeWord(ScriptTypeWord word) {
    return word >= SCRIPT_TYPE_COUNT;
}
inline const eTypeInfo* classOfTypeWord(ScriptTypeWord word) {
    return isClassTypeWord(word) ? reinterpret_cast<const eTypeInfo*>(word) : nullptr;
}
// The display name; a class word prints as "ref".
const char* scriptTypeName(ScriptTypeWord word);

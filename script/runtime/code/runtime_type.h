// RuntimeType: what the interpreter reads of a script type: its type code, the native class
// of class and actor types, the script of actor types, and the array and element types. The
// type table is the operand space of the cast, new and new_array instructions; the compiler
// (or a test) fills it and owns the records it adds, which must outlive the code that
// indexes them. Basic types (codes 0-25) are static records. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "script/vocabulary/script_type.h"

#include <cstdint>

class Script;

// How a value word is owned: plain words are copied and dropped freely, object words own a
// script reference, text words one count of a text block.
enum class WordKind : std::uint8_t { PLAIN, OBJECT, TEXT };

struct RuntimeType {
    std::int32_t code = ST_ERROR;
    // Class and actor types: the native class.
    const eTypeInfo* typeInfo = nullptr;
    // Actor types: the script; not counted.
    Script* script = nullptr;
    // Array types: the element type; other types: null.
    const RuntimeType* elementType = nullptr;
    // The array type built on this type, null when none was made.
    const RuntimeType* arrayType = nullptr;
    // The text listings show: "actor <path>", "c++ gadget <class>", "<element>[]", a code name.
    eString description;
};

// The static record of a basic code (0-25).
const RuntimeType* basicRuntimeType(int code) noexcept;

// Words a value of the type takes on the stack: 0 for void and the codes without words.
int typeWidth(const RuntimeType* type) noexcept;
int codeWidth(int code) noexcept;
WordKind wordKindOf(int code) noexcept;
inline WordKind wordKindOf(const RuntimeType* type) noexcept {
    return wordKindOf(type->code);
}

// The type table: the operand space of cast, new and new_array.
const eArray<const RuntimeType*>& runtimeTypes() noexcept;
// Appends a record; returns its index.
int addRuntimeType(const RuntimeType* type);
// Forgets the records from index count on.
void truncateRuntimeTypes(int count);

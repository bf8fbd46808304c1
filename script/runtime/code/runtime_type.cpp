/*
 * Stores the added type records as bare pointers and answers, from the type code alone, how many
 * stack words a value takes and how its word is owned. Truncating removes from the end, so the
 * indices of the remaining records do not shift.
 */
#include "script/runtime/code/runtime_type.h"

namespace {

eArray<const RuntimeType*> theTypeTable;

} // namespace

const eArray<const RuntimeType*>& runtimeTypes() noexcept {
    return theTypeTable;
}

int addRuntimeType(const RuntimeType* type) {
    return theTypeTable.push(type);
}

void truncateRuntimeTypes(int count) {
    while (theTypeTable.count() > count)
        theTypeTable.removeAt(theTypeTable.count() - 1);
}

namespace {

struct BasicTypes {
    RuntimeType records[SCRIPT_TYPE_COUNT];
    BasicTypes() {
        for (int code = 0; code < SCRIPT_TYPE_COUNT; ++code) {
            records[code].code = code;
            records[code].description = scriptTypeNames[code];
        }
    }
};

} // namespace

const RuntimeType* basicRuntimeType(int code) noexcept {
    // Built once, on the first call, and never changed after, so the returned pointers stay valid
    // and equal for equal codes.
    static const BasicTypes basics;
    return code >= 0 && code < SCRIPT_TYPE_COUNT ? &basics.records[code] : nullptr;
}

int codeWidth(int code) noexcept {
    if (code < 0 || code >= SCRIPT_TYPE_COUNT)
        return 0;
    int width = scriptTypeWords[code];
    // The marker for codes without words becomes 0, so callers can add up widths without testing
    // for it.
    return width == NO_SCRIPT_WORDS ? 0 : width;
}

int typeWidth(const RuntimeType* type) noexcept {
    return type ? codeWidth(type->code) : 0;
}

WordKind wordKindOf(int code) noexcept {
    switch (code) {
    case ST_GADGET:
    case ST_NODE:
    case ST_ACTOR:
    case ST_OBJECT:
    case ST_REF:
    case ST_ARRAY:
        return WordKind::OBJECT;
    case ST_STR:
    case ST_WSTR:
        return WordKind::TEXT;
    default:
        return WordKind::PLAIN;
    }
}

/*
 * Keeps the native method records in one array that grows and shrinks only at its end, so the
 * index handed out for a record stays right for as long as the record is there. Lookup by name
 * compares texts from index 0 upward, and the width query sends every word that is not a class
 * word on to codeWidth.
 */
#include "script/runtime/code/native_methods.h"

#include "platform/fatal_error.h"
#include "script/runtime/code/runtime_type.h"

#include <cstring>

namespace {

eArray<NativeMethodRecord> theTable;

} // namespace

const eArray<NativeMethodRecord>& nativeMethods() noexcept {
    return theTable;
}

void truncateNativeMethods(int count) {
    while (theTable.count() > count)
        theTable.removeAt(theTable.count() - 1);
}

int addNativeMethod(const char* name, NativeMethod method, NativeAdapter adapter, ScriptTypeWord resultType,
                    int argumentCount, const ScriptTypeWord* argumentTypes) {
    if (argumentCount < 0 || argumentCount > NativeMethodRecord::MAX_ARGUMENTS)
        eErrorf("native method %s: %i arguments (at most %i).", name, argumentCount,
                NativeMethodRecord::MAX_ARGUMENTS);
    NativeMethodRecord record;
    // Only the pointer is kept: the characters must outlive the record, since findNativeMethod
    // reads them later.
    record.name = name;
    record.method = method;
    record.adapter = adapter;
    record.resultType = resultType;
    record.argumentCount = argumentCount;
    for (int i = 0; i < argumentCount; ++i)
        record.argumentTypes[i] = argumentTypes[i];
    return theTable.push(record);
}

int findNativeMethod(const char* name) {
    for (int i = 0; i < theTable.count(); ++i)
        if (std::strcmp(theTable[i].name, name) == 0)
            return i;
    return -1;
}

int typeWordWidth(ScriptTypeWord word) noexcept {
    return isClassTypeWord(word) ? 1 : codeWidth(int(word));
}

// The native method table: one record per native method that compiled code calls, indexed by
// the operand of invoke_stack_member. Each record is what a class declared with enumFunction:
// the name, the method, its adapter, the result type word and up to six argument type
// words. The compiler (or a test) fills the table; the interpreter and the listing read it.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "script/vocabulary/enum_msg.h"

struct NativeMethodRecord {
    static constexpr int MAX_ARGUMENTS = 6;

    const char* name = "";
    NativeMethod method = nullptr;
    NativeAdapter adapter = nullptr;
    int argumentCount = 0;
    ScriptTypeWord resultType = ST_VOID;
    ScriptTypeWord argumentTypes[MAX_ARGUMENTS] = {};
};

// The table in index order.
const eArray<NativeMethodRecord>& nativeMethods() noexcept;
// Forgets the records from index count on (a released compiler, a fixture's own).
void truncateNativeMethods(int count);

// Appends the declaration; more than MAX_ARGUMENTS arguments is fatal. Returns its index.
int addNativeMethod(const char* name, NativeMethod method, NativeAdapter adapter, ScriptTypeWord resultType,
                    int argumentCount, const ScriptTypeWord* argumentTypes);
// The index of the first record of that name, -1 when none.
int findNativeMethod(const char* name);

// Words a type word takes on the stack (class words: one).
int typeWordWidth(ScriptTypeWord word) noexcept;

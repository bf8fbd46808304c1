// The built-in function table: the functions the invoke instruction calls by index. Each
// entry has a name, a result type code and at most one argument type code; print and println
// (entries 0 and 1) take a list and are never called at run time.
#pragma once

#include "script/vocabulary/enum_msg.h"

struct BuiltinFunction {
    const char* name;
    int resultCode;
    int argumentCode;
};

constexpr int BUILTIN_COUNT = 20;
extern const BuiltinFunction theBuiltinFunctions[BUILTIN_COUNT];

// The index of a built-in by name, -1 when none.
int findBuiltin(const char* name);

/*
 * Holds the names and type codes of the built-in functions and finds an entry's index by exact
 * name.
 */
#include "script/runtime/code/builtins.h"

#include <cstring>

// An entry's position is the number the invoke instruction carries, so inserting or reordering
// entries changes what bytecode already written calls: tanf is 9 because nine entries stand before
// it.
const BuiltinFunction theBuiltinFunctions[BUILTIN_COUNT] = {
    {"print", ST_VOID, ST_LIST},   {"println", ST_VOID, ST_LIST}, {"printf", ST_VOID, ST_FLOAT},
    {"printi", ST_VOID, ST_INT},   {"printz", ST_VOID, ST_BOOL},  {"prints", ST_VOID, ST_STR},
    {"printw", ST_VOID, ST_WSTR},  {"sinf", ST_FLOAT, ST_FLOAT},  {"cosf", ST_FLOAT, ST_FLOAT},
    {"tanf", ST_FLOAT, ST_FLOAT},  {"asinf", ST_FLOAT, ST_FLOAT}, {"acosf", ST_FLOAT, ST_FLOAT},
    {"atanf", ST_FLOAT, ST_FLOAT}, {"lnf", ST_FLOAT, ST_FLOAT},   {"expf", ST_FLOAT, ST_FLOAT},
    {"sqrtf", ST_FLOAT, ST_FLOAT}, {"absf", ST_FLOAT, ST_FLOAT},  {"dumpProps", ST_VOID, ST_GADGET},
    {"TAG", ST_WSTR, ST_STR},      {"PTAG", ST_WSTR, ST_STR},
};

int findBuiltin(const char* name) {
    for (int i = 0; i < BUILTIN_COUNT; ++i)
        if (std::strcmp(theBuiltinFunctions[i].name, name) == 0)
            return i;
    return -1;
}

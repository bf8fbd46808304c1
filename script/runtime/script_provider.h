// What the runtime needs of the script compiler, which sits above it: compiling a list of
// scripts as one batch with a callback between the batch's sweeps, the compiler's type of a
// script or native class, and resolving every type still open. The compiler installs it at
// start-up; until then a batch compiles nothing and types are null. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

class eTypeInfo;
struct ScriptType;

struct ScriptProvider {
    void (*compileBatch)(const eArray<eString>& names, void (*betweenPasses)(), const char* label) = nullptr;
    // The type registered under name, else a new class type of nodeClass under that name.
    ScriptType* (*typeForClass)(const char* name, const eTypeInfo* nodeClass) = nullptr;
    void (*resolveAllTypes)() = nullptr;
};

// Installs the provider (fields left null keep their stand-in); null restores all.
void installScriptProvider(const ScriptProvider* provider);

namespace Runtime {

void compileBatch(const eArray<eString>& names, void (*betweenPasses)(), const char* label);
ScriptType* typeForClass(const char* name, const eTypeInfo* nodeClass);
void resolveAllTypes();

} // namespace Runtime

// What the runtime needs of the script compiler, which sits above it: compiling a list of
// scripts as one batch with a callback between the batch's sweeps, the compiler's type of a
// script or native class, and resolving every type still open. The compiler installs its link
// at start-up (installCompilerScriptProvider); until then the base compiles nothing and knows
// no types. Not owned. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

class eTypeInfo;
struct ScriptType;

class eScriptProviderLink {
public:
    virtual ~eScriptProviderLink();

    virtual void compileBatch(const eArray<eString>& names, void (*betweenPasses)(), const char* label);
    // The type registered under name, else a new class type of nodeClass under that name; null
    // without a compiler.
    virtual ScriptType* typeForClass(const char* name, const eTypeInfo* nodeClass);
    virtual void resolveAllTypes();
};

// The installed link, or the base.
eScriptProviderLink& scriptProviderLink();
// Null puts the base back.
void setScriptProviderLink(eScriptProviderLink* link);

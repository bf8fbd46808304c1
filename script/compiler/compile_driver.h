// The compile driver: script sources (".def" files, or text after a leading '?') become
// compiled Scripts cached in theFactory under their normalised path. A request that misses the
// cache compiles the script with every base and imported script not cached yet as one batch:
// all units are declared (check 1 and the property passes) before any unit's code is
// generated (check 2, code generation, deadlock check). Compile errors never come back here:
// each stage ends in the fatal report, or in batch mode in an exit with code 1.
// Main thread only; re-entry through getScript (a type resolved while compiling) is allowed.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class CompileContext;
class Script;
struct SyntaxNode;

// The compiled script of that name with one counted reference for the caller.
Script* getScript(const char* name);
// Compiles a list of names as one batch; callback (may be null) runs between the sweeps.
void compileScript(const eArray<eString>& names, void (*callback)(), const char* label);
// theFactory's loader for scripts.
void parseActor(eRef<eRefCounter>& result, const char* name);

// The base script's path without ".def" of a declaration compiled at currentPath, or "".
eString baseScriptName(const SyntaxNode* declaration, const eString& currentPath);

// The developer listing of a preprocessed script on the console ("-pp").
void preprocess(const char* path);

// Empties theFactory's scripts and releases the types, the runtime type table and the native
// methods the compiler made (between levels and between tool runs).
void releaseCompiledScripts();

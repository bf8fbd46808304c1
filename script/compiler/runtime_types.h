// The runtime's view of the compiler's types: the runtime type table (the operand space of
// cast, new and new_array) mirrors the compiler's type registry position for position, so a
// registry position is a valid operand. The mirror is made on demand and goes with
// releaseCompilerTables, which also empties the native method table the compiler filled.
// Main thread only.
#pragma once

struct RuntimeType;
struct ScriptType;

// The runtime record of a compiler type (registry positions up to it mirrored).
const RuntimeType* runtimeTypeOf(const ScriptType* type);
// The type's registry position, with the runtime table grown to hold it.
int typeOperand(const ScriptType* type);
// Empties the runtime type table and the native method table (the type system is being released).
void releaseCompilerTables();

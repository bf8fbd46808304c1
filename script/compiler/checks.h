// The two semantic checks of a unit. Check 1 (declarationWalk) builds the Script's states,
// gadgets, fields, properties, functions and When clauses from the tree and registers every
// code block to compile; check 2 (semanticCheck2) lays out parameters and locals, resolves
// every name and call, types every expression and writes the access codes the code generator
// reads, then finds the shift targets. Both report through the error manager; the driver
// ends each stage. Main thread only, with the unit's context current.
#pragma once

class CompileContext;
class Script;
class State;
struct RuntimeType;
struct ScriptType;
struct SyntaxNode;

// Access codes written into nodes by check 2 (kind in the high byte, index below).
enum AccessKind : unsigned {
    ACCESS_FIELD = 0x11,
    ACCESS_GADGET = 0x12,
    ACCESS_NODE = 0x13,
    ACCESS_SPECIAL = 0x14,
    ACCESS_GLOBAL_GADGET = 0x15,
    ACCESS_GLOBAL_NODE = 0x16,
    ACCESS_MODEL_NODE = 0x17,
    ACCESS_PARAM = 0x18,
    ACCESS_LOCAL = 0x19,
    ACCESS_FUNCTION = 0x21,
    ACCESS_BUILTIN = 0x22,
    ACCESS_NATIVE = 0x23,
    ACCESS_CAST = 0x24,
    ACCESS_INSTRUCTION = 0x25,
};
inline constexpr unsigned accessKind(unsigned access) noexcept {
    return access >> 24;
}
inline constexpr unsigned accessIndex(unsigned access) noexcept {
    return access & 0xFFFFFF;
}

// The script and each base script become usable as type names.
void registerExtendsChain(CompileContext& context, Script* script);
void declarationWalk(CompileContext& context, SyntaxNode* list);
// Removes the declared-here marks of what the unit declared.
void clearCompileFlags(CompileContext& context);
// A derived script takes copies of its base's model nodes, signals, strings, node paths and
// shift targets.
void inheritBaseTables(Script* script);
void semanticCheck2(CompileContext& context, SyntaxNode* tree);

// The State a state path names, starting at `from` and going outwards; null after an error.
State* resolveStatePath(State* from, const SyntaxNode* path, Script* script);
// Whether code of state sees the fields owned by the state of that index as its own: the state's
// own, and those of the states of its script it extends.
bool seesFieldsOf(const Script* script, const State* state, int owner);
// The compiler type of a runtime record (for names declared by earlier compiles).
ScriptType* scriptTypeOf(const RuntimeType* type);

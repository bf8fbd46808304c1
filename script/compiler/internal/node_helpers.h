// Small readers of annotated syntax nodes and types that the checks and the code generator share.
#pragma once

#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/runtime/code/runtime_type.h"

namespace node_helpers {

inline const char* nameOf(const SyntaxNode* node) {
    return node && node->name() ? node->name() : "";
}

// The error code for a missing type.
inline int codeOf(const ScriptType* type) {
    return type ? type->code : ST_ERROR;
}

// Value-stack words of a type.
inline int widthOf(const ScriptType* type) {
    return type ? codeWidth(type->code) : 0;
}

} // namespace node_helpers

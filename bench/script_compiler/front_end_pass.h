// The script front end as a compile's first stages run it on one file: the preprocessor, the
// scanner and the parser build the syntax tree (stage "parse"), the declared type names are
// bound (stage "semantic check1": the checks that exist so far), then the tree and the unit's
// tables are freed. A stage with errors ends in the compiler's fatal report. The benchmark and
// the whole-process driver both run exactly this. Main thread only.
#pragma once

#include "lang/core_classes.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/runtime/interpreter/runtime_classes.h"

#include <vector>

namespace bench {

// The classes the type system names; once per process.
inline void registerFrontEndClasses() {
    registerCoreClasses();
    registerScriptRuntimeClasses();
}

// Binds the type of every declaration that names one; returns the nodes visited.
inline int bindDeclaredTypes(SyntaxNode* root) {
    int visited = 0;
    std::vector<SyntaxNode*> pending{root};
    while (!pending.empty()) {
        SyntaxNode* node = pending.back();
        pending.pop_back();
        for (; node; node = node->next) {
            ++visited;
            switch (node->kind) {
            case NodeKind::FIELD:
            case NodeKind::LOCAL:
            case NodeKind::PARAM:
            case NodeKind::REGULAR_FN:
            case NodeKind::NEW:
            case NodeKind::NEW_ARRAY:
                resolveTypeName(node, node->child[0]);
                break;
            default:
                break;
            }
            for (SyntaxNode* child : node->child)
                if (child)
                    pending.push_back(child);
        }
    }
    return visited;
}

// Runs the front end on path (read through the installed script source); returns the nodes of
// the tree.
inline int runFrontEnd(const char* path) {
    CompileContext context;
    context.setPath(path);
    CompileContext* previous = setCurrentCompileContext(&context);
    ParseResult parsed{};
    {
        Preprocessor tokens(context, path);
        parsed = parseTokens(tokens, context);
    }
    flushParseError();
    checkCompileErrors("parse");
    int nodes = bindDeclaredTypes(parsed.root);
    checkCompileErrors("semantic check1");
    freeTree(parsed.root);
    setCurrentCompileContext(previous);
    return nodes;
}

} // namespace bench

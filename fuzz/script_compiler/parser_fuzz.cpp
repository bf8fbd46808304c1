// Arbitrary text through the scanner, the preprocessor and the parser into a syntax tree, whose
// declared type names are then bound. The input is cut at lines "#file" into a main file and
// further files served to includes by name, so nothing touches the disk. Every input must end in
// a tree or compile errors: no crash, no hang, no leak, no fatal error other than the stage's.
#include "fuzz/script_compiler/segment_source.h"

#include "lang/exception.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Visits every node once, as the checks will, binding declared type names on the way.
std::size_t bindAndCount(SyntaxNode* list) {
    std::size_t count = 0;
    std::vector<SyntaxNode*> pending{list};
    while (!pending.empty()) {
        SyntaxNode* node = pending.back();
        pending.pop_back();
        for (; node; node = node->next) {
            ++count;
            switch (node->kind) {
            case NodeKind::FIELD:
            case NodeKind::LOCAL:
            case NodeKind::PARAM:
            case NodeKind::REGULAR_FN:
            case NodeKind::NEW:
            case NodeKind::NEW_ARRAY:
                resolveTypeName(node, node->child[0]);
                (void)describeType(node->type);
                break;
            default:
                break;
            }
            for (SyntaxNode* child : node->child)
                if (child)
                    pending.push_back(child);
        }
    }
    return count;
}

void endStage(const char* stage) {
    flushParseError();
    try {
        checkCompileErrors(stage);
    } catch (const eErrorfException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SegmentSource source(splitFuzzInput(data, size));
    ScriptSource* previous = setScriptSource(&source);
    {
        CompileContext context;
        context.setPath("scripts/main.def");
        CompileContext* previousContext = setCurrentCompileContext(&context);
        SyntaxNode* root = nullptr;
        {
            Preprocessor tokens(context, "scripts/main.def");
            tokens.setExpansionBudget(20000);
            root = parseTokens(tokens, context).root;
        }
        endStage("parse");
        (void)bindAndCount(root);
        endStage("semantic check1");
        freeTree(root);
        setCurrentCompileContext(previousContext);
    }
    setScriptSource(previous);
    return 0;
}

/*
 * Drives script text held in memory through the preprocessor, the parser, the type model and
 * overload resolution, and records the outcome in a FrontEndRun. prepareTestClasses has to build
 * the type system first. runFrontEnd then installs a source and a compile context, parses, and
 * hands the tree to bindDeclarations and CallChecker: binding stores types in the declaration
 * nodes, and the call check reads them from there. After each pass stageFailed moves the collected
 * errors into the run, so a later pass only sees a tree whose earlier stages reported none.
 */
#include "script/compiler/tests/front_end_harness.h"

#include "engine/scene/core/node.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/conversions.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/method_resolution.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/script_source.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/tests/tree_printer.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/interpreter/runtime_classes.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The types of the last run are freed before the registry that holds them goes with the program.
class TypeSystemRelease : public ::testing::Environment {
public:
    void TearDown() override { releaseTypeSystem(); }
};
::testing::Environment* const typeSystemRelease = ::testing::AddGlobalTestEnvironment(new TypeSystemRelease);

constexpr std::uint32_t NO_ID = eTypeInfo::NO_CLASS_ID;

// Stand-ins for classes of layers above the compiler, registered only where the real ones are
// not: the type model finds them by name.
eTypeInfo testRefArrayClass("TRefArray", NO_ID, &eRefCounter::typeInfo, nullptr, noMsgHandler,
                            eTypeInfo::CONCRETE);
eTypeInfo testStrArrayClass("TStrArray", NO_ID, &eRefCounter::typeInfo, nullptr, noMsgHandler,
                            eTypeInfo::CONCRETE);
// Test classes of their own.
eTypeInfo testTimerClass("TestTimer", NO_ID, &Gadget::typeInfo, nullptr, noMsgHandler, eTypeInfo::CONCRETE);
// Abstract, so that checkInstantiable can be tried on a class that is not concrete.
eTypeInfo testShapeClass("TestShape", NO_ID, &Gadget::typeInfo, nullptr, noMsgHandler, eTypeInfo::ABSTRACT);
// Derives from eNode, so as a gadget class it lies outside the base that bindDeclarations passes
// to findClassChecked.
eTypeInfo testLampClass("TestLamp", NO_ID, &eNode::typeInfo, nullptr, noMsgHandler, eTypeInfo::CONCRETE);

// A class already registered under the name wins. On a repeated prepareTestClasses the record of
// the first call is found and nothing is added.
void registerIfAbsent(const eTypeInfo& record) {
    if (!TypeInfo::getTypeInfoByName(record.name()))
        Object::registerTypeInfo(&record);
}

// Serves a single file and is the current script source for as long as it lives. The destructor
// puts the previous source back, so instances must be destroyed in reverse order of creation. Any
// other path makes readFile return false and leaves contents untouched.
class MemorySource : public ScriptSource {
public:
    MemorySource(const std::string& path, const std::string& text) : _previous(setScriptSource(this)) {
        _files[path] = text;
    }
    ~MemorySource() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        auto it = _files.find(path);
        if (it == _files.end())
            return false;
        contents = it->second;
        return true;
    }

private:
    std::map<std::string, std::string> _files;
    ScriptSource* _previous;
};

// Ends a stage the way a compile does; true when it had errors (recorded in run).
bool stageFailed(FrontEndRun& run, const char* stage) {
    // A pending parse error is not in the count yet; without the flush, a script whose only error
    // is that one would pass the stage.
    flushParseError();
    int count = getCompileErrorCount();
    if (count == 0)
        return false;
    // Has to be copied before checkCompileErrors, which empties the error manager when it fails.
    std::string text = getCompileErrorText().c_str();
    run.stage = stage;
    run.errors = count;
    // With a single message there is no newline: find gives npos and substr takes the whole text.
    run.firstMessage = text.substr(0, text.find('\n'));
    try {
        checkCompileErrors(stage);
    } catch (const eErrorfException& e) {
        run.report = e.getMessage().c_str();
    }
    return true;
}

template <class Visit>
void walk(SyntaxNode* list, const Visit& visit) {
    // Siblings are followed in the loop and only children recurse, since each child slot is itself
    // the head of a list. A node is visited before its children.
    for (SyntaxNode* node = list; node; node = node->next) {
        visit(node);
        for (SyntaxNode* child : node->child)
            if (child)
                walk(child, visit);
    }
}

// Stands in for the declaration check's bindings.
void bindDeclarations(SyntaxNode* root) {
    const eTypeInfo* gadgetClass = &Gadget::typeInfo;
    walk(root, [&](SyntaxNode* node) {
        switch (node->kind) {
        case NodeKind::FIELD:
        case NodeKind::LOCAL:
        case NodeKind::PARAM:
        case NodeKind::REGULAR_FN:
        case NodeKind::NEW_ARRAY:
            // Child 0 holds the type name. The resolved type ends up in node->type, where
            // CallChecker later finds it for parameters, locals and results.
            resolveTypeName(node, node->child[0]);
            break;
        case NodeKind::NEW:
            if (node->child[0]) {
                resolveTypeName(node, node->child[0]);
                // The type can still be null after resolving, and only a reference type carries a
                // class to check.
                if (node->type && node->type->code == ST_REF)
                    checkInstantiable(node, node->type->typeInfo);
            }
            break;
        case NodeKind::GADGET:
            if (const eTypeInfo* cls = findClassChecked(node->child[0]->name(), node->child[0], gadgetClass))
                checkInstantiable(node->child[0], cls);
            break;
        default:
            break;
        }
    });
}

// Stands in for the expression check: types literals, casts, constructors, names of parameters
// and locals, and plain calls among the script's functions.
class CallChecker {
public:
    explicit CallChecker(SyntaxNode* declaration) {
        // A null declaration yields no functions, and run() then returns an empty string.
        for (SyntaxNode* node = declaration ? declaration->child[3] : nullptr; node; node = node->next) {
            if (node->kind != NodeKind::REGULAR_FN)
                continue;
            Function function{node, {}, {}};
            for (SyntaxNode* param = node->child[2]; param; param = param->next)
                function.parameterTypes.push_back(param->type);
            _functions.push_back(std::move(function));
        }
        // The signatures are filled in only now that _functions has its final size, because the
        // next loop stores pointers into its elements and a growing vector would leave them
        // dangling.
        for (Function& function : _functions)
            function.signature = {function.node->child[1]->name(), function.node->type,
                                  function.parameterTypes};
        // Candidate i is the signature of function i; checkCall uses the chosen index on
        // _functions directly.
        for (Function& function : _functions)
            _candidates.push_back(&function.signature);
    }

    std::string run() {
        for (Function& function : _functions) {
            // Names belong to one function: the map starts empty, takes the parameters, then gains
            // locals as the body is checked.
            _names.clear();
            for (SyntaxNode* param = function.node->child[2]; param; param = param->next)
                _names[param->child[1]->name()] = param->type;
            checkList(function.node->child[3]);
        }
        return _calls;
    }

private:
    struct Function {
        SyntaxNode* node;
        std::vector<ScriptType*> parameterTypes;
        MethodSignature signature;
    };

    void checkList(SyntaxNode* list) {
        for (SyntaxNode* node = list; node; node = node->next)
            check(node);
    }

    void check(SyntaxNode* node) {
        // Children come first so that operands have their types when the parent is looked at. In x
        // = f(1) the literal is checked, then the call gets its result type, and only then is the
        // assignment converted.
        for (SyntaxNode* child : node->child)
            if (child)
                checkList(child);
        switch (node->kind) {
        case NodeKind::LOCAL:
            // Entered after the children were checked, so the local's own initialiser is looked up
            // without it.
            _names[node->child[1]->name()] = node->type;
            break;
        case NodeKind::VAR: {
            auto it = _names.find(node->name() ? node->name() : "");
            node->type = it != _names.end() ? it->second : nullptr; // a field or other name: not checked here
            break;
        }
        case NodeKind::ASSIGN:
            // Child 0 is the target and child 1 the value, while convertChecked takes the value's
            // type first. An untyped side skips the check.
            if (isTyped(node->child[0]) && isTyped(node->child[1]))
                convertChecked(node->child[1]->type, node->child[0]->type, node->child[1], "assign", false,
                               nullptr);
            break;
        case NodeKind::CAST:
            // The target type is already on the cast node; neither pass here sets it.
            if (isTyped(node->child[0]))
                convertChecked(node->child[0]->type, node->type, node->child[0], "cast", true, nullptr);
            break;
        case NodeKind::FN_INVOKE:
            if (!node->child[1])
                checkCall(node);
            break;
        default:
            break;
        }
    }

    // Void counts as a type only on calls and literals; on other nodes it is treated like a
    // missing type.
    static bool isTyped(const SyntaxNode* node) {
        return node->type && node->type->code != ST_ERROR &&
               !(node->type->code == ST_VOID && node->kind != NodeKind::FN_INVOKE &&
                 node->kind != NodeKind::LITERAL);
    }

    void checkCall(SyntaxNode* node) {
        for (const SyntaxNode* argument = node->child[2]; argument; argument = argument->next) {
            if (!isTyped(argument)) {
                // Clearing the type passes the gap upwards. In f(g(a)) with a field a, the name
                // has no type, so g is not resolved, and f is skipped in turn.
                node->type = nullptr;
                return;
            }
        }
        const char* name = node->child[0]->name();
        // resolveCall takes the list through a non-const pointer, so each call gets a list of its
        // own.
        CandidateList candidates(_candidates);
        int chosen = resolveCall(&candidates, name, node->child[2], node, nullptr);
        if (chosen < 0) {
            node->type = nullptr;
            return;
        }
        node->type = _functions[static_cast<std::size_t>(chosen)].signature.resultType;
        _calls += std::to_string(node->line) + ":" + std::to_string(node->column) + " " + name + " -> " +
                  describeSignature(_functions[static_cast<std::size_t>(chosen)].signature).c_str() + "\n";
    }

    std::vector<Function> _functions;
    std::vector<const MethodSignature*> _candidates;
    std::map<std::string, ScriptType*> _names;
    std::string _calls;
};

} // namespace

void prepareTestClasses() {
    registerCoreClasses();
    registerScriptRuntimeClasses();
    // The runtime's Actor is a scene node: its ancestors are the scene graph's own classes.
    for (const eClassRegistration& registration : sceneClassRegistrations())
        if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
            Object::registerClass(registration);
    for (const eTypeInfo* record :
         {&testRefArrayClass, &testStrArrayClass, &testTimerClass, &testShapeClass, &testLampClass})
        registerIfAbsent(*record);
    installErrorfThrower();
    // The old type system goes first and the new one is built last, when the classes it looks up
    // by name are registered.
    releaseTypeSystem();
    initTypeSystem();
}

FrontEndRun runFrontEnd(const std::string& path, const std::string& source, bool parseOnly) {
    FrontEndRun run;
    MemorySource files(path, source);
    CompileContext context;
    context.setPath(path.c_str());
    // Stays current through all the passes and is put back before the local context is destroyed.
    CompileContext* previous = setCurrentCompileContext(&context);
    SyntaxNode* root = nullptr;
    {
        Preprocessor tokens(context, context.keepFileName(path));
        root = parseTokens(tokens, context).root;
    }
    // When the parse fails, stageFailed has set run.stage and neither branch runs; otherwise
    // parseOnly chooses between them.
    if (!stageFailed(run, "parse") && parseOnly) {
        run.tree = printTree(root);
    } else if (run.stage.empty()) {
        bindDeclarations(root);
        if (!stageFailed(run, "semantic check1")) {
            // An actor is preferred to a class; with neither, the checker gets null.
            SyntaxNode* declaration = firstNodeOfKind(root, NodeKind::ACTOR);
            if (!declaration)
                declaration = firstNodeOfKind(root, NodeKind::CLASS);
            run.calls = CallChecker(declaration).run();
            // run.calls is kept even when this stage fails; the tree is printed only when it
            // passes.
            if (!stageFailed(run, "semantic check2"))
                run.tree = printTree(root);
        }
    }
    freeTree(root);
    setCurrentCompileContext(previous);
    return run;
}

/*
 * Enters the declarations of one parsed unit into its Script: states, functions, fields, gadgets,
 * properties and message handlers, while scopes in the compile context make names findable. The
 * script usually starts as a clone of its base, so most declarations must be told apart as new,
 * overriding or duplicate; the declared-here marks carry that distinction until clearCompileFlags
 * removes them. Bodies are not checked here but queued in the context's codeBlocks.
 * registerExtendsChain belongs before the walk, clearCompileFlags after it, and inheritBaseTables
 * once the base's code has been generated.
 */
#include "lang/cloner.h"
#include "platform/console_color.h"
#include "script/compiler/checks.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/feature_list.h"
#include "script/compiler/internal/fields_by_state.h"
#include "script/compiler/runtime_types.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/token.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/gadgets/anim.h"
#include "script/runtime/gadgets/value_gadgets.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <set>
#include <string_view>

namespace {

// Set on what the current unit declares. A marked item met again is a duplicate, an unmarked one
// was inherited and may be overridden.
constexpr std::uint16_t DECLARED_HERE = MOD_NEW;
constexpr int MAX_LEVELS = MAX_STATE_LEVELS;

struct MiscProperty {
    const char* name;
    int type;
};
// Sorted byte-wise: searched by binary search.
constexpr MiscProperty MISC_PROPERTIES[] = {
    {"box.x", ST_FLOAT},
    {"box.y", ST_FLOAT},
    {"box.z", ST_FLOAT},
    {"buildStaticALBox", ST_BOOL},
    {"childName", ST_STR},
    {"cylinder.height", ST_FLOAT},
    {"cylinder.radius", ST_FLOAT},
    {"desc", ST_STR},
    {"light", ST_BOOL},
    {"mesh", ST_STR},
    {"model", ST_STR},
    {"models", ST_STR},
    {"multiplayerType", ST_INT},
    {"propertyStore", ST_STR},
    {"pva", ST_STR},
    {"savegameStore", ST_STR},
    {"sphere.radius", ST_FLOAT},
    {"stat", ST_INT},
    {"xml", ST_BOOL},
    {"xref", ST_BOOL},
};

// The search yields the first entry not less than the name, so an equality test must follow: "boy"
// would land on "buildStaticALBox".
const MiscProperty* findMiscProperty(const char* name) {
    auto end = std::end(MISC_PROPERTIES);
    auto found =
        std::lower_bound(std::begin(MISC_PROPERTIES), end, name,
                         [](const MiscProperty& p, const char* n) { return std::strcmp(p.name, n) < 0; });
    return found != end && std::strcmp(found->name, name) == 0 ? found : nullptr;
}

// Indexed by block kind, which is the numeric value of the block's NodeKind, so the order here has
// to follow that enum.
const char* const BLOCK_NAMES[BLOCK_KIND_COUNT] = {
    "<enter>", "<update>", "<leave>", "<beginSession>", "<endSession>", "<restartSession>", "<statecode>"};

// Never null, so the result can go straight into strcmp and into message formats.
const char* nameOf(const SyntaxNode* node) {
    return node && node->name() ? node->name() : "";
}

eString text(const char* s) {
    return eString(s ? s : "");
}

SourceLocation locationOf(const SyntaxNode* node) {
    SourceLocation location;
    location.firstLine = location.lastLine = node->line;
    location.firstColumn = location.lastColumn = node->column;
    location.fileName = node->fileName();
    return location;
}

bool isLiteral(const SyntaxNode* node, int code) {
    return node && node->kind == NodeKind::LITERAL && node->typeCode() == code;
}

// A walk over one unit's tree. The context's script and current state must be set beforehand; the
// current state then follows the nesting of the state nodes.
class DeclarationWalk {
public:
    explicit DeclarationWalk(CompileContext& context) : _c(context), _script(context.script) {}

    void walk(SyntaxNode* list) {
        for (SyntaxNode* node = list; node; node = node->next)
            visit(node);
    }

private:
    // Opens the node's scope and declares it, then its body, then visits the children and finally
    // closes the scope. The opening cases and the closing tests at the end must cover the same
    // kinds, or the scope stack drifts.
    void visit(SyntaxNode* n) {
        bool isStateLike = n->is(NodeKind::ACTOR) || n->is(NodeKind::CLASS) || n->is(NodeKind::STATE);
        // Must come before the body is declared, because it replaces the body list.
        if (isStateLike)
            moveStateCode(n);
        switch (n->kind) {
        case NodeKind::IMPORT:
            importType(n);
            break;
        case NodeKind::ACTOR:
        case NodeKind::CLASS:
            _c.pushScope(_script);
            declareStateFields();
            declareInheritedSymbols();
            // A script with a base has these two gadgets from the clone already and gets their
            // names through declareInheritedSymbols.
            if (!_script->baseScript() && !isInterfaceOnly()) {
                declareGadget(&Anim::typeInfo, "Anim", "anim");
                declareGadget(&Timer::typeInfo, "Timer", "timer");
            }
            n->setBinding(_c.currentState);
            break;
        case NodeKind::STATE:
            enterState(n);
            declareStateFields();
            declareInheritedSymbols();
            n->setBinding(_c.currentState);
            break;
        case NodeKind::PARAM:
        case NodeKind::LOCAL:
        case NodeKind::NEW:
            resolveTypeName(n, n->child[0]);
            break;
        case NodeKind::PROP:
            if (n->child[0])
                setProperty(n->child[0], n);
            break;
        // One owner applies to the whole list, so it is passed with each entry.
        case NodeKind::PROP_LIST:
            for (SyntaxNode* prop = n->child[1]; prop; prop = prop->next)
                setProperty(n->child[0], prop);
            break;
        case NodeKind::WHEN:
            declareWhen(n);
            break;
        case NodeKind::HANDLE:
            declareHandle(n);
            break;
        case NodeKind::INITIAL_BLOCK:
            if (_c.initialSeen)
                reportNodeError(n, "<initial> block already declared elsewhere.");
            _c.initialSeen = true;
            for (SyntaxNode* entry = n->child[0]; entry; entry = entry->next)
                checkInitialEntry(entry);
            break;
        case NodeKind::BLOCK:
            _c.pushScope(nullptr);
            break;
        default:
            // Relies on the enum's order: the kinds up to CONSTRUCTOR that have no case of their
            // own are treated as declarations with a type in the first child.
            if (int(n->kind) <= int(NodeKind::CONSTRUCTOR)) {
                n->setAccess(0);
                resolveTypeName(n, n->child[0]);
            }
            break;
        }
        // The body's functions, gadgets and fields are declared before its nested states and
        // handlers are visited, so those may use names that stand further down in the source.
        if (isStateLike)
            declareBody(n->child[3]);
        // The three excluded kinds have had their contents handled above. Walking into a property
        // list, for instance, would reach its entries a second time.
        for (SyntaxNode* child : n->child)
            if (child &&
                !(n->is(NodeKind::GADGET) || n->is(NodeKind::PROP_LIST) || n->is(NodeKind::INITIAL_BLOCK)))
                walk(child);
        if (n->is(NodeKind::ACTOR) || n->is(NodeKind::CLASS) || n->is(NodeKind::BLOCK))
            _c.popScope();
        else if (n->is(NodeKind::STATE))
            leaveState();
    }

    // Loose statements of a body become the state's latent state code.
    void moveStateCode(SyntaxNode* n) {
        SyntaxNode* below = nullptr;
        SyntaxNode* rest = nullptr;
        // Splits the body at CODE_BOUNDARY into declarations and loose statements. Without loose
        // statements no state code is made, so an inherited one stays in force.
        partitionByKind(n->child[3], NodeKind::CODE_BOUNDARY, below, rest);
        if (rest) {
            auto* code = new SyntaxNode(locationOf(rest), NodeKind::BLOCK, ST_VOID, rest);
            auto* stateCode = new SyntaxNode(locationOf(rest), NodeKind::STATE_FN, ST_VOID, nullptr, nullptr,
                                             nullptr, code);
            stateCode->modifiers = MOD_LATENT;
            below = appendNode(below, stateCode);
        }
        n->child[3] = below;
    }

    void declareBody(SyntaxNode* body) {
        // Gadget settings wait until the whole body is declared, since a setting may name a field
        // or gadget that follows later.
        std::vector<std::pair<ScopeEntry*, SyntaxNode*>> settings;
        for (SyntaxNode* n = body; n; n = n->next) {
            int kind = int(n->kind);
            if (kind <= int(NodeKind::STATE_FN)) {
                declareBlock(n, kind);
            } else if (n->is(NodeKind::REGULAR_FN) || n->is(NodeKind::CONSTRUCTOR)) {
                declareFunction(n);
            } else if (n->is(NodeKind::GADGET)) {
                if (isInterfaceOnly())
                    continue;
                // A gadget without a name of its own is called after its class.
                SyntaxNode* nameNode = n->child[1] ? n->child[1] : n->child[0];
                const eTypeInfo* gadgetClass =
                    findClassChecked(nameOf(n->child[0]), n->child[0], &Gadget::typeInfo);
                if (!gadgetClass)
                    continue;
                checkInstantiable(n->child[0], gadgetClass);
                // Just the innermost scope is searched, but it also holds the inherited gadgets,
                // so reusing an inherited name is an error too.
                if (findInCurrentScope(nameOf(nameNode), FeatureKind::GADGET)) {
                    reportNodeError(nameNode, "Gadget name '%s' already used.", nameOf(nameNode));
                    continue;
                }
                ScopeEntry* entry = declareGadget(gadgetClass, nameOf(n->child[0]), nameOf(nameNode));
                if (n->child[2])
                    settings.push_back({entry, n->child[2]});
            } else if (n->is(NodeKind::FIELD)) {
                declareField(n);
            }
        }
        for (auto& [entry, list] : settings)
            for (SyntaxNode* prop = list; prop; prop = prop->next)
                setGadgetProperty(prop, entry);
    }

    ScopeEntry* findInCurrentScope(const char* name, FeatureKind kind) {
        Scope* scope = _c.currentScope();
        return scope ? scope->find(name, kind) : nullptr;
    }

    ScopeEntry* declareGadget(const eTypeInfo* gadgetClass, const char* className, const char* name) {
        // The slot becomes the scope entry's value, and properties and handlers later use it to
        // address the gadget.
        int slot = _script->declareGadget(_c.currentState, text(name), gadgetClass);
        _c.gadgetCounter = _script->gadgetCount();
        ScriptType* type = typeForClass(nullptr, className, gadgetClass);
        return _c.declare(FeatureKind::GADGET, type, text(name), slot);
    }

    void declareStateFields() {
        // Fields come with their index as value, which setScalarValue later uses to look up the
        // field's offset.
        for (int i : _fieldsByState.seenBy(_script, _c.currentState)) {
            const FieldRecord& field = _script->field(i);
            _c.declare(FeatureKind::FIELD, scriptTypeOf(field.type), text(field.name()), i)->declaredHere = 0;
        }
    }

    void declareInheritedSymbols() {
        // Follows the base states as well, so a state that extends another finds the gadgets
        // declared there under their original slots.
        for (State* state = _c.currentState; state; state = state->baseState())
            for (int i = 0; i < state->gadgetDeclCount(); ++i) {
                const GadgetDecl& decl = state->gadgetDecl(i);
                ScriptType* type = typeForClass(nullptr, decl.gadgetClass->name(), decl.gadgetClass);
                _c.declare(FeatureKind::GADGET, type, decl.name, decl.slot)->declaredHere = 0;
            }
    }

    void declareField(SyntaxNode* n) {
        resolveTypeName(n, n->child[0]);
        const char* name = nameOf(n->child[1]);
        // The scope already holds the fields this state inherits, so hiding one of them is
        // reported as a redeclaration.
        if (findInCurrentScope(name, FeatureKind::FIELD)) {
            reportNodeError(n, "Field '%s' redeclared.", name);
            return;
        }
        // A type name that did not resolve becomes the error type, which lets the field exist and
        // spares later messages about an unknown name.
        ScriptType* type = n->type ? n->type : basicType(ST_ERROR);
        std::uint16_t modifiers = n->modifiers & (MOD_PERSISTENT | MOD_EDITABLE | MOD_SESSION);
        eString fieldName = text(name);
        // The owner's state index is stored with the field; lookups by state, such as
        // checkInitialEntry, depend on it.
        int index =
            _script->addField(fieldName, runtimeTypeOf(type), modifiers, _c.currentState->stateIndex());
        _c.declare(FeatureKind::FIELD, type, fieldName, index);
        if ((modifiers & MOD_EDITABLE) && _c.currentState != _script)
            reportNodeError(n, "editable field can be placed only in topmost state (field '%s').", name);
        // Persistent fields may hold plain values or arrays of them. References, both string types
        // and arrays whose elements are one of these or arrays themselves are refused.
        if (modifiers & MOD_PERSISTENT) {
            int code = type->code;
            if (code == ST_REF)
                reportNodeError(n, "persistent references not supported (field '%s').", name);
            else if (code == ST_STR)
                reportNodeError(n, "persistent <str> not supported (field '%s').", name);
            else if (code == ST_WSTR)
                reportNodeError(n, "persistent <wstr> not supported (field '%s').", name);
            else if (code == ST_ARRAY && type->elementType) {
                int element = type->elementType->code;
                if (element == ST_REF)
                    reportNodeError(n, "persistent array of references not supported (field '%s').", name);
                else if (element == ST_STR)
                    reportNodeError(n, "persistent array of <str> not supported (field '%s').", name);
                else if (element == ST_WSTR)
                    reportNodeError(n, "persistent array of <wstr> not supported (field '%s').", name);
                else if (element == ST_ARRAY)
                    reportNodeError(n, "persistent array of arrays not supported (field '%s').", name);
            }
        }
    }

    // Creates the function record, adds it to the script and queues its body for code generation.
    // Callers read the new index as functionCount() - 1 right afterwards, so nothing may add
    // another function in between.
    Fnct* newCodeFnct(SyntaxNode* n, int slot) {
        eRef<Fnct> fnct(new Fnct);
        fnct->name = text(nameOf(n->child[1]));
        fnct->resultType = runtimeTypeOf(n->type ? n->type : basicType(ST_VOID));
        // The mark goes on the function itself, so states that share the record share the mark;
        // isFromBaseState exists for that reason.
        fnct->flags = std::uint16_t(n->modifiers | DECLARED_HERE);
        fnct->kind = std::uint16_t(slot);
        for (SyntaxNode* param = n->child[2]; param; param = param->next) {
            resolveTypeName(param, param->child[0]);
            fnct->params.push(runtimeTypeOf(param->type ? param->type : basicType(ST_ERROR)));
        }
        _script->addFunction(fnct);
        _c.codeBlocks.push_back({_c.currentState, n->child[3], fnct});
        n->setBinding(fnct.get());
        return fnct;
    }

    void declareBlock(SyntaxNode* n, int kind) {
        // A block inherited from a base script or a base state is simply replaced. A marked block
        // that the base state does not hold is a second one in the same state.
        Fnct* existing = _c.currentState->codeBlock(kind);
        if (existing && (existing->flags & DECLARED_HERE) &&
            !isFromBaseState(_c.currentState, existing, kind)) {
            reportNodeError(n, "multiple %s blocks.", BLOCK_NAMES[kind]);
            return;
        }
        if (kind == BLOCK_STATECODE)
            n->modifiers |= MOD_LATENT;
        _c.currentState->setCodeBlock(kind, newCodeFnct(n, kind));
    }

    // Compares name and parameter types but not the result type. Types are compared by identity,
    // so the node's parameters must have been resolved first.
    bool sameSignature(const Fnct* fnct, const SyntaxNode* n) {
        if (fnct->name != nameOf(n->child[1]))
            return false;
        int i = 0;
        for (const SyntaxNode* param = n->child[2]; param; param = param->next, ++i)
            if (i >= fnct->params.count() || fnct->params[i] != runtimeTypeOf(param->type))
                return false;
        // Catches a node with fewer parameters: f(int) against f(int, int) leaves i at 1 with a
        // count of 2.
        return i == fnct->params.count();
    }

    static bool inSubtree(State* state, State* root, Script* script) {
        return root->isAncestorOf(state, script);
    }

    // Entries at position P of state and its sub-states holding `from` become `to`: set
    // together, so that sub-states sharing one map keep sharing it.
    void replaceSlot(State* state, int position, int from, int to) {
        std::vector<State*>& states = _c.slotStates;
        states.clear();
        collectHolders(state, position, from, states);
        _c.slotValues.assign(states.size(), to);
        State::setFunctionSlotOfAll(states, position, _c.slotValues);
    }

    static void collectHolders(State* state, int position, int from, std::vector<State*>& states) {
        // Stops at a sub-state with a different entry: it has its own override, which then also
        // holds for the states below it.
        if (state->functionSlot(position) != from)
            return;
        states.push_back(state);
        for (int i = 0; i < state->subStateCount(); ++i)
            collectHolders(state->subState(i), position, from, states);
    }

    // Each state maps a position to a function index, and a position means the same signature in
    // all states. A new function gets a new position, filled in for its state and the states
    // inside it; an override keeps the position and changes the index, so calls by position reach
    // the right version for the state.
    void declareFunction(SyntaxNode* n) {
        resolveTypeName(n, n->child[0]);
        for (SyntaxNode* param = n->child[2]; param; param = param->next)
            resolveTypeName(param, param->child[0]);
        State* state = _c.currentState;
        const char* name = nameOf(n->child[1]);
        int found = -1;
        // Collects the positions by name once, so that later lookups need not scan the function
        // table. One state holding a function is enough to learn the name of a position.
        if (!_c.functionPositionsIndexed) {
            // The inherited functions, once per unit.
            _c.functionPositionsIndexed = true;
            for (int p = 0; p < _script->functionSlotCount(); ++p)
                for (int i = 0; i < _script->stateCount(); ++i) {
                    int entry = _script->state(i)->functionSlot(p);
                    if (entry != State::NO_FUNCTION) {
                        Fnct* fnct = _script->function(entry);
                        _c.functionPositions[std::string(fnct->name.c_str(),
                                                         std::size_t(fnct->name.length()))]
                            .push_back(p);
                        break;
                    }
                }
        }
        // A new name gets an empty list here, and the reference is used below to add its first
        // position.
        std::vector<int>& positions = _c.functionPositions[name];
        for (int p : positions) {
            int entry = state->functionSlot(p);
            // The position has to be filled in this very state. Two sibling states that each
            // declare f() therefore get separate positions, since neither sees the other's.
            if (entry != State::NO_FUNCTION && sameSignature(_script->function(entry), n)) {
                found = p;
                break;
            }
        }
        if (found < 0) {
            if (n->modifiers & MOD_OVERRIDDEN)
                reportNodeError(n, "function '%s' has <overridden> modifier, but not found in super context.",
                                name);
            int position = _script->functionSlotCount();
            // Recorded at once, so later declarations in this unit find the function too.
            positions.push_back(position);
            Fnct* fnct = newCodeFnct(n, position + Fnct::FIRST_SLOT_KIND);
            int index = _script->functionCount() - 1;
            (void)fnct;
            std::vector<State*>& states = _c.slotStates;
            std::vector<int>& values = _c.slotValues;
            states.clear();
            values.clear();
            // The script is the outermost state, so the test of each state against its subtree can
            // be left out.
            bool everywhere = state == _script;
            for (int i = 0; i < _script->stateCount(); ++i) {
                State* other = _script->state(i);
                states.push_back(other);
                values.push_back(everywhere || inSubtree(other, state, _script) ? index : State::NO_FUNCTION);
            }
            State::setFunctionSlotOfAll(states, position, values);
            return;
        }
        Fnct* existing = _script->function(state->functionSlot(found));
        bool skipChecks = false;
        const State* base = state->baseState();
        // An entry shared with the base state counts as inherited even when this unit declared it,
        // and goes through the ordinary override checks.
        bool inheritedHere = base && base->functionSlot(found) == state->functionSlot(found);
        // The function is from this unit. If the enclosing state holds the same entry, it was
        // declared further out and this is a nested version that needs no modifier; otherwise this
        // state declared it itself, and the second declaration is an error.
        if ((existing->flags & DECLARED_HERE) && !inheritedHere) {
            State* enclosing = state->getEnclosingState(_script);
            if (state == _script || !enclosing ||
                enclosing->functionSlot(found) != state->functionSlot(found)) {
                reportNodeError(n, "function '%s' already declared elsewhere.", name);
            }
            skipChecks = true;
        }
        if (!skipChecks) {
            // Tested in this order with one message at most. Constructors may replace an inherited
            // one without the <overridden> modifier.
            if (existing->flags & MOD_FINAL)
                reportNodeError(n, "function '%s' marked as <final> and can't be overridden.", name);
            else if ((n->modifiers & MOD_LATENT) && !(existing->flags & MOD_LATENT))
                reportNodeError(n, "function '%s' declared with <latent> modifier, but super without it.",
                                name);
            else if (!(n->modifiers & MOD_LATENT) && (existing->flags & MOD_LATENT))
                reportNodeError(n, "function '%s' declared without <latent> modifier, but super with it.",
                                name);
            else if (!(n->modifiers & MOD_OVERRIDDEN) && !n->is(NodeKind::CONSTRUCTOR))
                reportNodeError(n, "overriding function '%s' requires explicit <overridden> modifier.", name);
        }
        // The old index is what replaceSlot looks for, so sub-states that still used the inherited
        // function change along with this one, while those with their own version keep it.
        int old = state->functionSlot(found);
        newCodeFnct(n, found + Fnct::FIRST_SLOT_KIND);
        replaceSlot(state, found, old, _script->functionCount() - 1);
    }

    // Finds or creates the state, copies the structure of the state it extends, sets its flags and
    // makes it current. The scope is pushed on the error paths as well, because leaveState pops it
    // in any case.
    void enterState(SyntaxNode* n) {
        State* parent = _c.currentState;
        const char* name = nameOf(n->child[0]);
        // Names starting with '@' are not looked up, so such a node makes a new state even when
        // the name occurs twice.
        State* state = name[0] != '@' ? _c.findSubState(parent, name) : nullptr;
        bool isNew = false;
        if (state) {
            // An inherited state already has its structure. Dropping the clause after the message
            // keeps the copy step below from running over it.
            if (n->child[1]) {
                reportNodeError(n, "state '%s' already exists in super context and cannot be extended.",
                                name);
                n->child[1] = nullptr;
            }
            if (state->flags() & DECLARED_HERE)
                reportNodeError(n, "state '%s' already declared elsewhere.", name);
            else if (!(n->modifiers & MOD_OVERRIDDEN))
                reportNodeError(n, "overriding state '%s' requires explicit <overridden> modifier.", name);
        } else {
            if (n->modifiers & MOD_OVERRIDDEN)
                reportNodeError(n, "state '%s' has <overridden> modifier, but not found in super context.",
                                name);
            state = new State(text(name));
            _script->addState(state);
            isNew = true;
        }
        _c.pushScope(state);
        State* target = nullptr;
        if (n->child[1]) {
            // Searched from the parent, before the new state is attached there. A state that
            // extends an outer state of the same name therefore finds the outer one and not
            // itself.
            target = resolveStatePath(parent, n->child[1], _script);
            if (target && (target->flags() & MOD_FINAL))
                reportNodeError(n, "state '%s' marked as <final> and can't be overridden.",
                                nameOf(n->child[1]));
            // Copying an enclosing state would copy the new state into itself without end.
            if (target && target->isAncestorOf(parent, _script)) {
                reportNodeError(n->child[1], "state '%s' cannot extend a state that encloses it.", name);
                target = nullptr;
            }
        }
        if (isNew)
            parent->addSubState(state);
        if (target) {
            eCloner cloner;
            copyStateTree(cloner, state, target);
            _c.extendedStates[state] = target;
        }
        // copyStateTree wrote the source's name and flags into the state, so both are set again
        // from the node. Only the declared-here mark is carried over.
        std::uint16_t kept = state->flags() & (DECLARED_HERE);
        state->setName(text(name));
        state->setFlags(
            std::uint16_t(kept | (n->modifiers & (MOD_DEFAULT | MOD_TERMINAL | MOD_FINAL | MOD_OVERRIDDEN))));
        // A state can have one default sub-state. A new default takes the role from an inherited
        // sibling without a message, but two declared in this unit are an error.
        if (n->modifiers & MOD_DEFAULT) {
            for (int i = 0; i < parent->subStateCount(); ++i) {
                State* other = parent->subState(i);
                if (other == state || !other->isDefault())
                    continue;
                if (other->flags() & DECLARED_HERE)
                    reportNodeError(n, "<default> state already present.");
                else
                    other->setFlags(std::uint16_t(other->flags() & ~MOD_DEFAULT));
            }
        }
        if (n->child[2] && n->child[2]->value.text) {
            const char* label = n->child[2]->value.text;
            // A label of "." stands for the state's own name.
            state->setAnimClause(std::strcmp(label, ".") == 0 ? text(name) : text(label), state->animFlag(),
                                 state->animParam());
        }
        // clearCompileFlags later removes the marks from the states in this list.
        _c.stateList.push_back(state);
        _c.stateNodes.push_back(n);
        if (isNew)
            state->setFlags(std::uint16_t(state->flags() | DECLARED_HERE));
        if (state->level() > MAX_LEVELS - 1)
            reportNodeError(n, "actor too deep: max %i levels.", MAX_LEVELS);
        // Left to the end, because the steps above still work on the parent.
        _c.currentState = state;
    }

    // The target, already a sub-state at its place, takes the source's structure: copied
    // sub-states, shared Whens and code, cloned properties, the same function slots. What the
    // source declared in this unit arrives as inherited, so the target may override it.
    void copyStateTree(eCloner& cloner, State* target, State* source) {
        cloner.addPair(source, target);
        target->setName(source->name());
        target->setFlags(std::uint16_t(source->flags() & ~DECLARED_HERE));
        target->setAnimClause(source->animName(), source->animFlag(), source->animParam());
        target->setBaseState(source);
        for (int i = 0; i < source->subStateCount(); ++i) {
            State* from = source->subState(i);
            // Registered and attached before its own content is copied, so the copy is already in
            // place when the recursion adds further levels.
            State* sub = new State(from->name());
            _script->addState(sub);
            target->addSubState(sub);
            copyStateTree(cloner, sub, from);
        }
        for (int i = 0; i < source->whenCount(); ++i)
            target->addWhen(source->when(i));
        for (int i = 0; i < source->propertyCount(); ++i) {
            auto* property = static_cast<Property*>(cloner.clone(source->property(i)));
            // addProperty takes a flagged property as defined in this unit, so the copy must lose
            // the flag for the target to be able to set its own value.
            property->clearFlag();
            target->setProperty(property);
        }
        // The function records are shared, not copied. isFromBaseState recognises an inherited
        // block by this identity.
        for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
            target->setCodeBlock(kind, source->codeBlock(kind));
        target->copyFunctionSlots(*source);
    }

    // An inherited item of a state that extends a state of this unit still carries that
    // unit's declared-here mark: it is the base state's, not a second declaration.
    static bool isFromBaseState(const State* state, const Fnct* fnct, int kind) {
        const State* base = state->baseState();
        return base && base->codeBlock(kind) == fnct;
    }

    static bool isBaseStateWhen(const State* state, const When* when) {
        const State* base = state->baseState();
        for (int i = 0; base && i < base->whenCount(); ++i)
            if (base->when(i) == when)
                return true;
        return false;
    }

    void leaveState() {
        _c.popScope();
        // Falls back to the script when there is no enclosing state, so the current state is never
        // null after a state closes.
        State* enclosing = _c.currentState->getEnclosingState(_script);
        _c.currentState = enclosing ? enclosing : _script;
    }

    void importType(SyntaxNode* n) {
        eString path = qualifiedScriptPath(n->child[0], _c.path());
        // Slashes are unified first, because the search for known imports compares the paths as
        // text.
        path.replace('\\', '/');
        for (const eString& known : _c.imports)
            if (known == path.c_str())
                return;
        _c.imports.push_back(path);
        const SyntaxNode* last = lastNode(n->child[0]);
        // A type already known under this path is used again. Otherwise one is made from the path
        // alone, with no class yet.
        ScriptType* type = findActorTypeByScript(std::string_view(path.c_str(), std::size_t(path.length())));
        if (!type) {
            type = typeForClass(n, std::string_view(path.c_str(), std::size_t(path.length())), nullptr);
        }
        // The last part of the import becomes the short name: an import ending in Door can be
        // written as Door.
        _c.addImportedType(path, text(nameOf(last)), type);
    }

    // The value stored for a bool, int or float property, or the binding to a field.
    // A gadget's int and float properties also take the constants of its class (an attack type).
    bool setScalarValue(Property* property, const Feature& feature, FeatureList* classFeatures,
                        const SyntaxNode* owner, const SyntaxNode* prop, const SyntaxNode* value, bool misc) {
        const char* kindWord = feature.type == ST_BOOL ? "bool" : feature.type == ST_INT ? "int" : "float";
        if (value->is(NodeKind::IDENTIFIER) || value->is(NodeKind::VAR)) {
            if (misc) {
                reportNodeError(value, "'%s.%s': misc prop must be initialized with literal.", nameOf(owner),
                                nameOf(prop->child[1]));
                return false;
            }
            // Scopes are searched from the inside out, so an inner state's field hides an outer
            // one of the same name.
            ScopeEntry* field = nullptr;
            for (int d = _c.scopeDepth() - 1; d >= 0 && !field; --d)
                field = _c.scopeAt(d)->find(nameOf(value), FeatureKind::FIELD);
            // Constants are not considered for bool properties. A name that is both a field and a
            // constant of the class is refused below, since neither has precedence.
            const Feature* constant = feature.type != ST_BOOL && classFeatures
                                          ? classFeatures->find(nameOf(value), FeatureKind::CONST)
                                          : nullptr;
            if (constant && field) {
                reportNodeError(value, "symbol '%s' is ambiguous.", nameOf(value));
                return false;
            }
            if (constant) {
                if (constant->type != feature.type) {
                    reportNodeError(value, "%s property '%s' requires -%s- const (got '%s').", kindWord,
                                    feature.name, kindWord, constant->type == ST_INT ? "int" : "float");
                    return false;
                }
                if (feature.type == ST_INT)
                    property->setInt(constant->intValue);
                else
                    property->setFloat(constant->floatValue);
                return true;
            }
            if (!field) {
                reportNodeError(
                    value, feature.type == ST_BOOL ? "field '%s' not found." : "field/const '%s' not found.",
                    nameOf(value));
                return false;
            }
            if (!field->type || field->type->code != int(feature.type)) {
                reportNodeError(value, "%s property '%s' requires -%s- field (got '%s').", kindWord,
                                feature.name, kindWord, describeType(field->type).c_str());
                return false;
            }
            // A property whose feature offset is 1 takes literals and constants, but cannot be
            // bound to a field.
            if (feature.offset == 1) {
                reportNodeError(value, "field '%s' used with pollProp '%s' (please update code to autoProp).",
                                nameOf(value), feature.name);
                return false;
            }
            PropertyKind kind = feature.type == ST_BOOL  ? PK_BOOL
                                : feature.type == ST_INT ? PK_INT
                                                         : PK_FLOAT;
            // Stores the field's offset and not a value, so the property stays tied to the field.
            property->setFieldBacked(kind, _script->field(field->value).offset);
            return true;
        }
        // Anything but a literal gives -1, which matches none of the accepted codes.
        int code = value->is(NodeKind::LITERAL) ? value->typeCode() : -1;
        bool accepted = false;
        if (feature.type == ST_BOOL)
            accepted = code == ST_BOOL || code == ST_BYTE || code == ST_SHORT || code == ST_INT;
        else if (feature.type == ST_INT)
            accepted = code == ST_BYTE || code == ST_SHORT || code == ST_INT;
        else
            accepted = code == ST_BYTE || code == ST_SHORT || code == ST_INT || code == ST_FLOAT;
        // An integer may stand for a bool only as 0 or 1; a 2 is refused.
        if (accepted && feature.type == ST_BOOL && value->value.i != 0 && value->value.i != 1)
            accepted = false;
        if (!accepted) {
            reportNodeError(value, "prop '%s.%s' requires -%s- value.", nameOf(owner), nameOf(prop->child[1]),
                            feature.type == ST_FLOAT ? "float- or -int" : kindWord);
            return false;
        }
        if (feature.type == ST_BOOL)
            property->setBool(value->value.i != 0);
        else if (feature.type == ST_INT)
            property->setInt(value->value.i);
        else
            property->setFloat(code == ST_FLOAT ? value->value.f : float(value->value.i));
        return true;
    }

    // False means the property has no usable value and the caller drops it. Errors in the value
    // have been reported by then.
    bool setValue(Property* property, const Feature& feature, FeatureList* classFeatures,
                  const SyntaxNode* owner, const SyntaxNode* prop, bool misc) {
        const SyntaxNode* value = prop->child[2];
        if (!value)
            return false;
        switch (feature.type) {
        case ST_BOOL:
        case ST_INT:
        case ST_FLOAT:
            return setScalarValue(property, feature, classFeatures, owner, prop, value, misc);
        case ST_STR:
            if (isLiteral(value, ST_STR)) {
                property->setString(StringPool::add(text(value->value.text)));
                return true;
            }
            reportNodeError(value, "prop '%s.%s' requires -string- value.", nameOf(owner),
                            nameOf(prop->child[1]));
            return false;
        case ST_GADGET:
        case ST_NODE: {
            bool gadget = feature.type == ST_GADGET;
            if (!value->is(NodeKind::IDENTIFIER) && !value->is(NodeKind::VAR)) {
                reportNodeError(value, "prop '%s.%s' requires -%s- value.", nameOf(owner),
                                nameOf(prop->child[1]), gadget ? "gadget" : "node");
                return false;
            }
            ScopeEntry* entry = _c.findName(nameOf(value));
            if (!entry) {
                reportNodeError(value, gadget ? "gadget '%s' not found." : "node '%s' not found.",
                                nameOf(value));
                return false;
            }
            FeatureKind wanted = gadget ? FeatureKind::GADGET : FeatureKind::NODE;
            if (entry->kind != wanted) {
                reportNodeError(
                    value, gadget ? "'%s' is not a gadget (got '%s')." : "'%s' is not a node (got '%s').",
                    nameOf(value), featureKindName(entry->kind));
                return false;
            }
            // The class is compared only when both sides are known. A gadget whose type has no
            // class yet is accepted here.
            if (feature.valueClass && entry->type && entry->type->typeInfo &&
                !entry->type->typeInfo->isDerivedFrom(feature.valueClass)) {
                reportNodeError(value,
                                gadget ? "gadget '%s' found, but is not of type '%s' (got '%s')."
                                       : "node '%s' found, but is not of type '%s' (got '%s').",
                                nameOf(value), feature.valueClass->name(), entry->type->typeInfo->name());
                return false;
            }
            // The entry's value is the slot that declareGadget received from the script.
            if (gadget)
                property->setGadget(entry->value);
            else
                property->setNode(entry->value);
            return true;
        }
        default:
            return false;
        }
    }

    void addProperty(State* state, Property* property, const SyntaxNode* owner, const SyntaxNode* prop) {
        for (int i = 0; i < state->propertyCount(); ++i) {
            Property* old = state->property(i);
            // The flag is the deciding part: a property of the same gadget and name without it was
            // inherited and may be set again.
            if (old->gadgetIndex() == property->gadgetIndex() && old->nameIndex() == property->nameIndex() &&
                old->flag()) {
                reportNodeError(prop, "prop '%s.%s' already defined.", nameOf(owner), nameOf(prop->child[1]));
                break;
            }
        }
        state->setProperty(property);
    }

    void setProperty(const SyntaxNode* owner, SyntaxNode* prop) {
        const char* propName = nameOf(prop->child[1]);
        // The owner "misc" is no gadget. Its names and types come from the fixed table, and its
        // values must be literals.
        if (std::strcmp(nameOf(owner), "misc") == 0) {
            const MiscProperty* misc = findMiscProperty(propName);
            if (!misc) {
                reportNodeError(prop, "unknown prop '%s.%s'.", nameOf(owner), propName);
                return;
            }
            Feature feature;
            feature.name = misc->name;
            feature.type = ScriptTypeWord(misc->type);
            eRef<Property> property(new Property(StringPool::add(text(propName))));
            if (setValue(property, feature, nullptr, owner, prop, true))
                addProperty(_c.currentState, property, owner, prop);
            return;
        }
        // Gadgets are not declared in interface-only mode, so their properties could not be found.
        if (isInterfaceOnly())
            return;
        bool found = false;
        // Does not stop at the first hit: where several visible gadgets share the name, each one
        // whose class knows the property gets a value. The name counts as unknown only if none
        // does.
        for (int d = _c.scopeDepth() - 1; d >= 0; --d) {
            Scope* scope = _c.scopeAt(d);
            for (int i = 0; i < scope->count(); ++i) {
                ScopeEntry* entry = scope->entry(i);
                if (entry->kind != FeatureKind::GADGET || entry->name != nameOf(owner))
                    continue;
                if (applyGadgetProperty(prop, entry, owner))
                    found = true;
            }
        }
        if (!found) {
            reportNodeError(prop, "unknown prop '%s.%s'.", nameOf(owner), propName);
            for (int d = _c.scopeDepth() - 1; d >= 0; --d) {
                ScopeEntry* entry = _c.scopeAt(d)->find(nameOf(owner), FeatureKind::GADGET);
                if (entry && entry->type) {
                    resolveType(entry->type);
                    listFeatures(entry->type->features, FeatureKind::PROP);
                }
            }
        }
    }

    // True when the gadget's class declares the property (the value may still be wrong).
    bool applyGadgetProperty(SyntaxNode* prop, ScopeEntry* gadget, const SyntaxNode* owner) {
        resolveType(gadget->type);
        FeatureList* features = gadget->type ? gadget->type->features : nullptr;
        Feature* feature = features ? features->find(nameOf(prop->child[1]), FeatureKind::PROP) : nullptr;
        if (!feature)
            return false;
        eRef<Property> property(new Property(StringPool::add(text(nameOf(prop->child[1])))));
        property->setGadgetIndex(gadget->value);
        // Offsets from 2 up are passed on as the delivery, so 12 stays 12, while 0 and 1 mean
        // delivery by message.
        property->setDelivery(feature->offset >= 2 ? feature->offset : Property::DELIVER_BY_MESSAGE);
        if (setValue(property, *feature, features, owner, prop, false))
            addProperty(_c.currentState, property, owner, prop);
        // True also after a wrong value, so that the caller does not add an "unknown prop" message
        // to the one already given.
        return true;
    }

    void setGadgetProperty(SyntaxNode* prop, ScopeEntry* gadget) {
        // The settings inside a gadget have no owner node. This temporary one gives the messages a
        // name and a position.
        SyntaxNode owner(locationOf(prop), NodeKind::IDENTIFIER, ST_VOID);
        owner.setName(gadget->name.c_str());
        if (!applyGadgetProperty(prop, gadget, &owner)) {
            reportNodeError(prop, "unknown prop '%s.%s'.", gadget->name.c_str(), nameOf(prop->child[1]));
            listFeatures(gadget->type ? gadget->type->features : nullptr, FeatureKind::PROP);
        }
    }

    // Unlike newCodeFnct this does not add the function to the script's table, since handlers are
    // reached through their When or signal. The list in _handlers keeps the record alive until an
    // owner has taken it.
    Fnct* newHandlerFnct(SyntaxNode* n, std::uint16_t kind) {
        eRef<Fnct> fnct(new Fnct);
        fnct->name = text(nameOf(n->child[1]));
        fnct->resultType = basicRuntimeType(ST_VOID);
        fnct->kind = kind;
        _c.codeBlocks.push_back({_c.currentState, n->child[2], fnct});
        n->setBinding(fnct.get());
        _handlers.push_back(fnct);
        return fnct;
    }

    void declareWhen(SyntaxNode* n) {
        const char* source = nameOf(n->child[0]);
        const char* message = nameOf(n->child[1]);
        int nameIndex = StringPool::add(text(message));
        eRef<When> when;
        if (std::strcmp(source, "me") == 0) {
            when = new WhenMe(newHandlerFnct(n, Fnct::KIND_OTHER), nameIndex);
        } else if (std::strcmp(source, "world") == 0) {
            when = new WhenWorld(newHandlerFnct(n, Fnct::KIND_OTHER), nameIndex);
        } else if (std::isupper(static_cast<unsigned char>(source[0]))) {
            when = new WhenActorClass(newHandlerFnct(n, Fnct::KIND_OTHER), nameIndex,
                                      StringPool::add(text(source)));
        } else {
            if (isInterfaceOnly())
                return;
            ScopeEntry* entry = _c.findName(source);
            if (!entry) {
                reportNodeError(n->child[0], "gadget '%s' not found.", source);
                return;
            }
            if (entry->kind != FeatureKind::GADGET) {
                reportNodeError(n->child[0], "'%s' is not a gadget (got '%s').", source,
                                featureKindName(entry->kind));
                return;
            }
            resolveType(entry->type);
            FeatureList* features = entry->type ? entry->type->features : nullptr;
            // The event must be one the gadget's class exports, which is why its type has to be
            // resolved first.
            if (!features || !features->find(message, FeatureKind::EVENT)) {
                reportNodeError(n->child[1], "event '%s' not exported by [%s] '%s'.", message,
                                describeType(entry->type).c_str(), source);
                listFeatures(features, FeatureKind::EVENT);
                return;
            }
            when = new WhenGadget(newHandlerFnct(n, Fnct::KIND_OTHER), nameIndex, entry->value);
        }
        when->setDeclaredHere(true);
        State* state = _c.currentState;
        // An equal handler that was inherited is replaced at its own index, so the order of the
        // list does not change. A marked one is a duplicate unless it belongs to the base state,
        // whose handlers are shared with this state.
        for (int i = 0; i < state->whenCount(); ++i) {
            if (!state->when(i)->equals(when))
                continue;
            if (state->when(i)->isDeclaredHere() && !isBaseStateWhen(state, state->when(i)))
                reportNodeError(n, "when '%s.%s' already defined.", source, message);
            else
                state->setWhen(i, when);
            n->setBinding(when->code());
            return;
        }
        state->addWhen(when);
        n->setBinding(when->code());
    }

    void declareHandle(SyntaxNode* n) {
        const char* source = n->child[0] ? n->child[0]->value.text : "";
        Fnct* fnct = newHandlerFnct(n, Fnct::KIND_OTHER2);
        StringPool::add(text(nameOf(n->child[1])));
        // Stored on the script with the index of the current state, and not in the state's own
        // list as a When is.
        _script->addSignal(text(source), text(nameOf(n->child[1])), _c.currentState->stateIndex(), fnct);
    }

    void checkInitialEntry(SyntaxNode* entry) {
        State* state = _script;
        if (entry->child[0]) {
            // The optional path is resolved from the script downwards. Without it the entry means
            // a field of the script itself.
            state = resolveStatePath(_script, entry->child[0], _script);
            if (!state)
                return;
        }
        const char* name = nameOf(entry->child[1]);
        int index = -1;
        for (int i = 0; i < _script->fieldCount(); ++i)
            if (_script->field(i).stateIndex == state->stateIndex() &&
                std::strcmp(_script->field(i).name(), name) == 0)
                index = i;
        if (index < 0) {
            reportNodeError(entry, "Field '%s' not found.", name);
            return;
        }
        if (_initialised.count(index))
            reportNodeError(entry, "Field '%s' already initialized.", name);
        _initialised.insert(index);
        const FieldRecord& field = _script->field(index);
        const SyntaxNode* v = entry->child[2];
        int code = field.type ? field.type->code : ST_ERROR;
        switch (code) {
        case ST_BOOL:
            if (!isLiteral(v, ST_BOOL))
                reportNodeError(v, "Field 'bool %s' must be initialized using -bool constant-.", name);
            _script->setFieldDefault(field.offset, v && v->value.i ? 1u : 0u);
            break;
        case ST_BYTE:
        case ST_SHORT:
        case ST_INT:
            if (!isLiteral(v, ST_INT))
                reportNodeError(v, "Field '%s %s' must be initialized using -integer constant-.",
                                scriptTypeNames[code], name);
            // Defaults are stored as 32-bit words, so a -1 is kept as 0xFFFFFFFF.
            _script->setFieldDefault(field.offset, v ? std::uint32_t(v->value.i) : 0u);
            break;
        case ST_FLOAT:
            if (isLiteral(v, ST_INT) || isLiteral(v, ST_FLOAT)) {
                float f = v->typeCode() == ST_FLOAT ? v->value.f : float(v->value.i);
                std::uint32_t word;
                // The float's bit pattern goes into the word, not its rounded value: the literal 2
                // becomes 2.0f and is stored as 0x40000000.
                std::memcpy(&word, &f, 4);
                _script->setFieldDefault(field.offset, word);
            } else {
                reportNodeError(v, "Field 'float %s' must be initialized using -integer/float constant-.",
                                name);
            }
            break;
        case ST_STR:
            if (isLiteral(v, ST_STR))
                _script->setFieldDefault(field.offset, std::uint32_t(StringPool::add(text(v->value.text))));
            else
                reportNodeError(v, "Field 'str %s' must be initialized using -str constant-.", name);
            break;
        default:
            break;
        }
    }

    CompileContext& _c;
    Script* _script;
    // Indexes of the fields that have had a default set during this walk, used to report a second
    // one.
    std::set<int> _initialised;
    std::vector<eRef<Fnct>> _handlers;
    FieldsByState _fieldsByState;
};

// Counts from the state's place among its siblings and wraps around at both ends. The script
// itself has no siblings and is returned as it is.
State* siblingState(Script* script, State* state, int offset) {
    State* parent = state->getEnclosingState(script);
    if (!parent || offset == 0)
        return state;
    int count = parent->subStateCount();
    int at = 0;
    for (int i = 0; i < count; ++i)
        if (parent->subState(i) == state)
            at = i;
    // Adding count corrects the negative remainder of C++: with 3 siblings, position 0 and offset
    // -1, -1 % 3 is -1 and the result is 2.
    return parent->subState(((at + offset) % count + count) % count);
}

} // namespace

// Tries the whole path below the starting state, then below each enclosing state in turn, so the
// nearest match wins. A failure is reported here, and callers need only test for null.
State* resolveStatePath(State* from, const SyntaxNode* path, Script* script) {
    State* level = from;
    for (int depth = 0; level; ++depth) {
        if (depth >= MAX_LEVELS) {
            reportNodeError(path, "actor too deep.");
            return nullptr;
        }
        State* found = level;
        CompileContext* context = currentCompileContext();
        for (const SyntaxNode* part = path; part && found; part = part->next) {
            found = context ? context->findSubState(found, nameOf(part))
                            : found->findSubState(text(nameOf(part)));
            // Each part may carry an offset that moves from the named state to one of its
            // siblings; 0 stays on the state.
            if (found)
                found = siblingState(script, found, part->value.i);
        }
        if (found)
            return found;
        level = level->getEnclosingState(script);
    }
    eString joined;
    for (const SyntaxNode* part = path; part; part = part->next) {
        if (part != path)
            joined += "::";
        joined += nameOf(part);
    }
    reportNodeError(path, "state '%s' cannot be found.", joined.c_str());
    return nullptr;
}

bool seesFieldsOf(const Script* script, const State* state, int owner) {
    // A state sees its own fields and those of the states it extends. The comparison with the
    // script's own entry is needed because an index alone could also fit a state of another
    // script.
    for (const State* s = state; s; s = s->baseState())
        if (s->stateIndex() == owner && owner < script->stateCount() && script->state(owner) == s)
            return true;
    return false;
}

// Starts with the script itself and goes on through its bases, so each can be named as a type in
// the unit's code.
void registerExtendsChain(CompileContext& context, Script* script) {
    for (Script* s = script; s; s = s->baseScript()) {
        // Types are registered by path without extension and with forward slashes, so
        // "scripts\Door.def" is looked up as "scripts/Door".
        eString path = s->path();
        if (path.length() >= 4 && path.right(4) == ".def")
            path = path.left(path.length() - 4);
        if (path.find('\\', 0) >= 0)
            path.replace('\\', '/');
        ScriptType* type = findActorTypeByScript(std::string_view(path.c_str(), std::size_t(path.length())));
        if (!type && scriptTypeServices())
            type = typeForScript(scriptTypeServices()->scriptFeatures(s), s);
        else if (type && !type->script && scriptTypeServices()) {
            // A type known so far by name alone now gets its script. The reference is counted
            // before the pointer is stored, as the type keeps it.
            scriptTypeServices()->addScriptRef(s);
            type->script = s;
        }
        context.addImportedType(path, s->name(), type);
    }
}

void declarationWalk(CompileContext& context, SyntaxNode* list) {
    DeclarationWalk(context).walk(list);
}

// Turns the unit's own items into ordinary ones, so a script that clones this one sees them as
// inherited. Does nothing for a context without a script.
void clearCompileFlags(CompileContext& context) {
    Script* script = context.script;
    if (!script)
        return;
    script->setFlags(std::uint16_t(script->flags() & ~DECLARED_HERE));
    // The list holds the states visited by enterState but not the script, whose handlers and
    // properties are cleared separately below.
    for (State* state : context.stateList) {
        state->setFlags(std::uint16_t(state->flags() & ~DECLARED_HERE));
        for (int i = 0; i < state->whenCount(); ++i)
            state->when(i)->setDeclaredHere(false);
    }
    for (int i = 0; i < script->whenCount(); ++i)
        script->when(i)->setDeclaredHere(false);
    for (State* state : context.stateList)
        for (int i = 0; i < state->propertyCount(); ++i)
            state->property(i)->clearFlag();
    for (int i = 0; i < script->propertyCount(); ++i)
        script->property(i)->clearFlag();
    // Functions are reached through the queued code blocks, which also include the handlers.
    for (const CodeBlockRecord& block : context.codeBlocks)
        block.fnct->flags = std::uint16_t(block.fnct->flags & ~DECLARED_HERE);
}

// The clone was made before the base's code was generated, so the tables filled by that step are
// copied now. Only empty tables are filled, which keeps entries the script already has.
void inheritBaseTables(Script* script) {
    Script* base = script->baseScript();
    if (!base)
        return;
    if (script->nodeNameCount() == 0)
        for (int i = 0; i < base->nodeNameCount(); ++i)
            script->addNodeName(base->nodeName(i));
    // State i here corresponds to state i of the base, because the script began as its clone.
    // States the script added have no counterpart and are left alone.
    for (int i = 0; i < base->stateCount() && i < script->stateCount(); ++i) {
        State* state = script->state(i);
        State* from = base->state(i);
        if (state->shiftTargetCount() == 0)
            for (int t = 0; t < from->shiftTargetCount(); ++t)
                state->addShiftTarget(from->shiftTarget(t).target, from->shiftTarget(t).upTo);
    }
}

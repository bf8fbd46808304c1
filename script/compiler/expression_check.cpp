/*
 * Second semantic step of the script compiler: it gives expression nodes a type and an access
 * word, and works out where shift statements lead. The tree is walked depth first, so a parent is
 * typed from children that already carry their types, while scopes and a stack of locals follow
 * the nesting. Names resolve against locals, then scopes, then a few special cases; calls resolve
 * against script functions, casts and builtins, or against the features and functions of an
 * object. A second walk then fills the shift target tables of the states. It relies on bindings
 * that are already set on state and function nodes, and collected errors are checked once at the
 * end.
 */
#include "engine/scene/core/node.h"
#include "lang/boxes.h"
#include "script/compiler/checks.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/feature_list.h"
#include "script/compiler/internal/candidates.h"
#include "script/compiler/internal/fields_by_state.h"
#include "script/compiler/internal/node_helpers.h"
#include "script/compiler/method_resolution.h"
#include "script/compiler/runtime_types.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/tag_lookup.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/static_pool.h"
#include "script/runtime/code/builtins.h"
#include "script/runtime/code/runtime_type.h"
#include "script/runtime/code/string_pool.h"
#include "script/vocabulary/boxes.h"

#include <cstring>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using node_helpers::codeOf;
using node_helpers::nameOf;
using node_helpers::widthOf;

// Counted in cells, not in parameters, so a parameter of width 3 uses up three of them. Parameters
// are numbered to end just below index 16 and locals start at 16, so this limit is tied to the 16
// in declareLocal and enterCode.
constexpr int MAX_PARAM_CELLS = 16;

// Bool is left out on purpose: operators that also take bool add ST_BOOL to the test themselves.
bool isIntLike(int code) {
    return code == ST_BYTE || code == ST_SHORT || code == ST_INT;
}
bool isNumeric(int code) {
    return isIntLike(code) || code == ST_FLOAT;
}

// Packs an access word: kind in the top 8 bits, index in the lower 24. Kind 2 with index 5 gives
// 0x02000005. The mask keeps a negative or oversized index from spilling into the kind.
std::uint32_t makeAccess(unsigned kind, unsigned index) {
    return (kind << 24) | (index & 0xFFFFFF);
}

// Walks the tree once and types its expressions. The members below describe the place reached so
// far; visit saves and restores them around each node, so code added here must not leave them
// changed.
class ExpressionCheck {
public:
    explicit ExpressionCheck(CompileContext& context) : _c(context), _script(context.script) {}

    void run(SyntaxNode* tree) {
        _state = _script;
        walk(tree);
    }

private:
    // One entry of the stack of visible names, used for parameters and locals alike. A marker
    // entry is no variable but a fence: names below it can't be used from above it.
    struct Local {
        // Borrowed pointer to the name's text, not a copy, so the text must outlive the entry.
        const char* name;
        ScriptType* type;
        std::uint32_t access;
        bool marker;
    };

    // Most nodes declare nothing: only a list that grew pays for the shrinking call.
    void dropLocalsFrom(std::size_t count) {
        if (_locals.size() > count)
            _locals.erase(_locals.begin() + std::ptrdiff_t(count), _locals.end());
    }

    // Handles one chain of siblings. A local stays visible for the siblings after it and is
    // dropped when the chain ends, which is what gives a block its extent. The head of the chain
    // goes along so that declareLocal can look for duplicates.
    void walk(SyntaxNode* list) {
        std::size_t localsAtStart = _locals.size();
        for (SyntaxNode* node = list; node; node = node->next)
            visit(node, list);
        dropLocalsFrom(localsAtStart);
    }

    // Sets up the context for one node, walks its children, types the node itself and then undoes
    // the context. Typing comes after the children because the checks read the children's types.
    void visit(SyntaxNode* n, SyntaxNode* list) {
        Fnct* savedFnct = _fnct;
        SyntaxNode* savedCode = _codeNode;
        std::size_t localsAtStart = _locals.size();
        State* savedState = _state;
        bool popScope = false;
        int kind = int(n->kind);
        switch (n->kind) {
        case NodeKind::ACTOR:
        case NodeKind::CLASS:
        case NodeKind::STATE:
            // A node without a binding keeps the surrounding state, but it still gets its own
            // scope.
            if (auto* state = static_cast<State*>(n->binding()))
                _state = state;
            _c.pushScope(_state);
            popScope = true;
            // Must follow pushScope, so that the names land in the new scope and go away with it.
            declareStateSymbols();
            break;
        // A set _codeNode means the walk is inside a function, when or handle body, where a field
        // can't be declared.
        case NodeKind::FIELD:
            if (_codeNode)
                reportNodeError(n, "Field '%s' declared outside state scope.", nameOf(n->child[1]));
            break;
        case NodeKind::NODE:
            if (!isInterfaceOnly())
                declareNode(n);
            break;
        case NodeKind::MODEL_NODE:
            if (!isInterfaceOnly())
                declareModelNode(n);
            break;
        case NodeKind::WHEN:
        case NodeKind::HANDLE:
            // These clauses have a function of their own but no parameter list to lay out, so
            // enterCode is not used.
            _fnct = static_cast<Fnct*>(n->binding());
            _codeNode = n;
            break;
        case NodeKind::BLOCK:
            _c.pushScope(nullptr);
            popScope = true;
            break;
        case NodeKind::LOCAL:
            // The local is pushed before its children are walked, so an expression among them that
            // uses the name finds the local itself.
            declareLocal(n, list);
            localsAtStart = _locals.size(); // stays until the end of its list
            break;
        case NodeKind::AFTER:
            // Pushed before the body is walked: names declared inside the body lie above the
            // marker and stay reachable, those outside lie below it. The mark taken at the start
            // of visit removes it again afterwards.
            _locals.push_back({"", nullptr, 0, true});
            break;
        default:
            // Depends on the order of the NodeKind enum: a kind not handled above and not greater
            // than CONSTRUCTOR is taken as a function, with a Fnct as its binding and its
            // parameters in child[2]. A new kind placed in that range would be treated as a
            // function too.
            if (kind <= int(NodeKind::CONSTRUCTOR))
                enterCode(n);
            break;
        }
        for (SyntaxNode* child : n->child)
            if (child)
                walk(child);
        // With only the interface wanted, expressions stay untyped and their errors are not
        // raised, though fields, locals and parameters are still handled above.
        if (!isInterfaceOnly())
            typeNode(n);
        if (popScope)
            _c.popScope();
        // A local has to survive its own visit for its later siblings to see it; walk removes it
        // at the end of the list.
        if (!n->is(NodeKind::LOCAL))
            dropLocalsFrom(localsAtStart);
        _state = savedState;
        _fnct = savedFnct;
        _codeNode = savedCode;
    }

    // Fills the scope just pushed with the fields seen from the current state and with the nodes
    // and gadgets found along the baseState chain. Clearing declaredHere marks these as known from
    // before, so declareNode treats a node of the same name as an override and not as a second
    // declaration.
    void declareStateSymbols() {
        // The entry's value is the field's index in the script, which checkVariable later packs
        // into the access word.
        for (int i : _fieldsByState.seenBy(_script, _state)) {
            const FieldRecord& field = _script->field(i);
            _c.declare(FeatureKind::FIELD, scriptTypeOf(field.type), eString(field.name()), i)->declaredHere =
                0;
        }
        for (State* state = _state; state; state = state->baseState()) {
            for (int i = 0; i < state->nodeRefCount(); ++i) {
                NodeDesc* desc = state->nodeRef(i);
                // Slot 0 without a required script stands for the actor itself, which
                // semanticCheck2 registers as "me" with no script. Typing it with the script being
                // compiled lets calls on it find that script's own functions.
                Script* required =
                    desc->slot() == 0 && !desc->requiredScript() ? _script : desc->requiredScript();
                ScriptType* type = typeFor(desc->nodeClass(), required, desc->isArray() ? 1 : 0);
                _c.declare(FeatureKind::NODE, type, desc->name(), desc->slot())->declaredHere = 0;
            }
            for (int i = 0; i < state->gadgetDeclCount(); ++i) {
                const GadgetDecl& decl = state->gadgetDecl(i);
                ScriptType* type = typeForClass(nullptr, decl.gadgetClass->name(), decl.gadgetClass);
                _c.declare(FeatureKind::GADGET, type, decl.name, decl.slot)->declaredHere = 0;
            }
        }
    }

    // Declares a node or actor, or overrides an inherited one. With child[0] the class is named
    // directly and looked up against eNode; without it the node is an actor whose script is named
    // by child[3]. Child[1] is the name and child[2] the optional path.
    void declareNode(SyntaxNode* n) {
        const eTypeInfo* nodeClass = nullptr;
        Script* script = nullptr;
        const char* name = nameOf(n->child[1]);
        if (n->child[0]) {
            // If the class isn't found, nothing is declared and no slot is used up.
            nodeClass = findClassChecked(nameOf(n->child[0]), n->child[0], &eNode::typeInfo);
            if (!nodeClass)
                return;
        } else {
            nodeClass = basicType(ST_ACTOR)->typeInfo;
            const SyntaxNode* last = lastNode(n->child[3]);
            // Only a name of a single part is looked up among the imports; a longer one goes
            // straight to the path lookup below.
            ScriptType* imported =
                n->child[3] && !n->child[3]->next ? _c.findImportedType(nameOf(last)) : nullptr;
            if (imported) {
                resolveType(imported);
                script = imported->script;
            } else {
                // The lookups take the path without its extension, so the length minus 4 cuts
                // ".def" off again: "door.def" has 8 characters and the view covers the first 4.
                // The views point into this string, which must stay alive during the calls.
                eString path = qualifiedScriptPath(n->child[3], _c.path()) + ".def";
                ScriptType* type =
                    findActorTypeByScript(std::string_view(path.c_str(), std::size_t(path.length() - 4)));
                if (!type)
                    type = typeForClass(n, std::string_view(path.c_str(), std::size_t(path.length() - 4)),
                                        nullptr);
                // Done before the script is read from the type, as for an imported type above.
                resolveType(type);
                script = type->script;
            }
        }
        ScriptType* type = typeFor(nodeClass, script, n->dims);
        Scope* scope = _c.currentScope();
        ScopeEntry* existing = scope ? scope->find(name) : nullptr;
        const char* path = n->child[2] ? n->child[2]->value.text : "";
        if (!existing) {
            // The error doesn't stop the declaration, so later uses of the name still resolve and
            // don't add errors of their own.
            if (n->modifiers & MOD_OVERRIDDEN)
                reportNodeError(
                    n, "node/actor '%s' has <overridden> modifier, but not found in super context.", name);
            // The slot ties three things together: the path stored in the script, the value of the
            // scope entry and the NodeDesc. An override finds the stored path again through it.
            int slot = _script->addNodeName(eString(path));
            _c.declare(FeatureKind::NODE, type, eString(name), slot);
            // For an array the descriptor holds the runtime type of one element; that it is an
            // array is told by the separate flag made from dims.
            eRef<NodeDesc> desc(new NodeDesc(eString(name), nodeClass, script, n->dims != 0, slot,
                                             runtimeTypeOf(n->dims ? type->elementType : type)));
            // Adding it to the state is what makes declareStateSymbols see the node again from
            // states that have this one in their base chain.
            _state->addNodeRef(desc);
            return;
        }
        // A field or gadget can't be overridden by a node, so its entry is left as it is.
        if (existing->kind != FeatureKind::NODE) {
            reportNodeError(n, "Node name '%s' already used.", name);
            return;
        }
        // One message at most, and the order matters. For an inherited node, the first override
        // sets overridden at the end of this method, so a second one in the same scope is told
        // "already overridden" even if it carries the modifier.
        if (existing->declaredHere)
            reportNodeError(n, "node/actor '%s' already declared.", name);
        else if (existing->overridden)
            reportNodeError(n, "node/actor '%s' already overridden.", name);
        else if (!(n->modifiers & MOD_OVERRIDDEN))
            reportNodeError(n, "overriding node/actor '%s' requires explicit <overridden> modifier.", name);
        // Compares pointers, so it depends on typeFor giving the same ScriptType object for the
        // same class, script and dims.
        if (existing->type != type)
            reportNodeError(n, "Type of %s '%s' overridden from '%s' to '%s'.",
                            existing->type && existing->type->script ? "actor" : "node", name,
                            describeType(existing->type).c_str(), describeType(type).c_str());
        // An override keeps the inherited slot and replaces only the path, so code that refers to
        // the node by slot reaches the new one. No further NodeDesc is added.
        if (existing->value >= 0 && existing->value < _script->nodeNameCount())
            _script->setNodeName(existing->value, eString(path));
        existing->overridden = 1;
    }

    // Model nodes live in one table for the whole script, so a name can be used once even across
    // different states. They are not put in a scope; checkVariable asks this table last. A missing
    // path is stored as empty text.
    void declareModelNode(SyntaxNode* n) {
        const char* name = nameOf(n->child[1]);
        if (_script->findModelNode(eString(name)) >= 0) {
            reportNodeError(n, "model_node '%s' already declared.", name);
            return;
        }
        _script->addModelNode(eString(name), eString(n->child[2] ? n->child[2]->value.text : ""));
    }

    // Gives a local its cells in the current function and makes it visible. Only earlier locals of
    // the same list count as duplicates; a name from an outer list may be reused, and
    // checkVariable then takes the nearest one.
    void declareLocal(SyntaxNode* n, SyntaxNode* list) {
        const char* name = nameOf(n->child[1]);
        // Stopping at the node itself puts the error on the later of two equal names.
        for (SyntaxNode* other = list; other && other != n; other = other->next)
            if (other->is(NodeKind::LOCAL) && std::strcmp(nameOf(other->child[1]), name) == 0) {
                reportNodeError(n, "Local variable '%s' redeclared.", name);
                break;
            }
        // A local without a type gets the error type, so uses of it are mostly passed over by the
        // checks.
        ScriptType* type = n->type ? n->type : basicType(ST_ERROR);
        // The index is 16 plus the widths of the locals the function already has: after locals of
        // widths 1 and 3 the next one gets 20. Entries are not taken off this list when a block
        // ends, so two blocks side by side get different cells.
        if (_fnct) {
            int cells = 0;
            for (const RuntimeType* local : _fnct->locals)
                cells += typeWidth(local);
            n->setAccess(makeAccess(ACCESS_LOCAL, unsigned(16 + cells)));
            // Added only after the index was computed; earlier, its own width would be counted
            // into its start. The word count is refreshed afterwards so that it includes this
            // local.
            _fnct->locals.push(runtimeTypeOf(type));
            _fnct->localWords = std::int16_t(_fnct->localWordCount());
        }
        _locals.push_back({name, type, n->access(), false});
    }

    // Enters a function: checks the parameters for duplicate names and total width, then numbers
    // them and pushes them as locals. They are dropped when visit leaves the function node.
    void enterCode(SyntaxNode* n) {
        n->setAccess(0);
        _fnct = static_cast<Fnct*>(n->binding());
        _codeNode = n;
        int total = 0;
        for (SyntaxNode* param = n->child[2]; param; param = param->next) {
            // Compares with the parameters before this one and stops at the first match, so a
            // parameter is reported once however often its name occurs.
            for (SyntaxNode* other = n->child[2]; other != param; other = other->next)
                if (std::strcmp(nameOf(other->child[1]), nameOf(param->child[1])) == 0) {
                    reportNodeError(param, "Param '%s' redeclared.", nameOf(param->child[1]));
                    break;
                }
            total += widthOf(param->type);
        }
        if (total > MAX_PARAM_CELLS)
            reportNodeError(n, "%i is too many formal params' cells, maximum %i cells.", total,
                            MAX_PARAM_CELLS);
        // A second pass is needed because the numbering below counts back from the total width,
        // which is known only after the first.
        int offset = 0;
        for (SyntaxNode* param = n->child[2]; param; param = param->next) {
            // Parameters are packed so that the last cell is 15. With widths 1 and 3 the total is
            // 4, so they start at 12 and 13, and the locals follow at 16. If the total is over the
            // limit, which has been reported above, the mask keeps a negative index out of the
            // kind bits.
            std::uint32_t access = makeAccess(ACCESS_PARAM, unsigned(offset - total + 16) & 0xFFFFFF);
            param->setAccess(access);
            _locals.push_back({nameOf(param->child[1]), param->type, access, false});
            offset += widthOf(param->type);
        }
    }

    // The error type marks a node whose fault has already been reported. Most checks let it pass
    // as an operand, so one mistake does not set off a message at each level above it.
    void setError(SyntaxNode* n) { n->type = basicType(ST_ERROR); }

    // Runs after the node's children are typed and picks the check by kind. It can also rewrite
    // the node, as for ACCESS.
    void typeNode(SyntaxNode* n) {
        switch (n->kind) {
        case NodeKind::VAR:
            checkVariable(n);
            break;
        case NodeKind::BIN_OP:
            checkBinary(n);
            break;
        case NodeKind::UN_OP:
            checkUnary(n);
            break;
        case NodeKind::ACCESS:
            // The left side decides what a dotted name means: on a vector it is a component,
            // otherwise the node is turned into a call in place, so whatever reads the tree
            // afterwards sees FN_INVOKE.
            if (!checkComponent(n)) {
                n->kind = NodeKind::FN_INVOKE;
                checkCall(n);
            }
            break;
        case NodeKind::FN_INVOKE:
            checkCall(n);
            break;
        case NodeKind::ARRAY_ACCESS: {
            // An operand already in error passes its error on without a message; a type without an
            // element type can't be indexed.
            ScriptType* array = n->child[0] ? n->child[0]->type : nullptr;
            if (codeOf(array) == ST_ERROR)
                setError(n);
            else if (!array || !array->elementType) {
                reportNodeError(n, "could not dereference '%s' type.", array ? array->name.c_str() : "");
                setError(n);
            } else {
                n->type = array->elementType;
            }
            break;
        }
        case NodeKind::CTOR: {
            // A constructor takes one argument per cell, so a type of width 3 needs exactly three.
            int count = listLength(n->child[0]);
            if (count != widthOf(n->type)) {
                reportNodeError(n, "ctor '%s' takes %i argument(s).", n->type ? n->type->name.c_str() : "",
                                widthOf(n->type));
                setError(n);
            }
            break;
        }
        case NodeKind::YIELD:
            // The latent flag of the enclosing function decides; outside any function a yield is
            // refused as well.
            if (!_fnct || !(_fnct->flags & MOD_LATENT))
                reportNodeError(n,
                                "<yield> can be placed only inside stateCode or inside <latent> functions.");
            n->type = basicType(ST_VOID);
            break;
        case NodeKind::SUPER:
            // The conditions go from general to specific and stop at the first that fails. A
            // function with a null resultType passes the void test, since scriptTypeOf turns null
            // into void.
            if (!_state->baseState())
                reportNodeError(n, "super context not found for <super>.");
            else if (_fnct && _fnct->kind == Fnct::KIND_OTHER2)
                reportNodeError(n, "<super> not supported in <handle> block.");
            else if (_fnct && _fnct->kind == Fnct::KIND_OTHER)
                reportNodeError(n, "<super> not supported in <when> block.");
            else if (_fnct && codeOf(scriptTypeOf(_fnct->resultType)) != ST_VOID) {
                reportNodeError(
                    n, "<super> supported only for simple functions ('void fnct()' - no return type, "
                       "no args) or <enter>/<leave>/<update>/<statecode>.");
                reportNodeError(
                    n,
                    "<super> supported only for '_void_ fnct()' or <enter>/<leave>/<update>/<statecode>. "
                    "Got '%s' return type.",
                    describeType(scriptTypeOf(_fnct->resultType)).c_str());
            } else if (_fnct && _fnct->params.count() > 0)
                reportNodeError(
                    n,
                    "<super> supported only for 'void fnct_()_' or <enter>/<leave>/<update>/<statecode>. "
                    "Got '%i' argument(s).",
                    _fnct->params.count());
            n->type = basicType(ST_VOID);
            break;
        case NodeKind::SIGNAL:
            // Here the access word is the bare index of the string in the script's table, without
            // a kind from makeAccess.
            n->setAccess(std::uint32_t(_script->addString(eString(nameOf(n->child[0])))));
            n->type = basicType(ST_VOID);
            break;
        case NodeKind::NEW:
            if (n->child[0]) {
                resolveTypeName(n, n->child[0]);
                // Only references are tested for being instantiable, and the type is resolved
                // first because the test reads its class.
                if (n->type && n->type->code == ST_REF) {
                    resolveType(n->type);
                    checkInstantiable(n, n->type->typeInfo);
                }
            }
            break;
        case NodeKind::NEW_ARRAY:
            resolveTypeName(n, n->child[0]);
            break;
        // These kinds keep the type they already have; in the default branch it would be
        // overwritten with void.
        case NodeKind::ENTER_FN:
        case NodeKind::UPDATE_FN:
        case NodeKind::LEAVE_FN:
        case NodeKind::REGULAR_FN:
        case NodeKind::CONSTRUCTOR:
        case NodeKind::FIELD:
        case NodeKind::LITERAL:
        case NodeKind::PARAM:
        case NodeKind::LOCAL:
        case NodeKind::CAST:
            break;
        default:
            n->type = basicType(ST_VOID);
            break;
        }
    }

    // Looks a name up among the locals from the innermost outwards, then in the scopes, then as
    // "dt" and last as a model node. A local does not hide a scope entry of the same name: that is
    // reported as ambiguous.
    void checkVariable(SyntaxNode* n) {
        const char* name = nameOf(n);
        const Local* local = nullptr;
        // Searching from the back finds the nearest declaration first when a name is used at
        // several levels.
        for (auto it = _locals.rbegin(); it != _locals.rend(); ++it) {
            // When the name exists only below the marker, the marker itself becomes the result.
            // That is how the code after the loop tells a name that is out of reach from one that
            // doesn't exist.
            if (it->marker && !local) {
                // Names below an after marker are out of reach from its body.
                for (auto below = it + 1; below != _locals.rend(); ++below)
                    if (!below->marker && std::strcmp(below->name, name) == 0) {
                        local = &*it;
                        break;
                    }
                if (local)
                    break;
                continue;
            }
            if (!it->marker && std::strcmp(it->name, name) == 0) {
                local = &*it;
                break;
            }
        }
        // Looked up even when a local was found, since the clash between the two has to be
        // noticed.
        ScopeEntry* entry = _c.findName(name);
        if (local && entry && !local->marker) {
            reportNodeError(n, "Variable '%s' is ambiguous.", name);
            setError(n);
            return;
        }
        // Reached also when a scope entry of the same name exists, so an out of reach local wins
        // over a field and gives this error.
        if (local && local->marker) {
            reportNodeError(n, "Variable '%s' found, but can't be accessed from <after> scope.", name);
            setError(n);
            return;
        }
        if (local) {
            n->type = local->type;
            n->setAccess(local->access);
            return;
        }
        if (entry) {
            // Zero means no access word is set, for entry kinds not listed here; such a name still
            // gets its type. This works only while the access kinds below are not zero.
            unsigned kind = 0;
            switch (entry->kind) {
            case FeatureKind::GADGET:
                kind = ACCESS_GADGET;
                break;
            case FeatureKind::GLOBAL_GADGET:
                kind = ACCESS_GLOBAL_GADGET;
                break;
            case FeatureKind::NODE:
                kind = ACCESS_NODE;
                break;
            case FeatureKind::GLOBAL_NODE:
                kind = ACCESS_GLOBAL_NODE;
                break;
            case FeatureKind::FIELD:
                kind = ACCESS_FIELD;
                break;
            default:
                break;
            }
            if (kind)
                n->setAccess(makeAccess(kind, unsigned(entry->value)));
            n->type = entry->type;
            return;
        }
        // Tested after locals and scopes, so a script's own variable named "dt" takes precedence.
        if (std::strcmp(name, "dt") == 0) {
            n->type = basicType(ST_FLOAT);
            n->setAccess(makeAccess(ACCESS_SPECIAL, 0));
            return;
        }
        // A model node has no value, hence void. The access kind set here is what checkMethodCall
        // recognizes it by.
        int modelNode = _script->findModelNode(eString(name));
        if (modelNode >= 0) {
            n->type = basicType(ST_VOID);
            n->setAccess(makeAccess(ACCESS_MODEL_NODE, unsigned(modelNode)));
            return;
        }
        reportNodeError(n, "variable '%s' not found.", name);
        setError(n);
    }

    // One allowed combination of a vector or quaternion operator: both operand type codes and the
    // operator number must match exactly. The result is a type code, and the instruction ends up
    // in the node's value.
    struct VectorRule {
        int left;
        int op;
        int right;
        int result;
        int instruction;
    };

    // Tries the vector table first and then the rules for plain values. A value of 0 in the node
    // means no row matched; otherwise it holds the row's instruction.
    void checkBinary(SyntaxNode* n) {
        // Rows match without conversion. ST_VEC3F with operator 2 and ST_FLOAT is found, but with
        // ST_INT it isn't, and the rules below then refuse it because a vector is in none of their
        // lists.
        static const VectorRule RULES[] = {
            {ST_QUATF, 2, ST_PT3F, ST_PT3F, 151},   {ST_QUATF, 2, ST_VEC3F, ST_VEC3F, 151},
            {ST_PT3F, 0, ST_PT3F, ST_PT3F, 152},    {ST_VEC3F, 0, ST_PT3F, ST_PT3F, 152},
            {ST_PT3F, 0, ST_VEC3F, ST_PT3F, 152},   {ST_VEC3F, 0, ST_VEC3F, ST_VEC3F, 152},
            {ST_VEC3F, 1, ST_PT3F, ST_PT3F, 153},   {ST_PT3F, 1, ST_VEC3F, ST_PT3F, 153},
            {ST_VEC3F, 1, ST_VEC3F, ST_VEC3F, 153}, {ST_PT3F, 1, ST_PT3F, ST_VEC3F, 153},
            {ST_VEC3F, 4, ST_VEC3F, ST_FLOAT, 156}, {ST_VEC3F, 4, ST_PT3F, ST_FLOAT, 156},
            {ST_PT3F, 4, ST_VEC3F, ST_FLOAT, 156},  {ST_PT3F, 4, ST_PT3F, ST_FLOAT, 156},
            {ST_VEC3F, 2, ST_FLOAT, ST_VEC3F, 154}, {ST_FLOAT, 2, ST_VEC3F, ST_VEC3F, 155},
            {ST_PT3F, 2, ST_FLOAT, ST_PT3F, 154},   {ST_FLOAT, 2, ST_PT3F, ST_PT3F, 155},
        };
        ScriptType* lt = n->child[0]->type;
        ScriptType* rt = n->child[1]->type;
        int l = codeOf(lt), r = codeOf(rt), op = n->op;
        const char* opText = binaryOpText(op);
        n->value.i = 0;
        for (const VectorRule& rule : RULES)
            if (rule.left == l && rule.op == op && rule.right == r) {
                n->type = basicType(rule.result);
                n->value.i = rule.instruction;
                return;
            }
        // Lets an operand already in error pass, so that it is not reported a second time.
        auto accept = [&](int code, bool (*ok)(int)) { return code == ST_ERROR || ok(code); };
        auto fail = [&](int which, const char* list, ScriptType* t) {
            reportNodeError(n,
                            which == 1 ? "1st arg for binary '%s' must be %s, got '%s'."
                                       : "2nd arg for binary '%s' must be %s, got '%s'.",
                            opText, list, t ? t->name.c_str() : "");
            setError(n);
        };
        // Takes the operand with the higher type code, the left one on a tie, so it depends on the
        // order of the codes: a short and a float give a float only while ST_FLOAT is above
        // ST_SHORT.
        auto larger = [&]() { return l >= r ? lt : rt; };
        switch (BinaryOp(op)) {
        case BinaryOp::ADD:
        case BinaryOp::SUB:
        case BinaryOp::MUL:
        case BinaryOp::DIV:
        case BinaryOp::MOD:
            if (!accept(l, isNumeric))
                return fail(1, "float/int/short/byte", lt);
            if (!accept(r, isNumeric))
                return fail(2, "float/int/short/byte", rt);
            n->type = larger();
            return;
        // Integers are accepted as truth values, floats are not, and the result is bool whatever
        // the operands were.
        case BinaryOp::LOGICAL_AND:
        case BinaryOp::LOGICAL_OR: {
            auto ok = [](int c) { return c == ST_BOOL || isIntLike(c); };
            if (!(l == ST_ERROR || ok(l)))
                return fail(1, "bool/int/short/byte", lt);
            if (!(r == ST_ERROR || ok(r)))
                return fail(2, "bool/int/short/byte", rt);
            n->type = basicType(ST_BOOL);
            return;
        }
        // The result is int even when both operands are shorter.
        case BinaryOp::SAR:
        case BinaryOp::SAL:
        case BinaryOp::SHR:
            if (!accept(l, isIntLike))
                return fail(1, "int/short/byte", lt);
            if (!accept(r, isIntLike))
                return fail(2, "int/short/byte", rt);
            n->type = basicType(ST_INT);
            return;
        // Bool is accepted here too. Two bools have equal codes, so the result is the left type
        // and stays bool.
        case BinaryOp::XOR:
        case BinaryOp::BIT_AND:
        case BinaryOp::BIT_OR: {
            auto ok = [](int c) { return c == ST_BOOL || isIntLike(c); };
            if (!(l == ST_ERROR || ok(l)))
                return fail(1, "int/short/byte", lt);
            if (!(r == ST_ERROR || ok(r)))
                return fail(2, "int/short/byte", rt);
            n->type = larger();
            return;
        }
        case BinaryOp::EQ:
        case BinaryOp::NE:
            // An array can be compared with another array or with null. Null is recognized by its
            // type object, not by a code.
            if ((l == ST_ARRAY && (r == ST_ARRAY || rt == nullType())) ||
                (r == ST_ARRAY && lt == nullType())) {
                n->type = basicType(ST_BOOL);
                return;
            }
            // A reference compares only with a reference. If only the right side is one, the
            // shared tests below refuse it as the second argument.
            if (l == ST_REF) {
                if (r != ST_REF) {
                    reportNodeError(n, "2nd arg for this binary '%s' must be 'ref op ref'.", opText);
                    setError(n);
                    return;
                }
                n->type = basicType(ST_BOOL);
                return;
            }
            // Equality of plain values follows the same rules as the other comparisons.
            [[fallthrough]];
        default: {
            // Mixing bool with a number has to be caught before the test below, which accepts
            // either of them alone and would let "flag == 1" through.
            if (r == ST_BOOL && l != ST_BOOL) {
                reportNodeError(n, "1st arg for this binary '%s' must be bool (unsafe mix of bool type).",
                                opText);
                setError(n);
                return;
            }
            if (l == ST_BOOL && r != ST_BOOL) {
                reportNodeError(n, "2nd arg for this binary '%s' must be bool (unsafe mix of bool type).",
                                opText);
                setError(n);
                return;
            }
            auto ok = [](int c) { return c == ST_BOOL || isNumeric(c); };
            if (!(l == ST_ERROR || ok(l)))
                return fail(1, "bool/float/int/short/byte", lt);
            if (!(r == ST_ERROR || ok(r)))
                return fail(2, "bool/float/int/short/byte", rt);
            n->type = basicType(ST_BOOL);
            return;
        }
        }
    }

    // Negation and complement keep the operand's type, so an error operand yields an error again.
    // The logical not gives bool in both cases. Operators not listed give int without a test of
    // the operand.
    void checkUnary(SyntaxNode* n) {
        ScriptType* t = n->child[0]->type;
        int c = codeOf(t);
        const char* opText = unaryOpText(n->op);
        switch (UnaryOp(n->op)) {
        case UnaryOp::NEGATE:
            if (c != ST_ERROR && !isNumeric(c)) {
                reportNodeError(n, "arg for unary '%s' must be float/int/short/byte, got '%s'.", opText,
                                t ? t->name.c_str() : "");
                return setError(n);
            }
            n->type = t;
            return;
        case UnaryOp::NOT:
            if (c != ST_ERROR && c != ST_BOOL && !isIntLike(c)) {
                reportNodeError(n, "arg for unary '%s' must be int/short/byte/bool, got '%s'.", opText,
                                t ? t->name.c_str() : "");
                return setError(n);
            }
            n->type = basicType(ST_BOOL);
            return;
        case UnaryOp::COMPLEMENT:
            if (c != ST_ERROR && !isIntLike(c)) {
                reportNodeError(n, "arg for unary '%s' must be int/short/byte, got '%s'.", opText,
                                t ? t->name.c_str() : "");
                return setError(n);
            }
            n->type = t;
            return;
        default:
            n->type = basicType(ST_INT);
            return;
        }
    }

    // Resolves x, y, z or w on a vector. True means the node is settled, possibly as an error;
    // false means the left side has no components, and typeNode then treats the node as a call.
    bool checkComponent(SyntaxNode* n) {
        ScriptType* t = n->child[0]->type;
        if (codeOf(t) == ST_ERROR) {
            setError(n);
            return true;
        }
        // References and arrays are excluded whatever their width, and a single cell value has no
        // components to name.
        int width = widthOf(t);
        if (width < 2 || codeOf(t) == ST_REF || codeOf(t) == ST_ARRAY)
            return false;
        const char* member = nameOf(n->child[1]);
        int index = -1;
        // The width limits the names: z needs at least 3 cells and w at least 4, so "z" on a type
        // of width 2 is reported as not found.
        if (std::strcmp(member, "x") == 0)
            index = 0;
        else if (std::strcmp(member, "y") == 0)
            index = 1;
        else if (std::strcmp(member, "z") == 0 && width >= 3)
            index = 2;
        else if (std::strcmp(member, "w") == 0 && width >= 4)
            index = 3;
        if (index < 0) {
            reportNodeError(n, "field '%s' not found in '%s'.", member, t->name.c_str());
            setError(n);
            return true;
        }
        // The node carries both the place of the whole vector and the cell within it: z of a local
        // at index 17 keeps the access word for 17 and has 2 as its value.
        n->type = basicType(ST_FLOAT);
        n->value.i = index;
        n->setAccess(n->child[0]->access());
        return true;
    }

    // Ties a call to its function. The position is the index in the candidate list it was resolved
    // from, so it has meaning only together with the same script and state.
    void bindFunction(SyntaxNode* n, Fnct* fnct, int position) {
        n->setBinding(fnct);
        n->setAccess(makeAccess(ACCESS_FUNCTION, unsigned(position)));
        n->type = scriptTypeOf(fnct->resultType);
        // A latent function may be called only from code that is latent itself. The binding stays
        // in place after the error, so the call still has its result type.
        if ((fnct->flags & MOD_LATENT) && !(_fnct && (_fnct->flags & MOD_LATENT)))
            reportNodeError(
                n,
                "<latent> function can be placed only inside stateCode or inside other <latent> functions.");
    }

    // False if an argument has no type or is in error. The caller then gives up without a message,
    // since choosing a function by broken arguments would only produce misleading ones.
    bool argumentsTyped(const SyntaxNode* n) {
        for (const SyntaxNode* argument = n->child[2]; argument; argument = argument->next)
            if (!argument->type || argument->type->code == ST_ERROR)
                return false;
        return true;
    }

    // Resolves a call without an object in this order: functions of the script, casts to a type,
    // builtins. With child[1] present it is a method call on child[0] and goes to checkMethodCall.
    void checkCall(SyntaxNode* n) {
        // In a plain call child[0] is just the function's name, so its type is looked at only for
        // method calls.
        if (!argumentsTyped(n) || (n->child[1] && codeOf(n->child[0]->type) == ST_ERROR))
            return setError(n);
        if (n->child[1])
            return checkMethodCall(n);
        const char* name = nameOf(n->child[0]);
        const Candidates& candidates = _candidates.of(_script, _state);
        CandidateList span = candidates.span();
        ResolutionRecord record{};
        int chosen = resolveMethodAt(record, span, candidates.positionsOf(name), n->child[2]);
        // A script function that fits the arguments hides a cast or builtin of the same name; if
        // none fits, those still get their chance.
        if (chosen >= 0)
            return bindFunction(n, candidates.fncts[std::size_t(chosen)], chosen);
        ScriptType* castType = typeByName(name);
        int builtin = findBuiltin(name);
        // A type name used like a function is a cast, but only when no builtin has that name.
        if (builtin < 0 && castType) {
            if (listLength(n->child[2]) != 1) {
                reportNodeError(n, "cast to '%s' requires single argument.", describeType(castType).c_str());
                return setError(n);
            }
            n->type = castType;
            n->setAccess(makeAccess(ACCESS_CAST, 0));
            return;
        }
        if (builtin < 0) {
            // Nothing else fits, so the full resolution is run with the node at hand. Its result
            // is not used, as the call is an error in any case.
            resolveMethod(record, &span, name, n->child[2], n, true, nullptr);
            return setError(n);
        }
        // The name is both a type and a builtin. After the message the node goes on as the builtin
        // call.
        if (castType)
            reportNodeError(n, "ambiguous: cast vs function call.");
        const BuiltinFunction& b = theBuiltinFunctions[builtin];
        // ST_LIST marks a builtin whose argument count is not fixed; the others take exactly one.
        if (b.argumentCode != ST_LIST && listLength(n->child[2]) != 1) {
            reportNodeError(n, "function '%s' takes only 1 argument.", name);
            return setError(n);
        }
        // The tag is looked up while compiling, so its text must be known now; a str variable is
        // refused even though its type would fit.
        if (std::strcmp(b.name, "TAG") == 0 && !isInterfaceOnly()) {
            const SyntaxNode* argument = n->child[2];
            if (!argument->is(NodeKind::LITERAL) || codeOf(argument->type) != ST_STR) {
                reportNodeError(n, "function 'TAG' requires str literal.");
                return setError(n);
            }
            if (!tagExists(argument->value.text)) {
                reportNodeError(argument, "TAG '%s' not found.", argument->value.text);
                return setError(n);
            }
        }
        n->setAccess(makeAccess(ACCESS_BUILTIN, unsigned(builtin)));
        n->type = basicType(b.resultCode);
    }

    // A message a When clause takes from some senders only: "." takes the actor itself, a
    // class name an actor whose script is or extends it.
    bool acceptsSender(const Feature& feature, const SyntaxNode* object) const {
        // Only the name written in the script counts as the actor itself; another variable that
        // refers to the same actor doesn't.
        bool isMe = (object->is(NodeKind::IDENTIFIER) || object->is(NodeKind::VAR)) &&
                    std::strcmp(nameOf(object), "me") == 0;
        // Class names are compared with the script being compiled, which is the one sending, and
        // not with the object's type. With only "." in the list, a call passes only when written
        // on me. An empty name matches nothing.
        for (const std::string& sender : *feature.senders)
            if ((sender == "." && isMe) || (!sender.empty() && _script->inheritsName(sender.c_str())))
                return true;
        return false;
    }

    // Text for the error message only. Numbers are shown as float because that is how they are
    // sent, so two ints read "float, float". The caller sets allNumbers for one to three arguments
    // only.
    static std::string signatureText(int count, bool allNumbers, const eTypeInfo* argumentClass) {
        if (count == 0)
            return "";
        if (allNumbers)
            return count == 1 ? "float" : count == 2 ? "float, float" : "float, float, float";
        if (argumentClass == &eString2::typeInfo)
            return "str";
        return argumentClass ? argumentClass->name() : "";
    }

    // Resolves a call on an object. For a reference, native functions come first, then messages,
    // then status queries and last the functions of the object's script. A model node accepts just
    // two fixed names.
    void checkMethodCall(SyntaxNode* n) {
        SyntaxNode* object = n->child[0];
        const char* method = nameOf(n->child[1]);
        ScriptType* o = object->type;
        // An array of anything but references keeps its array type and ends in the "not found"
        // error below.
        if (o && o->code == ST_ARRAY && o->elementType && o->elementType->code == ST_REF) {
            o = o->elementType;
            n->op = 1; // a call on every element
        }
        if (o && o->code == ST_REF) {
            // Must come before the features and the script are read from the type.
            resolveType(o);
            FeatureList* features = o->features;
            if (features) {
                // A native function is chosen by name alone and takes precedence over a message of
                // the same name.
                if (Feature* native = features->find(method, FeatureKind::NATIVE_FNCT)) {
                    n->setAccess(makeAccess(ACCESS_NATIVE, unsigned(resolveNativeMethod(*native))));
                    n->setBinding(native);
                    n->type = typeFromWord(native->type);
                    return;
                }
                const eTypeInfo* argumentClass = nullptr;
                bool formed = true;
                int count = listLength(n->child[2]);
                const SyntaxNode* first = n->child[2];
                // One to three numbers travel as a float, a pair or a triple, and bool counts as a
                // number here: (1, true) is looked up as a message with eFloatPair.
                bool allNumbers = count >= 1 && count <= 3;
                for (const SyntaxNode* a = first; a; a = a->next)
                    allNumbers = allNumbers && (codeOf(a->type) == ST_BOOL || isNumeric(codeOf(a->type)));
                // Arguments that form no single message value, such as a str with a number, skip
                // the message lookup; the script's functions are still tried.
                if (count == 0)
                    argumentClass = nullptr;
                else if (allNumbers)
                    argumentClass = count == 1   ? &eFloat::typeInfo
                                    : count == 2 ? &eFloatPair::typeInfo
                                                 : &eFloatTriple::typeInfo;
                else if (count == 1 && codeOf(first->type) == ST_REF && first->type->typeInfo)
                    argumentClass = first->type->typeInfo;
                else if (count == 1 && codeOf(first->type) == ST_STR)
                    argumentClass = &eString2::typeInfo;
                else
                    formed = false;
                if (formed) {
                    // A plain message is preferred; a status of the same name is looked up only
                    // when there is none.
                    Feature* found = features->findMessage(method, FeatureKind::MSG, argumentClass);
                    bool status = false;
                    if (!found) {
                        found = features->findMessage(method, FeatureKind::STATUS, argumentClass);
                        status = found != nullptr;
                    }
                    // Without a sender list the message can be sent by anyone.
                    if (found && found->senders && !acceptsSender(*found, object)) {
                        reportNodeError(n, "message '%s(%s)' found, but is not acceptable.", method,
                                        signatureText(count, allNumbers, argumentClass).c_str());
                        for (const std::string& sender : *found->senders)
                            std::cout << std::string(40, ' ')
                                      << (sender == "." ? std::string("note: can accept [special] me")
                                                        : "note: can accept [actorClass] " + sender)
                                      << '\n';
                        return setError(n);
                    }
                    if (found) {
                        // The access word tells only whether this is a status or a message; which
                        // one it is comes from the binding. A status answers with a bool, a
                        // message has no result.
                        n->setAccess(status ? 0x25A80000u : 0x25B00000u);
                        n->setBinding(found);
                        n->type = basicType(status ? ST_BOOL : ST_VOID);
                        return;
                    }
                }
            }
            if (o->script) {
                // The script is passed as its own state, so the lookup starts from its top level
                // and not from a state the actor may be in at run time.
                const Candidates& candidates = _candidates.of(o->script, o->script);
                CandidateList span = candidates.span();
                ResolutionRecord record{};
                int chosen = resolveMethodAt(record, span, candidates.positionsOf(method), n->child[2]);
                if (chosen >= 0)
                    return bindFunction(n, candidates.fncts[std::size_t(chosen)], chosen);
                resolveMethod(record, &span, method, n->child[2], n, true, o);
                return setError(n);
            }
            reportNodeError(n, "method '%s' not found in '%s'.", method, describeType(o).c_str());
            return setError(n);
        }
        // Model nodes are typed void, so they are recognized by the access kind that checkVariable
        // gave them.
        if (accessKind(object->access()) == ACCESS_MODEL_NODE) {
            // Cut to 16 bits because it is added to a constant whose lower 16 bits are zero. For
            // model node 3, disable gives 0x25700003 and enable 0x256F0003.
            unsigned index = accessIndex(object->access()) & 0xFFFF;
            n->type = basicType(ST_VOID);
            if (n->child[2]) {
                reportNodeError(n, "'%s.%s': arg(s) not allowed for model_node send.", nameOf(object),
                                method);
                return setError(n);
            }
            if (std::strcmp(method, "disable") == 0)
                n->setAccess(0x25700000u + index);
            else if (std::strcmp(method, "enable") == 0)
                n->setAccess(0x256F0000u + index);
            else {
                reportNodeError(n, "'%s.%s()': only `disable` or `enable` supported for model_node.",
                                nameOf(object), method);
                setError(n);
            }
            return;
        }
        reportNodeError(n, "method '%s' not found in '%s'.", method, describeType(o).c_str());
        setError(n);
    }

    CompileContext& _c;
    Script* _script;
    State* _state = nullptr;
    // Function whose body is being walked, null outside code. It receives the cells of new locals
    // and decides whether latent calls are allowed.
    Fnct* _fnct = nullptr;
    // Serves only to tell code from state level, so that a field inside a body can be refused.
    SyntaxNode* _codeNode = nullptr;
    // Used as a stack: the innermost names are at the end, and leaving a node or list cuts it back
    // to its earlier length.
    std::vector<Local> _locals;
    CandidateSets _candidates;
    FieldsByState _fieldsByState;
};

// The nearest state that stays active when `from` shifts to `target`.
State* stayingState(State* from, State* target, Script* script) {
    // The search begins outside the target, so the target itself is never the result. If A holds B
    // and C, a shift from B to C finds A, which surrounds both. The script is the last resort, as
    // the outermost state.
    for (State* x = target->getEnclosingState(script); x; x = x->getEnclosingState(script))
        if (x->isAncestorOf(from, script))
            return x;
    return script;
}

// Pairs each state of the extended tree with its copy, depth first, as copyStateTree made them.
void pairCopies(State* copy, State* source, std::vector<std::pair<State*, State*>>& pairs) {
    pairs.push_back({copy, source});
    // Pairs by position, so the copied substates must come first and in the source's order. The
    // shorter list ends the loop, which leaves out substates the copy has beyond those.
    for (int i = 0; i < source->subStateCount() && i < copy->subStateCount(); ++i)
        pairCopies(copy->subState(i), source->subState(i), pairs);
}

// The copied code of an extended state shifts within the copy: its targets are renumbered from
// the extended tree to the copied one.
void inheritShiftTargets(Script* script, State* state, State* extended, State* current) {
    // First maps the index of each source state to that of its copy, then adds the source's
    // targets under the mapped numbers.
    std::vector<std::pair<State*, State*>> pairs;
    pairCopies(state, extended, pairs);
    std::unordered_map<int, int> map;
    // A shift to the state around the extended one should lead to the state around the copy, so
    // that pair is added as well.
    if (State* outer = extended->getEnclosingState(script))
        map[outer->stateIndex()] = current->stateIndex();
    for (auto& [copy, source] : pairs)
        map[source->stateIndex()] = copy->stateIndex();
    // Starting at the copy's own count adds only the missing tail. Entry i of the source thus
    // stays entry i of the copy, which matters because a shift node refers to its target by
    // position.
    for (auto& [copy, source] : pairs)
        for (int i = copy->shiftTargetCount(); i < source->shiftTargetCount(); ++i) {
            auto mapped = map.find(source->shiftTarget(i).target);
            // A target outside the extended tree has no copy and keeps its number.
            int target = mapped != map.end() ? mapped->second : source->shiftTarget(i).target;
            // Worked out anew instead of taken from the source, since the copy may sit at a
            // different place in the nesting.
            State* stays = stayingState(copy, script->state(target), script);
            copy->addShiftTarget(target, stays->stateIndex());
        }
}

// Walks the tree with the state that contains the code and gives each resolved shift its position
// in that state's target table.
void shiftTargetPass(Script* script, SyntaxNode* list, State* current,
                     const std::unordered_map<const State*, State*>& extendedStates) {
    for (SyntaxNode* n = list; n; n = n->next) {
        // A local copy, so that the siblings of a state node still see the surrounding state.
        State* state = current;
        if (n->is(NodeKind::STATE) && n->binding()) {
            state = static_cast<State*>(n->binding());
            auto extended = extendedStates.find(state);
            // Runs before the children are walked, so the inherited targets take the first
            // positions and the state's own shifts are added after them.
            if (extended != extendedStates.end() && extended->second != script)
                inheritShiftTargets(script, state, extended->second, current);
        }
        if (n->is(NodeKind::SHIFT)) {
            n->value.i = 0;
            if (State* target = resolveStatePath(current, n->child[0], script)) {
                State* stays = stayingState(current, target, script);
                int position = -1;
                // Shifts with the same target and the same staying state share one entry: two such
                // statements in a state get the same position.
                for (int i = 0; i < current->shiftTargetCount(); ++i)
                    if (current->shiftTarget(i).target == target->stateIndex() &&
                        current->shiftTarget(i).upTo == stays->stateIndex())
                        position = i;
                if (position < 0)
                    position = current->addShiftTarget(target->stateIndex(), stays->stateIndex());
                n->value.i = position;
            }
        }
        // The children of a shift are the path to its target and not code, so they are not walked.
        for (SyntaxNode* child : n->child)
            if (child && !n->is(NodeKind::SHIFT))
                shiftTargetPass(script, child, state, extendedStates);
    }
}

} // namespace

// Finds the script type that belongs to a runtime type, the reverse of runtimeTypeOf. Null gives
// void, which is how functions without a result are treated. An existing type is preferred to
// building one, as other checks compare types by pointer.
ScriptType* scriptTypeOf(const RuntimeType* type) {
    if (!type)
        return basicType(ST_VOID);
    // The shortcut requires the shared basic object itself; another runtime type with the same
    // code has to go through the search.
    if (type->code >= 0 && type->code < ST_REF && type == basicRuntimeType(type->code))
        return basicType(type->code);
    for (int i = 0; i < typeRegistry().count(); ++i)
        if (runtimeTypeOf(typeRegistry()[i]) == type)
            return typeRegistry()[i];
    // Not in the registry: arrays are rebuilt from their element, which may recurse, and
    // references from their class and script.
    if (type->code == ST_ARRAY && type->elementType)
        return arrayTypeOf(scriptTypeOf(type->elementType), 1);
    if (type->code == ST_REF && type->typeInfo)
        return typeFor(type->typeInfo, type->script, 0);
    return basicType(type->code >= 0 && type->code < ST_REF ? type->code : ST_ERROR);
}

// Runs the steps in the order they need: an outer scope with the global names, the "me" node, the
// expression walk and then the shift targets.
void semanticCheck2(CompileContext& context, SyntaxNode* tree) {
    Script* script = context.script;
    context.pushScope(nullptr);
    if (!isInterfaceOnly()) {
        // Globals are declared in the outermost scope, before any state pushes its own. The
        // entry's value is the index in the static pool, which becomes the index in the access
        // word.
        for (int i = 0; i < theStaticPool.gadgetCount(); ++i) {
            Gadget* gadget = theStaticPool.gadget(i);
            const eTypeInfo* cls = gadget->getTypeInfo();
            context.declare(FeatureKind::GLOBAL_GADGET, typeForClass(nullptr, cls->name(), cls),
                            gadget->name(), i);
        }
        for (int i = 0; i < theStaticPool.nodeCount(); ++i) {
            const StaticPool::NodeEntry& entry = theStaticPool.nodeEntry(i);
            // An entry without a stored type is typed by its class alone, with no script.
            ScriptType* type = entry.type ? entry.type : typeFor(entry.nodeClass, nullptr, 0);
            context.declare(FeatureKind::GLOBAL_NODE, type, eString(entry.name), i);
        }
    }
    // Registers the actor itself under the path "." while the name table is still empty, ahead of
    // the nodes declared in the walk. It has to be in place before run, because
    // declareStateSymbols reads the node list and gives it the current script. A script with a
    // base gets none here.
    if (!script->baseScript() && script->nodeNameCount() == 0) {
        int slot = script->addNodeName(eString("."));
        eRef<NodeDesc> me(new NodeDesc(eString("me"), basicType(ST_ACTOR)->typeInfo, nullptr, false, slot,
                                       runtimeTypeOf(basicType(ST_ACTOR))));
        script->addNodeRef(me);
    }
    ExpressionCheck(context).run(tree);
    context.popScope();
    // The second walk is needed for shift statements and also for extended states alone, whose
    // targets must be carried over even if this script has no shift of its own.
    if (context.shiftStatements != 0 || !context.extendedStates.empty())
        shiftTargetPass(script, tree, script, context.extendedStates);
    // Errors from the whole pass are collected up to here, so one run can report several of them.
    checkCompileErrors("semantic check2");
}

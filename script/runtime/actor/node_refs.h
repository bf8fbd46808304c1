// Node references: a script's node variable (NodeDesc: its name, the node class it needs, an
// optional required script, single node or array, its slot) is resolved by NodeRefLinker
// when an actor begins, by walking the scene graph from the actor or from the scene root
// along a textual path:
//   "/..." from the scene root ("/" alone: the scene), otherwise from the actor;
//   "." the node; ".." (or "../") the parent; "..*" the nearest ancestor of the class;
//   "../rest" from the parent; "*/rest" from the node and each direct child;
//   "a/b" child segments, glob-matched ('*', '?'), case-sensitive; children whose names
//   begin with '#' are transparent;
//   a "silent:" prefix suppresses the "Node not found." reports.
// A single reference holds the first match (not counted); an array reference a counted
// TRefArray of every match, sorted by name. Failures are reports in one process-wide mode
// (0 warning box, 1 console, 2 silent) and leave the reference null. The same walk links a
// script's signals to the actors that emit them. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <ostream>

class Actor;
class Script;
class eNode;
class eScene;
struct RuntimeType;

class NodeDesc : public eRefCounter {
    E_CLASS(NodeDesc)

    NodeDesc() = default;
    NodeDesc(const eString& name, const eTypeInfo* nodeClass, Script* requiredScript, bool array, int slot,
             const RuntimeType* elementType = nullptr);
    ~NodeDesc() override;

    // Fatal: node references are not copied.
    eObject* clone(eCloner& cloner) override;

    // The node, or a counted TRefArray (with one reference for the caller) in array mode.
    eRefCounter* resolve(eScene* scene, Actor* actor, const eString& path) const;
    // "node <name>["<path>"] = <linked node's full name | <not linked>>"
    void dump(const Actor* actor, std::ostream& stream, int indent) const;

    const eString& name() const noexcept { return _name; }
    const eTypeInfo* nodeClass() const noexcept { return _nodeClass; }
    Script* requiredScript() const noexcept { return _requiredScript; }
    bool isArray() const noexcept { return _array != 0; }
    int slot() const noexcept { return _slot; }

private:
    eString _name;
    const RuntimeType* _elementType = nullptr;
    const eTypeInfo* _nodeClass = nullptr;
    eRef<Script> _requiredScript;
    std::uint8_t _array = 0;
    std::int32_t _slot = 0;
};

class NodeRefLinker : public eObject {
    E_CLASS(NodeRefLinker)

    // How link failures are reported, process-wide; "-bonrl", "-lnrl" and "-snrl" set it.
    enum Mode { MODE_WARNING_BOX = 0, MODE_CONSOLE = 1, MODE_SILENT = 2 };
    static Mode mode() noexcept;
    static void setMode(Mode mode) noexcept;

    NodeRefLinker() = default;
    NodeRefLinker(Actor* actor, const eString& name, const eTypeInfo* nodeClass);

    // A single node (not counted) or a counted TRefArray in array mode; null for an empty
    // path.
    static eRefCounter* findNodes(eScene* scene, Actor* actor, const eString& name, const eString& path,
                                  const eTypeInfo* nodeClass, Script* requiredScript, bool array,
                                  const RuntimeType* elementType);
    // Array-mode search into the caller's collection (signal linking): an empty path does
    // nothing, an empty result is reported.
    static void linkCollect(eArray<eNode*>& collection, eScene* scene, Actor* actor, const eString& context,
                            const eString& path, const eTypeInfo* nodeClass);

    // Forgets that the scene was dumped before the first report (tests).
    static void resetFirstReport() noexcept;

private:
    eNode* resolve(eScene* scene, eString path);
    eNode* step(eNode* node, const char* path);
    eNode* childSteps(eNode* node, const char* path);
    void collect(eNode* node);
    void report(const char* reason, const char* context = nullptr);
    void syntaxError(const char* reason);

    Actor* _actor = nullptr;
    eString _path;
    eString _name;
    const eTypeInfo* _nodeClass = nullptr;
    eArray<eNode*>* _collection = nullptr;
    bool _silent = false;
};

// Links signal declaration `index` of the actor's script: every actor named by the
// declaration's source mask that emits the signal gets (actor, index) in its outgoing list;
// the counter's needed number is the number of links.
struct SignalCounter;
struct SignalDecl;
void linkSignal(SignalCounter& counter, const SignalDecl& declaration, int index, Actor* actor);

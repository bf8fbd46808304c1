// theStaticPool: the one registry of the long-lived objects every script can name
// directly: up to MAX_GADGETS singleton gadgets (no references held) and MAX_NODES
// named nodes that the game keeps in variables of its own. Entries are added at
// start-up and never removed; duplicates and overflow are fatal. The pool begins,
// restarts and ends its gadgets together, in slot order. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

struct MemoryTrackerTag;
struct ScriptType;

class StaticPool {
public:
    static constexpr int MAX_GADGETS = 32;
    static constexpr int MAX_NODES = 16;

    // A named node: the variable that holds it is read at every use, so the game may
    // replace the node without telling the pool.
    struct NodeEntry {
        const char* name;
        const eTypeInfo* nodeClass;
        // For an Actor node: its script path without ".def".
        const char* script;
        void* holder;
        eRefCounter* (*read)(void* holder);
        // The compiler's type of the node; null until the pool's scripts are compiled.
        ScriptType* type;
    };

    // Constant-initialised: usable from the first step of the start-up on.
    constexpr StaticPool() noexcept = default;
    StaticPool(const StaticPool&) = delete;
    StaticPool& operator=(const StaticPool&) = delete;

    // Enters a singleton under its name; returns its slot. The same object, the same
    // name or exactly the same class twice, or a 33rd gadget, is fatal.
    int addGadget(Gadget* gadget);
    // Enters a named node kept in *holder. A name a gadget already has, or a 17th node,
    // is fatal.
    template <class Node>
    int addNode(const char* name, const eTypeInfo* nodeClass, const char* script, Node** holder) {
        return addNodeEntry(name, nodeClass, script, holder,
                            [](void* variable) -> eRefCounter* { return *static_cast<Node**>(variable); });
    }

    int gadgetCount() const noexcept { return _gadgetCount; }
    Gadget* gadget(int index) const noexcept { return _gadgets[index]; }
    int nodeCount() const noexcept { return _nodeCount; }
    const NodeEntry& nodeEntry(int index) const noexcept { return _nodes[index]; }
    // The node as its holder variable has it now.
    eRefCounter* node(int index) const { return _nodes[index].read(_nodes[index].holder); }
    void setNodeType(int index, ScriptType* type) noexcept { _nodes[index].type = type; }

    // -1 when not found.
    int indexOfGadget(const Gadget* gadget) const noexcept;
    // The gadget whose class is exactly nodeClass, not a class derived from it.
    int indexOfClass(const eTypeInfo* gadgetClass) const noexcept;
    int indexOfName(const char* name) const noexcept;

    // Begins each gadget with no owner and no state, each inside the memory scope
    // "<class name>.begin".
    void beginAll();
    void restartAll();
    void endAll();
    // Compiles the scripts of the Actor nodes as the one batch "theStaticPool" and gives every
    // node its compiler type between the batch's sweeps.
    void loadExtTypes();
    void forgetTypes() noexcept;

private:
    int addNodeEntry(const char* name, const eTypeInfo* nodeClass, const char* script, void* holder,
                     eRefCounter* (*read)(void*));

    Gadget* _gadgets[MAX_GADGETS] = {};
    static constexpr int SCOPE_NAME_SIZE = 96;
    char _beginScopeNames[MAX_GADGETS][SCOPE_NAME_SIZE] = {};
    MemoryTrackerTag* _beginScopeTags[MAX_GADGETS] = {};
    int _gadgetCount = 0;
    NodeEntry _nodes[MAX_NODES] = {};
    int _nodeCount = 0;
};

extern constinit StaticPool theStaticPool;

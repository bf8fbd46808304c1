/*
 * Keeps the pool's gadgets and nodes in two fixed-size tables, where an entry's index is its place
 * in registration order. Begin, restart and end are passed on to the gadgets in that order.
 * loadExtTypes compiles the scripts of the actor nodes as one batch, and typePoolNodes, called
 * back during the batch, gives every node its type. The callback finds its pool through
 * loadingPool, which is therefore set only around the compile and resolve calls.
 */
#include "script/runtime/actor/static_pool.h"

#include "io/path.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/script_provider_link.h"

#include <cstdio>

// Constant initialization makes the pool usable before any dynamic initializer runs, so
// registration from static objects doesn't depend on their order.
constinit StaticPool theStaticPool;

namespace {

const char* className(const eObject* object) {
    return object->getTypeInfo()->name();
}

// Compares the exact class: a node of a class derived from Actor is not an actor node here and is
// typed by its class name.
bool isActorNode(const StaticPool::NodeEntry& entry) {
    return entry.nodeClass == &Actor::typeInfo;
}

// A script "a/b" gives "a/b.def"; a null script gives just ".def".
eString scriptFileOf(const StaticPool::NodeEntry& entry) {
    return eString(entry.script ? entry.script : "") + ".def";
}

// The pool whose batch is compiling: the compiler's callback takes no argument.
StaticPool* loadingPool = nullptr;

// Runs between the sweeps of the pool's batch, when every script of it is declared.
void typePoolNodes() {
    StaticPool& pool = *loadingPool;
    for (int i = 0; i < pool.nodeCount(); ++i) {
        const StaticPool::NodeEntry& entry = pool.nodeEntry(i);
        if (isActorNode(entry)) {
            // The reference is given back at once, and a null result doesn't stop the node from
            // being typed below.
            if (Script* script = runtimeLink().obtainScript(scriptFileOf(entry).c_str()))
                script->release();
            // Types are looked up by script path without the ".def" ending and with forward
            // slashes, unlike the file names given to the compiler.
            eString name = normalizePath(entry.script ? entry.script : "", PATH_KEEP);
            name.replace('\\', '/');
            pool.setNodeType(i, scriptProviderLink().typeForClass(name.c_str(), entry.nodeClass));
        } else {
            pool.setNodeType(i, scriptProviderLink().typeForClass(entry.nodeClass->name(), entry.nodeClass));
        }
    }
}

} // namespace

// Refuses the same object, the same name and the same class, so each class has at most one gadget
// in the pool. Returns the new gadget's index, 0 for the first.
int StaticPool::addGadget(Gadget* gadget) {
    const char* name = gadget->name().c_str();
    for (int i = 0; i < _gadgetCount; ++i)
        if (_gadgets[i] == gadget)
            eErrorf("StaticPool: gadget %s [%s] already registered (object duplication).", name,
                    className(gadget));
    for (int i = 0; i < _gadgetCount; ++i)
        if (_gadgets[i]->name() == gadget->name())
            eErrorf("StaticPool: gadget %s [%s] already registered (name duplication).", name,
                    className(gadget));
    for (int i = 0; i < _gadgetCount; ++i)
        if (_gadgets[i]->getTypeInfo() == gadget->getTypeInfo())
            eErrorf("StaticPool: gadget %s [%s] already registered (type duplication).", name,
                    className(gadget));
    if (_gadgetCount == MAX_GADGETS)
        eErrorf("StaticPool: too many gadgets in pool [increase MAX_GADGETS(%i)]; gadget: %s [%s]",
                MAX_GADGETS, name, className(gadget));
    _gadgets[_gadgetCount] = gadget;
    // Built once here so that beginAll has a ready name for each gadget; a long class name is cut
    // to fit SCOPE_NAME_SIZE.
    std::snprintf(_beginScopeNames[_gadgetCount], SCOPE_NAME_SIZE, "%s.begin", className(gadget));
    return _gadgetCount++;
}

int StaticPool::addNodeEntry(const char* name, const eTypeInfo* nodeClass, const char* script, void* holder,
                             eRefCounter* (*read)(void*)) {
    if (indexOfName(name) >= 0)
        eErrorf("StaticPool: node %s [%s] already registered (name duplication).", name, nodeClass->name());
    if (_nodeCount == MAX_NODES)
        eErrorf("StaticPool: too many gadgets in pool [increase MAX_NODES(%i)]; node: %s [%s]", MAX_NODES,
                name, nodeClass->name());
    _nodes[_nodeCount] = NodeEntry{name, nodeClass, script, holder, read, nullptr};
    return _nodeCount++;
}

int StaticPool::indexOfGadget(const Gadget* gadget) const noexcept {
    for (int i = 0; i < _gadgetCount; ++i)
        if (_gadgets[i] == gadget)
            return i;
    return -1;
}

// Matches the exact class, not derived ones. As addGadget refuses a second gadget of a class, the
// first match is the only one.
int StaticPool::indexOfClass(const eTypeInfo* gadgetClass) const noexcept {
    for (int i = 0; i < _gadgetCount; ++i)
        if (_gadgets[i]->getTypeInfo() == gadgetClass)
            return i;
    return -1;
}

int StaticPool::indexOfName(const char* name) const noexcept {
    for (int i = 0; i < _gadgetCount; ++i)
        if (_gadgets[i]->name() == name)
            return i;
    return -1;
}

void StaticPool::beginAll() {
    for (int i = 0; i < _gadgetCount; ++i) {
        // The push and pop must stay paired around begin, so that each gadget's memory is tracked
        // under its own scope and tag.
        eMemoryTracker::push(_beginScopeNames[i], &_beginScopeTags[i]);
        _gadgets[i]->begin(nullptr, nullptr);
        eMemoryTracker::pop();
    }
}

void StaticPool::restartAll() {
    for (int i = 0; i < _gadgetCount; ++i)
        _gadgets[i]->restart();
}

// Runs in registration order, not in reverse, so a gadget can't count on those registered before
// it still being open.
void StaticPool::endAll() {
    for (int i = 0; i < _gadgetCount; ++i)
        _gadgets[i]->end(nullptr, nullptr);
}

void StaticPool::loadExtTypes() {
    eArray<eString> names;
    for (int i = 0; i < _nodeCount; ++i)
        if (isActorNode(_nodes[i]))
            names.push(scriptFileOf(_nodes[i]));
    // Saving the previous pool lets a load nested in another put the outer one back. The
    // destructor does this on every way out of the function, exceptions included.
    StaticPool* outer = loadingPool;
    loadingPool = this;
    struct Restore {
        StaticPool* outer;
        ~Restore() { loadingPool = outer; }
    } restore{outer};
    scriptProviderLink().compileBatch(names, typePoolNodes, "theStaticPool");
    scriptProviderLink().resolveAllTypes();
}

// Clears the types without removing the nodes; a later loadExtTypes assigns them again through
// typePoolNodes.
void StaticPool::forgetTypes() noexcept {
    for (int i = 0; i < _nodeCount; ++i)
        _nodes[i].type = nullptr;
}

// State: one state of a compiled script's hierarchical state machine: its sub-states, its When
// clauses, the gadgets that live while it is active, its node references, its property
// assignments, its shift targets, its seven code blocks, its function slot map and its
// animation clause. A Script is itself the outermost state (level 0). A state of a script
// that extends another overrides the base script's state of the same place: `baseState`
// links them (the state's base chain). The state machine operations (enter, leave, update,
// shift, message handling) and the run of code blocks are here too; an actor holds which
// state is active at each level. States are counted: an enclosing state holds its
// sub-states. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/fnct.h"

#include <cstdint>
#include <span>

class Actor;
class Script;

// Declaration modifier bits of states, scripts, fields and functions.
enum ModifierBits : std::uint16_t {
    MOD_DEFAULT = 0x001,
    MOD_TERMINAL = 0x002,
    MOD_PERSISTENT = 0x004,
    MOD_SIMULATED = 0x008,
    MOD_EDITABLE = 0x010,
    MOD_NEW = 0x020,
    MOD_OVERRIDDEN = 0x040,
    MOD_FINAL = 0x080,
    MOD_LATENT = 0x100,
    MOD_SESSION = 0x200,
};

// The most nesting levels an actor's state machine has (the Script is level 0).
constexpr int MAX_STATE_LEVELS = 12;

// Where a shift goes: the target state and the state that stays active, indices into the
// script's state table.
struct ShiftTarget {
    std::int16_t target;
    std::int16_t upTo;
};

// A gadget a state declares: its name, its class, the instance every actor shares when the
// class is sharable, and its slot in the actor's gadget table.
struct GadgetDecl {
    eString name;
    const eTypeInfo* gadgetClass = nullptr;
    eRef<Gadget> shared;
    std::int32_t slot = 0;
};
template <>
struct eRelocatable<GadgetDecl> : std::true_type {};

// The visitor of a state tree: State::traverse calls preVisit, visit, each sub-state, postVisit.
class StateAction {
public:
    virtual void preVisit(State* state);
    virtual void visit(State* state);
    virtual void postVisit(State* state);

protected:
    ~StateAction() = default;
};

class State : public eRefCounter {
    E_CLASS(State)

    static constexpr std::uint16_t NO_FUNCTION = 0x7FFF;

    State();
    explicit State(const eString& name);
    // The cloner's copy of a state (a script extending the source's): see Script.
    State(const State& source, eCloner& cloner);
    ~State() override;

    // Live State objects (Scripts included), for statistics.
    static const std::int32_t& liveCount() noexcept;

    eObject* clone(eCloner& cloner) override;

    const eString& name() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    int stateIndex() const noexcept { return _stateIndex; }
    int enclosingIndex() const noexcept { return _enclosingIndex; }
    int level() const noexcept { return _level; }
    std::uint16_t flags() const noexcept { return _flags; }
    void setFlags(std::uint16_t flags) noexcept { _flags = flags; }
    bool isDefault() const noexcept { return (_flags & MOD_DEFAULT) != 0; }
    State* baseState() const noexcept { return _baseState; }
    void setBaseState(State* base) { _baseState = base; }

    // Sub-states: appended with a reference; the sub-state's level, enclosing index and
    // function slot map follow from this state. The script must have given both their indices.
    void addSubState(State* sub);
    int subStateCount() const noexcept { return _subStates.count(); }
    State* subState(int i) const noexcept { return _subStates[i]; }
    State* findSubState(const eString& name) const;
    // The first sub-state with the default modifier, -1 when none.
    int initialSubState() const;

    // When clauses in priority order.
    void addWhen(When* when) { _whens.push(eRef<When>(when)); }
    int whenCount() const noexcept { return _whens.count(); }
    When* when(int i) const noexcept { return _whens[i]; }
    void setWhen(int i, When* when) { _whens[i] = when; }

    Fnct* codeBlock(int kind) const noexcept { return _codeBlocks[kind]; }
    void setCodeBlock(int kind, Fnct* code) { _codeBlocks[kind] = code; }

    // The function slot map: entry s is the index of the implementing Fnct in the script's
    // functions, or NO_FUNCTION. Each state has its own map by value; states with equal maps
    // (a sub-state and the state it was made from, until either changes) share one block.
    std::span<const std::uint16_t> functionSlots() const noexcept {
        return _slots ? std::span<const std::uint16_t>(_slots->items, std::size_t(_slots->count))
                      : std::span<const std::uint16_t>();
    }
    int functionSlotCount() const noexcept { return _slots ? _slots->count : 0; }
    void setFunctionSlot(int slot, int functionIndex);
    int functionSlot(int slot) const noexcept {
        return _slots && slot >= 0 && slot < _slots->count ? _slots->items[slot] : NO_FUNCTION;
    }
    // This state's map becomes a copy of the source's.
    void copyFunctionSlots(const State& source);
    // Identifies the map's contents while no map changes: states with the same key have
    // equal maps.
    const void* functionSlotsKey() const noexcept { return _slots; }
    // setFunctionSlot(slot, values[i]) on each states[i], costing what the distinct maps
    // cost rather than what the states do.
    static void setFunctionSlotOfAll(std::span<State* const> states, int slot, std::span<const int> values);

    void addGadgetDecl(const eString& name, const eTypeInfo* gadgetClass, int slot);
    int gadgetDeclCount() const noexcept { return _gadgetDecls.count(); }
    GadgetDecl& gadgetDecl(int i) noexcept { return _gadgetDecls[i]; }
    const GadgetDecl& gadgetDecl(int i) const noexcept { return _gadgetDecls[i]; }

    void addNodeRef(NodeDesc* desc) { _nodeRefs.push(eRef<NodeDesc>(desc)); }
    int nodeRefCount() const noexcept { return _nodeRefs.count(); }
    NodeDesc* nodeRef(int i) const noexcept { return _nodeRefs[i]; }

    int propertyCount() const noexcept { return _properties.count(); }
    Property* property(int i) const noexcept { return _properties[i]; }
    // Replaces a property of the same gadget index and name (same place in the list), else
    // appends; true when it appended.
    bool setProperty(Property* property);

    int addShiftTarget(int target, int upTo);
    int shiftTargetCount() const noexcept { return _shiftTargets.count(); }
    const ShiftTarget& shiftTarget(int i) const noexcept { return _shiftTargets[i]; }

    // The animation clause.
    const eString& animName() const noexcept { return _animName; }
    void setAnimClause(const eString& name, std::uint8_t flag, std::int16_t param);
    std::uint8_t animFlag() const noexcept { return _animFlag; }
    std::int16_t animParam() const noexcept { return _animParam; }
    // Written by the Anim gadget at its begin: the track index (-1: none) and the loop flag.
    std::int16_t animIndex = -1;
    std::uint8_t animLoop = 0;

    // Property lookups: the first state-level property of that name.
    Property* findProperty(const char* name) const;
    bool getBoolProperty(const char* name, bool fallback) const;
    std::int32_t getIntProperty(const char* name, std::int32_t fallback) const;
    float getFloatProperty(const char* name, float fallback) const;
    const char* getPropertyText(const char* name, const char* fallback) const;
    eString getProperty(const char* name, const eString& fallback) const;
    // The same over the script's state-level properties; a null script gives the fallback.
    static const char* getPropertyText(const Script* script, const char* name, const char* fallback);
    // A string property of the state (a pooled text), replacing one of the same name.
    void setPropertyText(const eString& name, const eString& text);
    // The first gadget-bound property of that name whose gadget in the actor's table is
    // `gadget`.
    Property* findGadgetProperty(const Actor* actor, const Gadget* gadget, const char* name) const;
    eString getGadgetProperty(const Actor* actor, const Gadget* gadget, const char* name,
                              const eString& fallback) const;
    float getGadgetFloatProperty(const Actor* actor, const Gadget* gadget, const char* name,
                                 float fallback) const;

    // Tree navigation within the script.
    State* getEnclosingState(const Script* script) const;
    // The names from the outermost state down, joined by "::".
    eString getFullName(const Script* script) const;
    // Pre-order over the tree: preVisit, visit, each sub-state, postVisit.
    void traverse(StateAction& action);
    // The state and every enclosing state are the actor's active states at their levels.
    bool isOnActiveChain(const Actor* actor) const;
    // state is reached from this one through enclosing states (a state is its own ancestor).
    bool isAncestorOf(const State* state, const Script* script) const;
    // The actor's entry at this state's level is this state or a state with it on its base
    // chain, and the level is active.
    bool isActiveAt(const Actor* actor) const;

    // The state machine (state_machine.cpp). A true result means a shift (or an abandoned
    // run) has taken over and the caller must stop its own sequence.
    bool update(Actor* actor);
    bool enter(Actor* actor);
    bool leave(Actor* actor);
    static bool enterPath(State* target, State* from, Actor* actor);
    bool leavePath(State* upTo, Actor* actor);
    static bool shift(State* shifting, const ShiftRecord& record, Actor* actor);
    // Runs the Fnct on behalf of the state (start offset 0) and applies a shift it asks for:
    // -1, -2 or -3 as the run ended, the shift result when a shift took place, -1 when the
    // target was already active.
    static int runCode(State* state, Fnct* fnct, Actor* actor, bool resume);
    // Innermost active state first, then outward; each state's When clauses in order.
    int handleMsg(eMsg* msg, Actor* actor);

    // The state's properties applied to the actor's gadgets, and their restores.
    void applyProperties(Actor* actor);
    void applyRestores(Actor* actor);

protected:
    friend class Script;

    eString _name;
    eArray<eRef<State>> _subStates;
    eArray<eRef<When>> _whens;
    eRef<State> _baseState;
    // A counted block: main thread only, as states are.
    struct SlotBlock {
        std::int32_t refs;
        std::int32_t count;
        std::int32_t capacity;
        // Scratch of setFunctionSlotOfAll.
        std::int32_t holders;
        std::int32_t value;
        std::uint16_t* items;
    };
    static SlotBlock* newSlotBlock(int count, int capacity, const std::uint16_t* from);
    static void releaseSlots(SlotBlock* block) noexcept;
    // Makes this state the block's only holder, with room for `count` entries.
    void ownSlots(int count);
    SlotBlock* _slots = nullptr;
    eRef<Fnct> _codeBlocks[BLOCK_KIND_COUNT];
    eArray<GadgetDecl> _gadgetDecls;
    eArray<eRef<NodeDesc>> _nodeRefs;
    eArray<eRef<Property>> _properties;
    eArray<ShiftTarget> _shiftTargets;
    eString _animName;
    std::uint8_t _animFlag = 0;
    std::int16_t _animParam = 0;
    std::int16_t _stateIndex = 0;
    std::int16_t _enclosingIndex = -1;
    std::uint16_t _flags = 0;
    std::uint8_t _level = 0;
};

/*
 * Keeps one state of a script: its place in the state tree, its function slot map, its gadget
 * declarations and its properties. Slot maps are reference-counted blocks shared between states
 * and copied only when one holder changes, so writes go through ownSlots or through the bulk
 * update in setFunctionSlotOfAll. Parents own their sub-states, while the way up is an index into
 * the script's state table. Properties are keyed by gadget and name, looked up with a fallback,
 * and applied to an actor in list order.
 */
#include "script/runtime/actor/state.h"

#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

E_TABLE_CLASS_RECORD(State, eRefCounter, eCreate<State>, noMsgHandler);

namespace {

std::int32_t liveStates = 0;

} // namespace

const std::int32_t& State::liveCount() noexcept {
    return liveStates;
}

void StateAction::preVisit(State*) {}
void StateAction::visit(State*) {}
void StateAction::postVisit(State*) {}

State::State() {
    ++liveStates;
}

State::State(const eString& name) : _name(name) {
    ++liveStates;
}

// Code, when clauses and the slot map are shared with the source; sub-states and properties are
// cloned, so changing them leaves the source alone. Gadget declarations and shift targets are not
// taken over.
State::State(const State& source, eCloner& cloner)
    : eRefCounter(source, cloner), _name(source._name), _baseState(const_cast<State*>(&source)),
      _slots(source._slots), _animName(source._animName), _animFlag(source._animFlag),
      _animParam(source._animParam), _stateIndex(source._stateIndex), _enclosingIndex(source._enclosingIndex),
      _flags(source._flags), _level(source._level) {
    ++liveStates;
    if (_slots)
        ++_slots->refs;
    for (const eRef<State>& sub : source._subStates)
        _subStates.push(eRef<State>(static_cast<State*>(cloner.clone(sub))));
    for (const eRef<When>& when : source._whens)
        _whens.push(when);
    for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
        _codeBlocks[kind] = source._codeBlocks[kind];
    // The source is asked because this object is still a plain State while this constructor runs.
    // A script's "xml" and "propertyStore" hold for that script alone, which findXmlScript relies
    // on.
    bool isScript = source.isKindOf(&Script::typeInfo);
    for (const eRef<Property>& property : source._properties) {
        if (isScript && property->isStateLevel() &&
            (std::strcmp(property->name(), "xml") == 0 ||
             std::strcmp(property->name(), "propertyStore") == 0))
            continue;
        _properties.push(eRef<Property>(static_cast<Property*>(cloner.clone(property))));
    }
}

State::~State() {
    --liveStates;
    releaseSlots(_slots);
}

eObject* State::clone(eCloner& cloner) {
    return new State(*this, cloner);
}

void State::addSubState(State* sub) {
    _subStates.push(eRef<State>(sub));
    // This state needs its own index already, so it must be in the script's table before it gets
    // sub-states.
    sub->_enclosingIndex = _stateIndex;
    sub->_level = std::uint8_t(_level + 1);
    // A sub-state starts with its parent's map. Sharing it until either one changes keeps a
    // script with many states and functions from holding a full copy per state.
    if (_slots)
        ++_slots->refs;
    // A map the sub-state had before is dropped, so its slots have to be set after it is added.
    releaseSlots(sub->_slots);
    sub->_slots = _slots;
}

State* State::findSubState(const eString& name) const {
    for (const eRef<State>& sub : _subStates)
        if (sub->_name == name)
            return sub;
    return nullptr;
}

int State::initialSubState() const {
    for (int i = 0; i < _subStates.count(); ++i)
        if (_subStates[i]->isDefault())
            return i;
    return -1;
}

// The block starts with one reference, which belongs to the caller. Entries from count up to
// capacity are uninitialised and must not be read.
State::SlotBlock* State::newSlotBlock(int count, int capacity, const std::uint16_t* from) {
    auto* block = new SlotBlock{1, count, capacity, 0, -1, new std::uint16_t[std::size_t(capacity)]};
    if (count > 0)
        std::memcpy(block->items, from, sizeof(std::uint16_t) * std::size_t(count));
    return block;
}

void State::releaseSlots(SlotBlock* block) noexcept {
    if (block && --block->refs == 0) {
        delete[] block->items;
        delete block;
    }
}

// Makes this state the sole holder of its block, so that a write cannot change another state's
// map. The argument is the capacity needed; the number of entries in use stays the same.
void State::ownSlots(int count) {
    SlotBlock* block = _slots;
    if (block && block->refs == 1) {
        // Grown in place: the block itself stays where it is (setFunctionSlotOfAll relies on it).
        if (block->capacity < count) {
            // Doubling saves a reallocation per added slot: a full block of 8 asked for 9 grows to
            // 16.
            int capacity = std::max(count, block->capacity * 2);
            auto* items = new std::uint16_t[std::size_t(capacity)];
            if (block->count > 0)
                std::memcpy(items, block->items, sizeof(std::uint16_t) * std::size_t(block->count));
            delete[] block->items;
            block->items = items;
            block->capacity = capacity;
        }
        return;
    }
    int have = block ? block->count : 0;
    SlotBlock* made = newSlotBlock(have, std::max({count, have, 8}), block ? block->items : nullptr);
    releaseSlots(block);
    _slots = made;
}

void State::setFunctionSlot(int slot, int functionIndex) {
    // An unchanged slot leaves the block shared. The length test makes a slot past the end count
    // as missing, so even NO_FUNCTION there extends the map.
    if (functionSlot(slot) == functionIndex && slot < functionSlotCount())
        return;
    ownSlots(slot + 1);
    SlotBlock* block = _slots;
    // Setting slot 5 in a map of 2 fills slots 2 to 5 with NO_FUNCTION before the value goes in.
    while (block->count <= slot)
        block->items[block->count++] = NO_FUNCTION;
    block->items[slot] = std::uint16_t(functionIndex);
}

void State::copyFunctionSlots(const State& source) {
    int count = source.functionSlotCount();
    // Sharing would lose slots if this map were longer: a map of 5 that takes one of 3 gets slots
    // 0 to 2 and keeps its own 3 and 4.
    if (functionSlotCount() <= count) {
        // Counted before the release, since copying a state onto itself could otherwise free the
        // block first.
        if (source._slots)
            ++source._slots->refs;
        releaseSlots(_slots);
        _slots = source._slots;
        return;
    }
    for (int slot = 0; slot < count; ++slot)
        setFunctionSlot(slot, source.functionSlot(slot));
}

// Sets one slot in many states while keeping maps shared where it can. values[i] belongs to
// states[i], and a state must be listed only once, since a repeat would count as another holder.
void State::setFunctionSlotOfAll(std::span<State* const> states, int slot, std::span<const int> values) {
    // The holders of each block among the list, and whether they all take the same value.
    constexpr std::int32_t UNSET = -1;
    constexpr std::int32_t MIXED = -2;
    for (State* state : states)
        if (SlotBlock* block = state->_slots) {
            block->holders = 0;
            block->value = UNSET;
        }
    for (std::size_t i = 0; i < states.size(); ++i)
        if (SlotBlock* block = states[i]->_slots) {
            ++block->holders;
            if (block->value == UNSET)
                block->value = values[i];
            else if (block->value != values[i])
                block->value = MIXED;
        }
    // A block whose every holder takes the same value changes in place; otherwise the holders
    // of one value move to one copy together.
    std::map<std::pair<const SlotBlock*, int>, SlotBlock*> copies;
    for (std::size_t i = 0; i < states.size(); ++i) {
        State* state = states[i];
        SlotBlock* block = state->_slots;
        int value = values[i];
        if (state->functionSlot(slot) == value && slot < state->functionSlotCount())
            continue;
        // Taken only if all references to the block come from this list with one value. Setting
        // refs to 1 makes ownSlots write in place; the count is then restored, and the remaining
        // holders find the slot already set and skip.
        if (block && block->refs > 1 && block->holders == block->refs && block->value == value) {
            block->refs = 1;
            state->setFunctionSlot(slot, value);
            state->_slots->refs = block->holders;
            continue;
        }
        if (!block || block->refs == 1) {
            state->setFunctionSlot(slot, value);
            continue;
        }
        // This state leaves the block: the fast path counts only the holders still on it.
        --block->holders;
        // With A, B, C and D on one block and new values 4, 4, 7 and 7, A makes a copy, B joins
        // it, C makes another, and D, by then the last holder, writes in place. The old block thus
        // keeps a reference, and its address stays valid as a key.
        auto copy = copies.find({block, value});
        if (copy != copies.end()) {
            ++copy->second->refs;
            releaseSlots(block);
            state->_slots = copy->second;
            continue;
        }
        state->setFunctionSlot(slot, value);
        state->_slots->holders = 0;
        state->_slots->value = MIXED;
        copies[{block, value}] = state->_slots;
    }
}

void State::addGadgetDecl(const eString& name, const eTypeInfo* gadgetClass, int slot) {
    GadgetDecl decl;
    decl.name = name;
    decl.gadgetClass = gadgetClass;
    decl.slot = slot;
    _gadgetDecls.push(decl);
}

bool State::setProperty(Property* property) {
    // Gadget index and name index together are the key. A replacement keeps its place in the list,
    // and so its turn in applyProperties.
    for (eRef<Property>& existing : _properties) {
        if (existing->gadgetIndex() == property->gadgetIndex() &&
            existing->nameIndex() == property->nameIndex()) {
            existing = property;
            return false;
        }
    }
    _properties.push(eRef<Property>(property));
    return true;
}

int State::addShiftTarget(int target, int upTo) {
    for (int i = 0; i < _shiftTargets.count(); ++i)
        if (_shiftTargets[i].target == target && _shiftTargets[i].upTo == upTo)
            return i;
    return _shiftTargets.push(ShiftTarget{std::int16_t(target), std::int16_t(upTo)});
}

void State::setAnimClause(const eString& name, std::uint8_t flag, std::int16_t param) {
    _animName = name;
    _animFlag = flag;
    _animParam = param;
}

Property* State::findProperty(const char* name) const {
    for (const eRef<Property>& property : _properties)
        if (property->isStateLevel() && std::strcmp(property->name(), name) == 0)
            return property;
    return nullptr;
}

bool State::getBoolProperty(const char* name, bool fallback) const {
    Property* property = findProperty(name);
    return property ? property->boolValue(nullptr) : fallback;
}

std::int32_t State::getIntProperty(const char* name, std::int32_t fallback) const {
    Property* property = findProperty(name);
    return property ? std::int32_t(property->value()) : fallback;
}

float State::getFloatProperty(const char* name, float fallback) const {
    Property* property = findProperty(name);
    return property ? property->floatValue(nullptr) : fallback;
}

const char* State::getPropertyText(const char* name, const char* fallback) const {
    // The value is used as a string pool index, so this is meant for properties that hold text, as
    // setPropertyText makes them.
    Property* property = findProperty(name);
    return property ? StringPool::at(int(property->value())).c_str() : fallback;
}

eString State::getProperty(const char* name, const eString& fallback) const {
    Property* property = findProperty(name);
    return property ? StringPool::at(int(property->value())) : fallback;
}

const char* State::getPropertyText(const Script* script, const char* name, const char* fallback) {
    return script ? script->getPropertyText(name, fallback) : fallback;
}

void State::setPropertyText(const eString& name, const eString& text) {
    eRef<Property> property(new Property(StringPool::add(name)));
    property->setString(StringPool::add(text));
    setProperty(property);
}

Property* State::findGadgetProperty(const Actor* actor, const Gadget* gadget, const char* name) const {
    // The property is bound to a gadget through the actor, so the same property matches a
    // different gadget object for each actor.
    for (const eRef<Property>& property : _properties)
        if (!property->isStateLevel() && property->boundGadget(actor) == gadget &&
            std::strcmp(property->name(), name) == 0)
            return property;
    return nullptr;
}

eString State::getGadgetProperty(const Actor* actor, const Gadget* gadget, const char* name,
                                 const eString& fallback) const {
    Property* property = findGadgetProperty(actor, gadget, name);
    return property ? property->textValue(actor) : fallback;
}

float State::getGadgetFloatProperty(const Actor* actor, const Gadget* gadget, const char* name,
                                    float fallback) const {
    Property* property = findGadgetProperty(actor, gadget, name);
    return property ? property->floatValue(actor) : fallback;
}

State* State::getEnclosingState(const Script* script) const {
    // An index, unlike a pointer, lets a copied state find its parent in the copied script's table
    // instead of the source's.
    return script && _enclosingIndex >= 0 ? script->state(_enclosingIndex) : nullptr;
}

eString State::getFullName(const Script* script) const {
    State* enclosing = getEnclosingState(script);
    // A state Inner inside Outer of script Door gives "Door::Outer::Inner"; with a null script
    // only the state's own name is left.
    return enclosing ? enclosing->getFullName(script) + "::" + _name : _name;
}

void State::traverse(StateAction& action) {
    action.preVisit(this);
    action.visit(this);
    // The count is read again each round, so a sub-state that the action appends here is still
    // visited.
    for (int i = 0; i < _subStates.count(); ++i)
        _subStates[i]->traverse(action);
    action.postVisit(this);
}

bool State::isAncestorOf(const State* state, const Script* script) const {
    for (; state; state = state->getEnclosingState(script))
        if (state == this)
            return true;
    return false;
}

void State::applyProperties(Actor* actor) {
    for (int i = 0; i < _properties.count(); ++i) {
        // The local reference keeps the property alive should apply lead to its being replaced in
        // the list.
        eRef<Property> property = _properties[i];
        property->apply(actor);
    }
}

void State::applyRestores(Actor* actor) {
    // Properties without a restore are passed over; the others are undone in list order, not in
    // reverse.
    for (int i = 0; i < _properties.count(); ++i)
        if (eRef<Property> restore = _properties[i]->restore())
            restore->apply(actor);
}

#include "script/runtime/actor/state.h"

#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"

#include <cstring>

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

State::State(const State& source, eCloner& cloner)
    : eRefCounter(source, cloner), _name(source._name), _baseState(const_cast<State*>(&source)),
      _functionSlots(source._functionSlots), _animName(source._animName), _animFlag(source._animFlag),
      _animParam(source._animParam), _stateIndex(source._stateIndex), _enclosingIndex(source._enclosingIndex),
      _flags(source._flags), _level(source._level) {
    ++liveStates;
    for (const eRef<State>& sub : source._subStates)
        _subStates.push(eRef<State>(static_cast<State*>(cloner.clone(sub))));
    for (const eRef<When>& when : source._whens)
        _whens.push(when);
    for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
        _codeBlocks[kind] = source._codeBlocks[kind];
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
}

eObject* State::clone(eCloner& cloner) {
    return new State(*this, cloner);
}

void State::addSubState(State* sub) {
    _subStates.push(eRef<State>(sub));
    sub->_enclosingIndex = _stateIndex;
    sub->_level = std::uint8_t(_level + 1);
    // A sub-state starts with its parent's whole table, one entry per function of the script:
    // copied as one block, as the compile of a script with many functions and states does this
    // once per state.
    int slots = _functionSlots.count();
    eArray<std::uint16_t> table(slots, slots);
    if (slots > 0)
        std::memcpy(table.items(), _functionSlots.items(), sizeof(std::uint16_t) * std::size_t(slots));
    sub->_functionSlots = std::move(table);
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

void State::setFunctionSlot(int slot, int functionIndex) {
    while (_functionSlots.count() <= slot)
        _functionSlots.push(NO_FUNCTION);
    _functionSlots[slot] = std::uint16_t(functionIndex);
}

void State::addGadgetDecl(const eString& name, const eTypeInfo* gadgetClass, int slot) {
    GadgetDecl decl;
    decl.name = name;
    decl.gadgetClass = gadgetClass;
    decl.slot = slot;
    _gadgetDecls.push(decl);
}

bool State::setProperty(Property* property) {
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
    return script && _enclosingIndex >= 0 ? script->state(_enclosingIndex) : nullptr;
}

eString State::getFullName(const Script* script) const {
    State* enclosing = getEnclosingState(script);
    return enclosing ? enclosing->getFullName(script) + "::" + _name : _name;
}

void State::traverse(StateAction& action) {
    action.preVisit(this);
    action.visit(this);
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
        eRef<Property> property = _properties[i];
        property->apply(actor);
    }
}

void State::applyRestores(Actor* actor) {
    for (int i = 0; i < _properties.count(); ++i)
        if (eRef<Property> restore = _properties[i]->restore())
            restore->apply(actor);
}

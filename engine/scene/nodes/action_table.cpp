/*
 * Turns a trigger into messages sent from its sender to stored targets. triggerAll passes sender
 * and invoker to each action, trigger hands the action to the current scene's event system, and
 * execute resolves the target and sends. Observer and hero targets are looked up through the
 * installed link at that last moment, not when the action is triggered. The target kind is not
 * archived; reading rebuilds it from the target and its name.
 */
#include "engine/scene/nodes/action_table.h"

#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"

#include <cstdint>
#include <cstdio>

E_TABLE_CLASS_RECORD(eActionTable, eRefCounter, eCreate<eActionTable>, nullptr);

namespace {

eActionLink theNullActionLink;
eActionLink* theInstalledActionLink = nullptr;

eAction::TargetKind kindOfName(const eString& name) {
    if (name == "$observer")
        return eAction::TARGET_OBSERVER;
    if (name == "$hero")
        return eAction::TARGET_HERO;
    return eAction::TARGET_OBJECT;
}

template <class T>
T* mapped(T* object, eCloner& cloner) {
    if (!object)
        return nullptr;
    // An object that the cloner has already cloned is replaced by its clone; one without a clone
    // stays shared with the source.
    eObject* clone = cloner.findClone(object);
    return clone ? static_cast<T*>(clone) : object;
}

void logSend(const eString& message, eObject* target, eRefCounter* parameter) {
    char description[160];
    if (target->isKindOf(&eNode::typeInfo))
        std::snprintf(description, sizeof description, "%s", static_cast<eNode*>(target)->getName().c_str());
    else
        std::snprintf(description, sizeof description, "0x%08X / class %s",
                      unsigned(std::uintptr_t(target) & 0xFFFFFFFFu), target->getTypeInfo()->name());
    std::printf("EventSys: sending '%s' to %s", message.c_str(), description);
    if (parameter)
        std::printf(" (param: %s)", parameter->getTypeInfo()->name());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

eAction::eAction(eRefCounter* target, const eString& message, eRefCounter* parameter, float delay, bool once)
    : _target(target), _message(message), _parameter(parameter), _delay(delay), _once(once ? 1 : 0) {}

// The plain copy takes over delay, switches and name, and only the two references are then
// redirected, so a spent once-only action stays spent in the clone.
eAction::eAction(const eAction& source, eCloner& cloner) : eAction(source) {
    _target = mapped(source._target.get(), cloner);
    _parameter = mapped(source._parameter.get(), cloner);
}

void eAction::setTarget(eRefCounter* target) {
    _target = target;
    _targetKind = TARGET_OBJECT;
}

void eAction::setTargetName(const eString& name) {
    _target = nullptr;
    _targetName = name;
    _targetKind = kindOfName(name);
}

void eAction::trigger(eObject* sender, eObject* invoker) {
    if (!_enabled)
        return;
    // Without a current scene there is no event system to wait in, so the action runs at once and
    // its delay is ignored.
    if (eScene* scene = eScene::current())
        scene->eventSys().post(this, sender, invoker, _delay);
    else
        execute(sender, invoker);
    // execute does not test _enabled, so switching off here stops later triggers but not the run
    // just posted.
    if (_once)
        _enabled = 0;
}

int eAction::execute(eObject* sender, eObject* invoker) {
    eObject* target = _target.get();
    if (_targetKind != TARGET_HERO && invoker && actionLink().isRemotePlayerActor(invoker))
        return 0;
    if (_targetKind != TARGET_OBJECT)
        target = actionLink().playerTarget(invoker, _targetKind == TARGET_HERO);
    // Nothing to deliver to: sending to null would reach no handler.
    if (!target || !sender)
        return 0;
    if (isEventLogOn())
        logSend(_message, target, _parameter);
    if (_parameter) {
        eRefMsg msg(_message, _parameter);
        return sender->send(target, &msg);
    }
    eMsg msg(_message);
    return sender->send(target, &msg);
}

void eAction::serialize(Archive& archive) {
    // The name is in the stream only when the target is null and the version is above 103, so the
    // reading and writing branches must keep the same conditions. A null target read at version
    // 103 takes no string and becomes "$observer".
    archive.serializeRef(_target);
    if (archive.isReading()) {
        if (_target)
            _targetName = eString();
        else if (archive.version() > 103)
            archive.serializeString(_targetName);
        else
            _targetName = eString("$observer");
    } else if (!_target && archive.version() > 103) {
        archive.serializeString(_targetName);
    }
    archive.serializeString(_message);
    archive.serializeRef(_parameter);
    archive.serialize(_delay);
    archive.serialize(_once);
    archive.serialize(_enabled);
    if (archive.isReading())
        _targetKind = _target ? TARGET_OBJECT : kindOfName(_targetName);
}

eActionTable::eActionTable(const eActionTable& source, eCloner& cloner) : eRefCounter(source, cloner) {
    copyFrom(source, cloner);
}

void eActionTable::copyFrom(const eActionTable& source, eCloner& cloner) {
    _actions.clear();
    _actions.reserve(source._actions.size());
    for (const eAction& action : source._actions)
        _actions.emplace_back(action, cloner);
}

void eActionTable::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    serializeList(archive);
}

void eActionTable::serializeList(Archive& archive) {
    std::int32_t count = std::int32_t(_actions.size());
    // At least a target tag, two strings, a parameter tag, the delay and two bytes.
    archive.serializeCount(count, 18);
    if (archive.isReading()) {
        // Clearing first makes resize build default actions, so nothing of the old list survives
        // into the ones read.
        _actions.clear();
        _actions.resize(std::size_t(count));
    }
    for (eAction& action : _actions)
        action.serialize(archive);
}

void eActionTable::triggerAll(eObject* sender, eObject* invoker) {
    // An action may post itself to the event system, which keeps its address: the table must not
    // grow while it runs.
    for (eAction& action : _actions)
        action.trigger(sender, invoker);
}

void eActionTable::rearm() {
    // This also enables actions that were switched off through setEnabled or read as disabled, not
    // only spent once-only ones.
    for (eAction& action : _actions)
        action.setEnabled(true);
}

eActionLink::~eActionLink() = default;

bool eActionLink::isRemotePlayerActor(eObject*) {
    return false;
}

eRefCounter* eActionLink::playerTarget(eObject*, bool) {
    return nullptr;
}

eActionLink& actionLink() {
    return theInstalledActionLink ? *theInstalledActionLink : theNullActionLink;
}

void setActionLink(eActionLink* link) {
    // The link must stay alive until another one or null is set, since actions run later still
    // call it.
    theInstalledActionLink = link;
}

// Stored reactions of level triggers. An eAction names its target (an object, or "$observer" /
// "$hero", looked up from the invoker when it runs), a message, an optional parameter, a delay in
// frames and a once-only switch; triggering posts it to the current scene's event system. An
// eActionTable is the archived list of actions a trigger runs together. Main thread only.
#pragma once

#include "engine/world/event_sys.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eAction : public eExecable {
public:
    enum TargetKind : std::uint8_t { TARGET_OBJECT = 0, TARGET_OBSERVER = 1, TARGET_HERO = 2 };

    eAction() = default;
    eAction(eRefCounter* target, const eString& message, eRefCounter* parameter, float delay, bool once);
    eAction(const eAction& source, eCloner& cloner);
    eAction(const eAction&) = default;
    eAction& operator=(const eAction&) = default;
    virtual ~eAction() = default;

    // Stores the object and makes it the target (kind 0).
    void setTarget(eRefCounter* target);
    // Drops the target object, keeps the name and derives the kind from it.
    void setTargetName(const eString& name);
    // When enabled, posts itself with its delay; a once-only action then disables itself.
    void trigger(eObject* sender, eObject* invoker);
    int execute(eObject* sender, eObject* invoker) override;
    // The archive form of one action inside a table.
    void serialize(Archive& archive);

    eRefCounter* target() const noexcept { return _target; }
    const eString& targetName() const noexcept { return _targetName; }
    TargetKind targetKind() const noexcept { return _targetKind; }
    const eString& message() const noexcept { return _message; }
    eRefCounter* parameter() const noexcept { return _parameter; }
    void setParameter(eRefCounter* parameter) { _parameter = parameter; }
    float delay() const noexcept { return _delay; }
    bool isOnce() const noexcept { return _once != 0; }
    bool isEnabled() const noexcept { return _enabled != 0; }
    void setEnabled(bool on) noexcept { _enabled = on ? 1 : 0; }

private:
    eRef<eRefCounter> _target;
    eString _message;
    eRef<eRefCounter> _parameter;
    float _delay = 0.0f;
    std::uint8_t _once = 0;
    std::uint8_t _enabled = 1;
    TargetKind _targetKind = TARGET_OBJECT;
    eString _targetName;
};

class eActionTable : public eRefCounter {
    E_CLASS(eActionTable)

    eActionTable() = default;
    eActionTable(const eActionTable& source, eCloner& cloner);

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eActionTable(*this, cloner); }

    void triggerAll(eObject* sender, eObject* invoker);
    void add(const eAction& action) { _actions.push_back(action); }
    // Enables every action again.
    virtual void rearm();
    // Releases every action.
    void clear() { _actions.clear(); }
    // The table's form inside an archive, without the eRefCounter part (zones keep tables by value).
    void serializeList(Archive& archive);
    // The actions of source, their targets and parameters mapped through the cloner.
    void copyFrom(const eActionTable& source, eCloner& cloner);

    int count() const noexcept { return int(_actions.size()); }
    eAction& action(int index) { return _actions[std::size_t(index)]; }
    const eAction& action(int index) const { return _actions[std::size_t(index)]; }

private:
    std::vector<eAction> _actions;
};

// What an action needs of the game, which installs its link at start-up (setActionLink); until one
// is installed, no invoker is a remote player's actor and no player has an observer or a hero.
class eActionLink {
public:
    virtual ~eActionLink();

    // Whether an invoker is a remote player's actor (its triggers reach only "$hero"); false here.
    virtual bool isRemotePlayerActor(eObject* invoker);
    // The observer or hero of the invoker's player (player 0's when the invoker is no player); null
    // here.
    virtual eRefCounter* playerTarget(eObject* invoker, bool hero);
};

// The installed link, or the one that answers false and null.
eActionLink& actionLink();
// Not owned; null goes back to the link that answers false and null.
void setActionLink(eActionLink* link);

// Gadget: the base of every native component a script declares in a state, and of the
// long-lived singleton services kept in the static pool. A gadget is counted, has a name
// that scripts find it by, and serves one owner actor between begin and end (no
// reference held; null for singletons). Its script interface is declared by its class
// handler on "enum". Gadgets are never deep-copied: clone answers null.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdarg>
#include <cstdint>

class Actor;
class State;
class eAnimate;
struct ShiftRecord;

class Gadget : public eRefCounter {
    E_CLASS(Gadget)

    Gadget();
    // Shares the source's name; the copy has no owner.
    Gadget(const Gadget& source, eCloner& cloner);
    Gadget(const Gadget&) = delete;
    Gadget& operator=(const Gadget&) = delete;
    ~Gadget() override;

    // Live gadgets: every constructor adds one, the destructor takes one away.
    static const std::int32_t& liveCount() noexcept;

    eObject* clone(eCloner& cloner) override;

    // Stores the owner (null for the static pool's singletons); returns it.
    virtual Actor* begin(Actor* owner, State* state);
    // Clears the owner.
    virtual void end(Actor* owner, State* state);
    // Answers a script status query; a name no class on the chain answers is fatal.
    virtual bool status(const eString& name, eObject* argument);
    virtual void onStateEnter(State* entered);
    virtual void setShiftParams(State* state, const ShiftRecord& shift);
    virtual void onStateLeave(State* left);
    // Once per update while the gadget's state is active, with the owner's animation part.
    virtual void update(eAnimate* animation);
    virtual void restart();
    virtual void restartSession();
    virtual bool queryFalse();
    // True when the gadget is updated even on an actor's partial update.
    virtual bool wantsScriptUpdate();
    virtual bool onConfigApplied();
    // Replays a recorded native call (code, boxed value); -1 when not handled.
    virtual int replicatedCall(int code, eRefCounter* value);
    // Reports with the context of the gadget: the message, a blank line, the owner's
    // actor and script when there is an owner, and "gadget: <class> <name>".
    [[noreturn]] virtual void errorf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual void continuableErrorf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual void infof(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual void warningf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual eString formatContext(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));

    // The gadget of gadgetClass (or a class derived from it) serving the owner: the start
    // state's declarations, then the same state in the scripts the owner's script extends,
    // then the enclosing state, up to the script. Null when none; a match that was never
    // begun is fatal.
    Gadget* findGadget(State* start, const eTypeInfo* gadgetClass) const;

    Actor* owner() const noexcept { return _owner; }
    const eString& name() const noexcept { return _name; }
    // Shares the text block.
    void setName(const eString& name) { _name = name; }

private:
    Actor* _owner = nullptr;
    eString _name;
};

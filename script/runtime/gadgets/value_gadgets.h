// Small built-in gadgets: Timer (seconds since its state was entered), Rnd (random tests and
// a chosen random number), Key (developer key presses as statuses named by their character)
// and eBackSender (remembers who last sent the actor a message, and can reply). Key and Rnd
// are shared by every actor of a script (their clone answers themselves). registerRuntimeModule
// enters the built-in "key" and "rnd" gadgets in the static pool, once.
#pragma once

#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class Timer : public Gadget {
    E_CLASS(Timer)

    Timer();
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;

    static int meta(eObject* object, eMsg* msg);

    // Seconds.
    float value = 0.0f;
};

class Rnd : public Gadget {
    E_CLASS(Rnd)

    Rnd();
    eObject* clone(eCloner&) override { return this; }
    bool status(const eString& name, eObject* argument) override;
    // A new number in 0..x-1 that differs from the previous one (0 when x is 1 or less).
    void chooseNumber(float x);
    std::int32_t chosenNumber() const noexcept { return _chosen; }

    static int meta(eObject* object, eMsg* msg);

private:
    std::int32_t _chosen = 0;
};

class Key : public Gadget {
    E_CLASS(Key)

    Key();
    eObject* clone(eCloner&) override { return this; }
    bool status(const eString& name, eObject* argument) override;

    static int meta(eObject* object, eMsg* msg);
};

class eBackSender : public Gadget {
    E_CLASS(eBackSender)

    eBackSender() = default;
    bool isReplicated() const override { return false; }
    Actor* begin(Actor* owner, State* state) override;
    void restart() override;

    bool reply(eString messageName);
    void lock() { _locked = true; }
    void unlock() { _locked = false; }
    float getLastSenderZ();
    eRefCounter* getMsgSender();

    static int meta(eObject* object, eMsg* msg);

private:
    static int hearEverything(eObject* gadget, eMsg* msg);

    // Held while remembered, so a reply never reaches a destroyed object.
    eRef<eRefCounter> _sender;
    bool _locked = false;
};

// Enters "key" and "rnd" in the static pool on the first call; later calls do nothing.
void registerRuntimeModule();

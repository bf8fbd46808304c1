// The float variables scripts declare as gadgets: Float (arithmetic messages, comparison
// statuses, the function get), SessionFloat (keeps its value across actor restarts),
// CommitableFloat (commits its value to the game state and takes it back at restart; at
// most 32 live) and ePersistentFloatRef (mirrors persistent float ID of the game state).
// Their messages and statuses take an eFloat or another Float gadget. None is replicated.
#pragma once

#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/runtime_link.h"

class eMsg;

// The number a message or status argument carries: an eFloat, or another Float's value.
// False when the argument is neither.
bool numberArgument(eObject* argument, float& value);
// The object an eRefMsg carries; null for other messages.
eRefCounter* messageObject(eMsg* msg);

class Float : public Gadget {
    E_CLASS(Float)

    Float() = default;

    bool isReplicated() const override { return false; }
    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;
    // The current value.
    virtual float get();

    static int meta(eObject* object, eMsg* msg);

    float value = 0.0f;
};

class SessionFloat : public Float {
    E_CLASS(SessionFloat)

    SessionFloat() = default;
    void restart() override {}
};

class CommitableFloat : public Float, public eRuntimeCallback {
    E_CLASS(CommitableFloat)

    static constexpr int MAX_LIVE = 32;

    CommitableFloat() = default;
    ~CommitableFloat() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    // The commit: the value becomes the game state's committed float of the slot.
    void call() override;

    int slot() const noexcept { return _slot; }

private:
    int _slot = -1;
};

class ePersistentFloatRef : public Float {
    E_CLASS(ePersistentFloatRef)

    static constexpr int MAX_ID = 256;

    ePersistentFloatRef() = default;
    bool status(const eString& name, eObject* argument) override;
    float get() override;

    static int meta(eObject* object, eMsg* msg);

    // The script property "ID".
    std::int32_t id = 0;

private:
    void checkId();
};

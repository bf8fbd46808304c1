/*
 * Implements small gadgets that give scripts the time spent in a state, random choices, debug key
 * queries and replies to the last sender heard. Script conditions arrive through status, messages
 * through the meta functions; names they do not know go on to Gadget. The "enum" message makes a
 * meta function declare what its class offers. The sender gadget works by listening to its owner:
 * hearing a message stores the sender, and reply later uses it. Two of the gadgets are shared
 * instances that registerRuntimeModule puts into the static pool.
 */
#include "script/runtime/gadgets/value_gadgets.h"

#include "engine/scene/core/transform.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/static_pool.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(Timer, Gadget, eCreate<Timer>, Timer::meta);
E_TABLE_CLASS_RECORD(Rnd, Gadget, eCreate<Rnd>, Rnd::meta);
E_TABLE_CLASS_RECORD(Key, Gadget, eCreate<Key>, Key::meta);
E_TABLE_CLASS_RECORD(eBackSender, Gadget, eCreate<eBackSender>, eBackSender::meta);

Timer::Timer() {
    setName(eString("timer"));
}

bool Timer::status(const eString& name, eObject* argument) {
    float limit = 0.0f;
    // Reaching the limit exactly counts as elapsed: with a limit of 2 the status holds from value
    // 2 on.
    if (name == "elapsed" && numberArgument(argument, limit))
        return limit <= value;
    return Gadget::status(name, argument);
}

// Starting from zero on each entry makes the value the time spent in the current state, unless a
// "set" message changes it.
void Timer::onStateEnter(State*) {
    value = 0.0f;
}

// Adds up frame steps and converts them to seconds. The absolute value makes time grow even when
// the animation plays backwards: a step of -2 counts as 2 frames. Without an animation the timer
// stands still.
void Timer::update(eAnimate* animation) {
    if (animation)
        value += std::fabs(animation->frameStep()) / eAnimate::FRAMES_PER_SECOND;
}

int Timer::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        // Declared once per argument type, matching the two kinds of number that numberArgument
        // accepts.
        visitor->enumStatus("elapsed", &eFloat::typeInfo);
        visitor->enumStatus("elapsed", &Float::typeInfo);
        visitor->enumMessage("set", &eFloat::typeInfo);
        visitor->enumMessage("print", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    // Checked only after "enum", so declaring the interface needs no object.
    if (object && object->isKindOf(&Timer::typeInfo)) {
        auto* timer = static_cast<Timer*>(object);
        float value = 0.0f;
        if (name == "set" && numberArgument(messageObject(msg), value)) {
            timer->value = value;
            return 1;
        }
        if (name == "print") {
            std::cout << "Timer::value: " << timer->value << std::endl;
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Rnd::Rnd() {
    setName(eString("rnd"));
}

bool Rnd::status(const eString& name, eObject* argument) {
    float x = 0.0f;
    // True about once in x times: with x = 4, draws up to 0.25 pass. For x of 1 or less, draws
    // from 0 to 1 all pass. Each query draws again, so two in a row may differ.
    if (name == "random" && numberArgument(argument, x))
        return randFloat() * x <= 1.0f;
    // The argument is truncated before the comparison, so 3.9 matches a chosen 3.
    if (name == "isChoosenNumber" && numberArgument(argument, x))
        return std::int32_t(x) == _chosen;
    return Gadget::status(name, argument);
}

// Picks a whole number from 0 up to but not including x, different from the one chosen before. The
// result stays in _chosen until the next call, so isChoosenNumber gives stable answers, unlike
// random.
void Rnd::chooseNumber(float x) {
    // With one possible number no different one exists: the answer is 0, not an endless draw.
    if (!(x > 1.0f)) {
        // The negated comparison above sends a NaN here as well, which keeps it out of the
        // conversion to an integer.
        _chosen = 0;
        return;
    }
    std::int32_t previous = _chosen;
    std::int32_t candidate = previous;
    // Makes at least 20 draws, then goes on until the candidate differs from the previous choice.
    // Starting the candidate at the previous value is harmless, as the first draws replace it.
    for (int drawn = 0; drawn < 20 || candidate == previous; ++drawn) {
        // Advances the shared random seed, so other users of that seed see their sequence move on
        // too.
        randomSeed = randomSeed * 214013u + 2531011u;
        // Dividing by 2^32 gives a fraction below 1: for x = 5, a fraction of 0.5 gives 2.5,
        // truncated to 2.
        double u = double(randomSeed) / 4294967296.0;
        candidate = std::int32_t(double(x) * u);
    }
    _chosen = candidate;
}

int Rnd::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStatus("random", &eFloat::typeInfo);
        visitor->enumStatus("isChoosenNumber", &eFloat::typeInfo);
        visitor->enumMessage("chooseNumber", &eFloat::typeInfo);
        visitor->enumMessage("printChosenNumber", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (object && object->isKindOf(&Rnd::typeInfo)) {
        auto* rnd = static_cast<Rnd*>(object);
        float x = 0.0f;
        if (name == "chooseNumber" && numberArgument(messageObject(msg), x)) {
            rnd->chooseNumber(x);
            return 1;
        }
        if (name == "printChosenNumber") {
            std::cout << "Rnd::_choosenNumber : " << rnd->_chosen << std::endl;
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Key::Key() {
    setName(eString("key"));
}

// A status name of one character is the key itself. Longer or empty names are ordinary gadget
// statuses.
bool Key::status(const eString& name, eObject* argument) {
    if (name.length() != 1)
        return Gadget::status(name, argument);
    // Going through unsigned char keeps characters above 127 from becoming negative key codes.
    int key = static_cast<unsigned char>(name[0]);
    if (!runtimeLink().isDebugKeyToggled(key))
        return false;
    // A true answer uses up the key press by resetting its count, so asking is not free of side
    // effects: two conditions on the same key compete for it.
    runtimeLink().setDebugKeyCount(key, 0);
    return true;
}

int Key::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        // Static, so the declared names stay valid after the call. The second byte of each entry
        // is never written and stays zero, which ends the one-character string.
        static char names[96][2];
        auto* visitor = static_cast<eEnumMsg*>(msg);
        for (int c = 32; c < 128; ++c) {
            names[c - 32][0] = char(c);
            visitor->enumStatus(names[c - 32], nullptr);
        }
        return -1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eBackSender::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner)
        owner->addListener(this, hearEverything, nullptr, nullptr);
    return result;
}

// Drops the remembered sender and any lock, so a restarted actor does not reply to someone from
// its previous run.
void eBackSender::restart() {
    _sender = nullptr;
    _locked = false;
}

int eBackSender::hearEverything(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eBackSender*>(gadget);
    // While locked, the remembered sender stays even as further messages arrive. Otherwise the
    // newest message wins, and one without a suitable sender clears it.
    if (!self->_locked) {
        eObject* sender = msg->sender();
        self->_sender =
            sender && sender->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(sender) : nullptr;
    }
    // Reports the message as not handled: this gadget only listens in.
    return -1;
}

// Sends the named message to the remembered sender and tells whether it was handled. The lock is
// released first, even when there is nobody to reply to.
bool eBackSender::reply(eString messageName) {
    _locked = false;
    if (!_sender) {
        warningf("msgSender is null");
        return false;
    }
    // A reference of its own keeps the target alive during the send, in which hearEverything may
    // replace _sender.
    eRef<eRefCounter> target = _sender;
    // The owner is the preferred sender, so the receiver sees the actor and not this helper
    // gadget.
    eObject* from = owner() ? static_cast<eObject*>(owner()) : this;
    return from->sendMsg(target, messageName.c_str()) >= 0;
}

float eBackSender::getLastSenderZ() {
    // Only transforms have a position; for other senders, or none, the answer is 0, which looks
    // the same as a real height of 0.
    if (_sender && _sender->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(_sender.get())->getWorldSRP().position.z;
    return 0.0f;
}

eRefCounter* eBackSender::getMsgSender() {
    return _sender;
}

int eBackSender::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFunction("reply", nativeMethod(&eBackSender::reply), &eBackSender::typeInfo,
                              nativeAdapter<decltype(&eBackSender::reply)>, ST_BOOL, {ST_STR});
        visitor->enumFunction("lock", nativeMethod(&eBackSender::lock), &eBackSender::typeInfo,
                              nativeAdapter<decltype(&eBackSender::lock)>, ST_VOID, {});
        visitor->enumFunction("unlock", nativeMethod(&eBackSender::unlock), &eBackSender::typeInfo,
                              nativeAdapter<decltype(&eBackSender::unlock)>, ST_VOID, {});
        visitor->enumFunction("getLastSenderZ", nativeMethod(&eBackSender::getLastSenderZ),
                              &eBackSender::typeInfo, nativeAdapter<decltype(&eBackSender::getLastSenderZ)>,
                              ST_FLOAT, {});
        visitor->enumFunction("getMsgSender", nativeMethod(&eBackSender::getMsgSender),
                              &eBackSender::typeInfo, nativeAdapter<decltype(&eBackSender::getMsgSender)>,
                              ST_OBJECT, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// Further calls do nothing, so the pool receives each gadget once. The static references keep both
// gadgets alive for the rest of the run.
void registerRuntimeModule() {
    static bool firstCall = true;
    if (!firstCall)
        return;
    firstCall = false;
    static eRef<Key> key(new Key);
    static eRef<Rnd> rnd(new Rnd);
    theStaticPool.addGadget(key);
    theStaticPool.addGadget(rnd);
}

/*
 * Implements number gadgets that scripts change by message and compare by status. Float keeps its
 * number in a plain field, and its meta function does the arithmetic for the derived classes too.
 * CommitableFloat adds a checkpoint: it claims a slot in a shared table at begin, call() saves the
 * number under that slot, restart() brings it back, and end() clears and frees the slot.
 * ePersistentFloatRef treats the field as a working copy of a number held by the runtime link,
 * loading it before a message and storing it after one that was answered. Command line options can
 * preset those persistent values.
 */
#include "script/runtime/gadgets/float_gadgets.h"

#include "engine/scene/core/scene.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <cstdio>
#include <iostream>

namespace {

// The index in this table is also the key of the committed value in the runtime link, so two live
// gadgets must not share an entry.
CommitableFloat* liveCommitables[CommitableFloat::MAX_LIVE] = {};

// Seconds of the current sub-step.
float sceneStepSeconds() {
    // The animation step is counted in frames, hence the division. Without a current scene the
    // step is 0, and "incT" and "decT" change nothing.
    eScene* scene = eScene::current();
    return scene ? scene->animation()->frameStep() / eAnimate::FRAMES_PER_SECOND : 0.0f;
}

// "-setpf<id>=<value>" and "-setpb<id>".
int setPersistent(const eString& option, bool isFloat) {
    int id = 0;
    float value = 1.0f;
    // Both prefixes are six characters long, so parsing starts right after them: "-setpf3=0.5"
    // yields id 3 and value 0.5, two parsed items. The %i conversion also takes hexadecimal and
    // octal, so 0x10 means id 16.
    int parsed = isFloat ? std::sscanf(option.c_str() + 6, "%i=%f", &id, &value)
                         : std::sscanf(option.c_str() + 6, "%i", &id);
    if (parsed != (isFloat ? 2 : 1))
        eErrorf("unable to parse %s", option.c_str());
    // The range is half open: MAX_ID itself is rejected.
    if (id < 0 || id >= ePersistentFloatRef::MAX_ID)
        eErrorf("%s: ID <%i> out of range. Valid range is [0..%i>", option.c_str(), id,
                ePersistentFloatRef::MAX_ID);
    if (isFloat) {
        runtimeLink().setPersistentFloat(id, value);
        std::cout << "setpf #" << id << " = " << value << std::endl;
    } else {
        runtimeLink().setPersistentBool(id, true);
        std::cout << "setpb #" << id << " = 1" << std::endl;
    }
    return 1;
}

int floatSetPersistentOption(const eString& option) {
    struct Switches {
        const eString& option;
    };
    // Matching is by prefix because the id follows the switch name directly. The handlers capture
    // nothing, so the option text reaches them through Switches. An option matching neither entry
    // gives -1.
    static constexpr eSwitch<Switches, int> SWITCHES[] = {
        {"-setpf", eSwitchMatch::BEGINS,
         [](Switches& switches, const char*, const char*) { return setPersistent(switches.option, true); }},
        {"-setpb", eSwitchMatch::BEGINS,
         [](Switches& switches, const char*, const char*) { return setPersistent(switches.option, false); }},
    };
    Switches switches{option};
    return dispatchSwitch(SWITCHES, switches, option.c_str(), eSwitchCase::EXACT, -1);
}

} // namespace

E_TABLE_CLASS_RECORD(Float, Gadget, eCreate<Float>, Float::meta);

// Accepts a boxed eFloat or a Float gadget, so scripts can pass constants and other gadgets alike.
// On false the output is left untouched.
bool numberArgument(eObject* argument, float& value) {
    if (!argument)
        return false;
    if (argument->isKindOf(&eFloat::typeInfo)) {
        value = static_cast<eFloat*>(argument)->getValue();
        return true;
    }
    if (argument->isKindOf(&Float::typeInfo)) {
        value = static_cast<Float*>(argument)->get();
        return true;
    }
    return false;
}

// Null for a message that carries no object, which numberArgument in turn reports as no number.
eRefCounter* messageObject(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}
E_TABLE_CLASS_RECORD(SessionFloat, Float, eCreate<SessionFloat>, Float::meta);
E_TABLE_CLASS_RECORD(CommitableFloat, Float, eCreate<CommitableFloat>, Float::meta);
E_TABLE_CLASS_RECORD(ePersistentFloatRef, Float, eCreate<ePersistentFloatRef>, ePersistentFloatRef::meta);

// The number does not survive from one activation of the state to the next.
Actor* Float::begin(Actor* owner, State* state) {
    value = 0.0f;
    return Gadget::begin(owner, state);
}

void Float::restart() {
    value = 0.0f;
}

float Float::get() {
    return value;
}

bool Float::status(const eString& name, eObject* argument) {
    float other = 0.0f;
    if (!numberArgument(argument, other))
        return Gadget::status(name, argument);
    float v = get();
    // The comparisons are exact, without tolerance: adding 0.1f ten times to 0 gives about
    // 1.0000001, for which "eq" 1 is false.
    if (name == "eq")
        return v == other;
    if (name == "ne")
        return v != other;
    if (name == "lt")
        return v < other;
    if (name == "gt")
        return v > other;
    if (name == "le")
        return v <= other;
    if (name == "ge")
        return v >= other;
    return Gadget::status(name, argument);
}

int Float::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        for (const char* message : {"inc", "dec", "incT", "decT", "print"})
            visitor->enumMessage(message, nullptr);
        visitor->enumFunction("get", nativeMethod(&Float::get), &Float::typeInfo,
                              nativeAdapter<decltype(&Float::get)>, ST_FLOAT, {});
        // Each operation is declared once per argument type, mirroring the two types
        // numberArgument accepts; a change there needs the same change here.
        for (const char* message : {"set", "add", "sub", "mul", "div"}) {
            visitor->enumMessage(message, &eFloat::typeInfo);
            visitor->enumMessage(message, &Float::typeInfo);
        }
        for (const char* status : {"eq", "ne", "lt", "gt", "le", "ge"}) {
            visitor->enumStatus(status, &eFloat::typeInfo);
            visitor->enumStatus(status, &Float::typeInfo);
        }
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (!object || !object->isKindOf(&Float::typeInfo))
        return Gadget::typeInfo.handler()(object, msg);
    auto* self = static_cast<Float*>(object);
    if (name == "inc" || name == "dec") {
        self->value += name == "inc" ? 1.0f : -1.0f;
        return 1;
    }
    // Sent once per sub-step, these turn the number into a timer in seconds, counting up or down.
    if (name == "incT" || name == "decT") {
        self->value += name == "incT" ? sceneStepSeconds() : -sceneStepSeconds();
        return 1;
    }
    if (name == "print") {
        std::cout << "Float::print: " << self->name() << ": " << self->get() << std::endl;
        return 1;
    }
    // The operations from here on need a number; a message without one goes to the base handler.
    float argument = 0.0f;
    if (!numberArgument(messageObject(msg), argument))
        return Gadget::typeInfo.handler()(object, msg);
    if (name == "set")
        self->value = argument;
    else if (name == "add")
        self->value += argument;
    else if (name == "sub")
        self->value -= argument;
    else if (name == "mul")
        self->value *= argument;
    else if (name == "div") {
        // Checked before dividing so that no infinity or NaN gets into the number; the comparison
        // also catches negative zero.
        if (argument == 0.0f)
            eErrorf("Division by zero: %s / Float: %s",
                    self->owner() ? self->owner()->getFullName().c_str() : "<no owner>",
                    self->name().c_str());
        self->value /= argument;
    } else
        return Gadget::typeInfo.handler()(object, msg);
    return 1;
}

// Empties the table entry if the gadget dies while still holding its slot, so that no dangling
// pointer keeps the slot occupied.
CommitableFloat::~CommitableFloat() {
    if (_slot >= 0 && liveCommitables[_slot] == this)
        liveCommitables[_slot] = nullptr;
}

Actor* CommitableFloat::begin(Actor* owner, State* state) {
    value = 0.0f;
    runtimeLink().addCommitable(this);
    // Takes the lowest free slot and stops as soon as one is held; with 0 and 1 in use, the gadget
    // gets 2. A gadget that already has a slot keeps it.
    for (int i = 0; i < MAX_LIVE && _slot < 0; ++i)
        if (!liveCommitables[i]) {
            liveCommitables[i] = this;
            _slot = i;
        }
    if (_slot < 0)
        errorf("Too many CommitableFloats; max %i.", MAX_LIVE);
    return Gadget::begin(owner, state);
}

void CommitableFloat::end(Actor* owner, State* state) {
    runtimeLink().removeCommitable(this);
    if (_slot >= 0) {
        // The saved value is zeroed while the slot number is still known, so the next gadget to
        // take this slot cannot restore a number left by this one.
        runtimeLink().setCommittedFloat(_slot, 0.0f);
        liveCommitables[_slot] = nullptr;
        _slot = -1;
    }
    Gadget::end(owner, state);
}

// Returns to the last number saved by call(). If 5 was saved and the number has since risen to 8,
// it becomes 5 again.
void CommitableFloat::restart() {
    value = _slot >= 0 ? runtimeLink().getCommittedFloat(_slot) : 0.0f;
}

void CommitableFloat::call() {
    if (_slot >= 0)
        runtimeLink().setCommittedFloat(_slot, value);
}

void ePersistentFloatRef::checkId() {
    if (id < 0 || id >= MAX_ID)
        errorf("ID <%i> out of range. Valid range is [0..%i>", id, MAX_ID);
}

// Refreshes the working copy from the runtime link, so a change made through another gadget with
// the same id is seen. The id is checked first, as it comes from a script property.
float ePersistentFloatRef::get() {
    checkId();
    value = runtimeLink().getPersistentFloat(id);
    return value;
}

bool ePersistentFloatRef::status(const eString& name, eObject* argument) {
    get();
    return Float::status(name, argument);
}

int ePersistentFloatRef::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Handled before the object is looked at, since an option concerns the persistent store and
    // not one gadget.
    if (name == "parseOption") {
        eString option;
        return optionText(msg, option) ? floatSetPersistentOption(option) : -1;
    }
    if (name == "enum") {
        static_cast<eEnumMsg*>(msg)->enumIntProp("ID", propertyOffset(&ePersistentFloatRef::id), 0);
        return Float::meta(object, msg);
    }
    if (!object || !object->isKindOf(&ePersistentFloatRef::typeInfo))
        return Float::meta(object, msg);
    auto* self = static_cast<ePersistentFloatRef*>(object);
    // Load, change, store: with 4 in the store, "inc" makes the copy 5 and 5 is written back.
    // Without the load, Float's handler would work on a stale copy. It also validates the id used
    // by the store below.
    self->get();
    int answer = Float::meta(object, msg);
    // An answer of -1 means no handler took the message, so the store is left alone.
    if (answer != -1)
        runtimeLink().setPersistentFloat(self->id, self->value);
    return answer;
}

#include "script/runtime/gadgets/anim.h"

#include "lang/boxes.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

E_TABLE_CLASS_RECORD(Anim, Gadget, eCreate<Anim>, Anim::meta);

namespace {

bool lenientSwitch = false;
bool listSwitch = false;

} // namespace

bool Anim::lenientAnimCheck() noexcept {
    return lenientSwitch;
}

bool Anim::listUsedAnims() noexcept {
    return listSwitch;
}

Anim::Anim() {
    setName(eString("anim"));
}

Actor* Anim::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    Script* script = owner ? owner->script() : nullptr;
    for (int i = 0; script && i < script->stateCount(); ++i) {
        State* each = script->state(i);
        each->animIndex = -1;
        each->animLoop = each->animName().iStartsWith("loop ") ? 1 : 0;
    }
    return result;
}

bool Anim::status(const eString& name, eObject* argument) {
    if (name == "isFinished")
        return finished;
    if (name == "isFinishedN") {
        if (argument && argument->isKindOf(&eFloat::typeInfo))
            return loopCount > static_cast<eFloat*>(argument)->getValue();
        return false;
    }
    if (name == "isBlending")
        return false;
    return Gadget::status(name, argument);
}

void Anim::onStateEnter(State* entered) {
    if (!entered || entered->animIndex < 0)
        return;
    currentTrack = entered->animIndex;
    shiftParamCount = 0;
}

void Anim::setShiftParams(State*, const ShiftRecord& shift) {
    shiftBlendTime = shift.param;
    shiftEaseFrom = shift.param2;
    shiftEaseTo = shift.param3;
    shiftParamCount = shift.paramCount;
}

void Anim::restart() {
    latency = 0.0f;
    loopCount = 1.0f;
    currentTrack = -1;
    finished = false;
    dirty = false;
    shiftParamCount = 0;
    lastBlendTime = lastEaseFrom = lastEaseTo = 0.0f;
}

float Anim::getFrame() {
    return 0.0f;
}

float Anim::getRange() {
    return 0.0f;
}

int Anim::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "parseOption") {
        eString option;
        if (!optionText(msg, option))
            return -1;
        struct Switches {};
        static constexpr eSwitch<Switches, int> SWITCHES[] = {
            {"-lac", eSwitchMatch::EQUALS,
             [](Switches&, const char*, const char*) {
                 lenientSwitch = true;
                 return 1;
             }},
            {"-lua", eSwitchMatch::EQUALS,
             [](Switches&, const char*, const char*) {
                 listSwitch = true;
                 return 1;
             }},
        };
        Switches switches;
        return dispatchSwitch(SWITCHES, switches, option.c_str(), eSwitchCase::EXACT, -1);
    }
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumBoolProp("sendFinishedInLooping", propertyOffset(&Anim::sendFinishedInLooping), false);
        visitor->enumBoolProp("useRandomFrame", propertyOffset(&Anim::useRandomFrame), false);
        visitor->enumFloatProp("startFrame", propertyOffset(&Anim::startFrame), 0.0f);
        visitor->enumFloatProp("endFrame", propertyOffset(&Anim::endFrame), -1.0f);
        visitor->enumFloatProp("blendTime", propertyOffset(&Anim::blendTime), 0.0f);
        visitor->enumFloatProp("blendEaseTo", propertyOffset(&Anim::blendEaseTo), 0.0f);
        visitor->enumFloatProp("blendEaseFrom", propertyOffset(&Anim::blendEaseFrom), 0.0f);
        visitor->enumBoolProp("allowLatencyTrackingSingle", propertyOffset(&Anim::allowLatencyTrackingSingle),
                              false);
        visitor->enumBoolProp("allowLatencyTrackingRepeat", propertyOffset(&Anim::allowLatencyTrackingRepeat),
                              false);
        visitor->enumIntConst("DEFAULT", -1);
        visitor->enumIntConst("SINGLE", 0);
        visitor->enumIntConst("REPEAT", 1);
        visitor->enumIntConst("QUARTZ", 2);
        visitor->enumIntProp("loopType", propertyOffset(&Anim::loopType), -1);
        visitor->enumStringProp("prefix", propertyOffset(&Anim::prefix), nullptr);
        visitor->enumStringProp("altGeoPrefix", propertyOffset(&Anim::altGeoPrefix), nullptr);
        visitor->enumMessage("dirty", nullptr);
        visitor->enumMessage("pause", nullptr);
        visitor->enumMessage("resume", nullptr);
        visitor->enumMessage("setRate", &eFloatPair::typeInfo);
        visitor->enumMessage("setRate", &eFloat::typeInfo);
        visitor->enumEvent("finished", &eFloat::typeInfo);
        visitor->enumStatus("isFinished", nullptr);
        visitor->enumStatus("isFinishedN", &eFloat::typeInfo);
        visitor->enumStatus("isBlending", nullptr);
        visitor->enumFunction("getFrame", nativeMethod(&Anim::getFrame), &Anim::typeInfo,
                              nativeAdapter<decltype(&Anim::getFrame)>, ST_FLOAT, {});
        visitor->enumFunction("getRange", nativeMethod(&Anim::getRange), &Anim::typeInfo,
                              nativeAdapter<decltype(&Anim::getRange)>, ST_FLOAT, {});
        return -1;
    }
    if (!object || !object->isKindOf(&Anim::typeInfo))
        return -1;
    auto* anim = static_cast<Anim*>(object);
    if (name == "dirty") {
        anim->dirty = true;
        return 1;
    }
    if (name == "pause" || name == "resume")
        return 1;
    if (name == "setRate") {
        eRefCounter* carried =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        if (carried && carried->isKindOf(&eFloatPair::typeInfo)) {
            anim->rate = static_cast<eFloatPair*>(carried)->first();
            anim->rateBlendTime = static_cast<eFloatPair*>(carried)->second();
        } else if (carried && carried->isKindOf(&eFloat::typeInfo)) {
            anim->rate = static_cast<eFloat*>(carried)->getValue();
            anim->rateBlendTime = 0.0f;
        } else {
            eErrorf("Anim::setRate(): unknown msg type %s.",
                    carried ? carried->getTypeInfo()->name() : "<none>");
        }
        return 1;
    }
    return -1;
}

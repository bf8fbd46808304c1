// Probe: a test gadget that writes every call the runtime makes on it to one shared log, and
// can listen to the message "poke" (answering its property "answer"). Registered on first use.
#pragma once

#include "lang/boxes.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/state.h"

#include <string>

// Since the function is inline, every file that includes this header reaches the same string.
// Nothing here empties it, so a test clears it just before the calls it wants to check.
inline std::string& probeLog() {
    static std::string log;
    return log;
}

class Probe : public Gadget {
    E_CLASS(Probe)

    Actor* begin(Actor* owner, State* state) override {
        // The entry is written before the base class runs, so whatever gets logged during
        // Gadget::begin comes after it.
        note("begin");
        return Gadget::begin(owner, state);
    }
    void end(Actor* owner, State* state) override {
        note("end");
        Gadget::end(owner, state);
    }
    void onStateEnter(State* entered) override { note("enter:" + std::string(entered->name().c_str())); }
    void onStateLeave(State* left) override { note("leave:" + std::string(left->name().c_str())); }
    void update(eAnimate*) override { note("update"); }
    void restart() override { note("restart"); }
    void restartSession() override { note("session"); }
    bool wantsScriptUpdate() override { return wantsUpdate; }
    void setShiftParams(State*, const ShiftRecord& shift) override {
        note("shiftParams:" + std::to_string(int(shift.param)) + "/" + std::to_string(shift.paramCount));
    }

    // The "enum" branch only declares and then falls through, so Gadget adds its own declarations
    // to the same visitor. "propChanged" ends here with 1 and never reaches Gadget.
    static int meta(eObject* object, eMsg* msg) {
        if (msg->name() == "enum") {
            auto* visitor = static_cast<eEnumMsg*>(msg);
            visitor->enumIntProp("answer", propertyOffset(&Probe::answer), -1);
            visitor->enumBoolProp("wantsUpdate", propertyOffset(&Probe::wantsUpdate), false);
            // The offset -1 goes with there being no field for "level": a new value shows up only
            // as a "propChanged" entry in the log.
            visitor->enumFloatProp("level", -1, 0.5f);
            visitor->enumListener("poke", &Probe::hear, nullptr);
            visitor->enumListener("pokeWith", &Probe::hear, &eFloat::typeInfo);
        } else if (msg->name() == "propChanged") {
            static_cast<Probe*>(object)->note("propChanged");
            return 1;
        }
        return Gadget::typeInfo.handler()(object, msg);
    }

    // Logs first and then replies with the current answer, so a test can choose the reply by
    // setting that property.
    static int hear(eObject* gadget, eMsg* msg) {
        auto* probe = static_cast<Probe*>(gadget);
        probe->note("heard:" + std::string(msg->name().c_str()));
        return probe->answer;
    }

    // An entry is the gadget's name, a dot, the text and a closing space, as in "probe.propChanged
    // ", so tests can compare a whole run of calls as one string.
    void note(const std::string& what) { probeLog() += std::string(name().c_str()) + "." + what + " "; }

    std::int32_t answer = -1;
    bool wantsUpdate = false;
};

inline eTypeInfo Probe::typeInfo{
    "Probe", eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo, eCreate<Probe>, Probe::meta, 0};
inline std::uint32_t Probe::classId = 0;

inline void registerProbe() {
    // The lookup by name makes repeated calls harmless, so each test that needs a Probe can call
    // this itself.
    if (!TypeInfo::getTypeInfoByName("Probe"))
        Object::registerTypeInfo(&Probe::typeInfo);
}

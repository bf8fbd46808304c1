// Arbitrary bytes as a script's configuration file ("<script>.xml"): read into the
// configuration of a script with tunable gadgets in its root state and a base script's, then
// applied to an actor. Bad input must end in the reader's fatal report or be ignored: no crash,
// no hang, no text block lost.
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/script_config.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class Tunable : public Gadget {
    E_CLASS(Tunable)

    static int meta(eObject* object, eMsg* msg) {
        if (msg->name() == "enum") {
            auto* visitor = static_cast<eEnumMsg*>(msg);
            visitor->beginGroup();
            visitor->enumBoolProp("on", propertyOffset(&Tunable::on), false);
            visitor->enumFloatProp("speed", propertyOffset(&Tunable::speed), 1.0f);
            visitor->enumIntProp("count", propertyOffset(&Tunable::count), 0);
            visitor->enumColorProp("tint", propertyOffset(&Tunable::tint), 0);
            visitor->enumIntProp("sent", 0, 0);
            visitor->endGroup();
        }
        return Gadget::typeInfo.handler()(object, msg);
    }

    bool on = false;
    float speed = 1.0f;
    std::int32_t count = 0;
    std::uint32_t tint = 0;
};

Script* theScript = nullptr;

void setUp() {
    registerScriptRuntimeClasses();
    Object::registerTypeInfo(&Tunable::typeInfo);
    auto* base = new Script(eString("Base"));
    base->setPath(eString("Base.def"));
    base->declareGadget(base, eString("shared"), &Tunable::typeInfo);
    theScript = new Script(eString("F"));
    theScript->addRef();
    theScript->setPath(eString("F.def"));
    theScript->setBaseScript(base);
    theScript->declareGadget(theScript, eString("shared"), &Tunable::typeInfo);
    theScript->declareGadget(theScript, eString("door"), &Tunable::typeInfo);
    // The property names enter the string pool, which lives for the program, once.
    eRef<ScriptConfig> warm(new ScriptConfig);
    warm->build(theScript);
}

} // namespace

inline eTypeInfo Tunable::typeInfo{"Tunable",        eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                                   eCreate<Tunable>, Tunable::meta,          0};
inline std::uint32_t Tunable::classId = 0;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int blocks = eTextBlock_LiveCount;
    {
        eRef<ScriptConfig> config(new ScriptConfig);
        config->build(theScript);
        try {
            config->loadFrom("F.xml", data, int(size));
        } catch (const eException&) {
        }
        eRef<Actor> actor(new Actor);
        actor->setScript(theScript);
        for (int slot = 0; slot < config->slotCount(); ++slot)
            config->apply(slot, actor);
        config->reapplyAll(actor);
    }
    if (eTextBlock_LiveCount != blocks)
        std::abort();
    return 0;
}

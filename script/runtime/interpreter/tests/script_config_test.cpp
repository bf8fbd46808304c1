/*
 * Checks how values from a script's XML configuration reach the gadgets of its actors. A
 * ScriptConfig is built from a script, filled from a text and set on the script; starting the
 * scene then applies it. The results show in the fields of the Tuned gadgets and, for the value
 * without a field, in a shared log. A second test covers an element without a name, which is
 * fatal, and a missing file, which only warns.
 */
#include "script/runtime/actor/script_config.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <string>

namespace {

// One log for all Tuned gadgets keeps the order of calls across them. The fixture empties it
// before each test.
std::string& tunedLog() {
    static std::string log;
    return log;
}

// A gadget with three tunable properties (speed and tint stored, count delivered as a
// message) and one that is not tunable (flag).
class Tuned : public Gadget {
    E_CLASS(Tuned)

    static int meta(eObject* object, eMsg* msg) {
        // What makes a property tunable is its place between beginGroup and endGroup; flag is
        // declared before the group and so stays out of reach of the file. After declaring,
        // control falls through to Gadget for its own declarations.
        if (msg->name() == "enum") {
            auto* visitor = static_cast<eEnumMsg*>(msg);
            visitor->enumBoolProp("flag", propertyOffset(&Tuned::flag), false);
            visitor->beginGroup();
            visitor->enumFloatProp("speed", propertyOffset(&Tuned::speed), 1.0f);
            visitor->enumIntProp("count", 0, 5);
            visitor->enumColorProp("tint", propertyOffset(&Tuned::tint), 0xFF000000u);
            visitor->endGroup();
        } else if (msg->name() == "propChanged" && object) {
            // No field holds count, so its value is read from the property that the message
            // carries. A call without an object doesn't get here but goes on to Gadget.
            auto* changed = static_cast<ePropChangedMsg*>(msg);
            static_cast<Tuned*>(object)->note(
                std::string("count=") + std::to_string(changed->property()->intValue(changed->actor())));
            return 1;
        }
        return Gadget::typeInfo.handler()(object, msg);
    }
    // Leaves a mark in the log that shows whether the values had already arrived when the gadget
    // was told.
    bool onConfigApplied() override {
        note("applied");
        return true;
    }
    void note(const std::string& what) { tunedLog() += std::string(name().c_str()) + "." + what + " "; }

    float speed = 1.0f;
    std::uint32_t tint = 0;
    bool flag = false;
};

inline eTypeInfo Tuned::typeInfo{
    "Tuned", eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo, eCreate<Tuned>, Tuned::meta, 0};
inline std::uint32_t Tuned::classId = 0;

class ScriptConfigTest : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The type registration outlives a single test, so only the first one registers the class.
        if (!TypeInfo::getTypeInfoByName("Tuned"))
            Object::registerTypeInfo(&Tuned::typeInfo);
        tunedLog().clear();
    }
};

// A base and a derived script, each with a root gadget "shared"; "sub" lives in a sub-state.
const char* const SCRIPTS = R"(
script Base {
    gadget Tuned shared
    gadget Tuned base
}
script Door extends Base {
    gadget Tuned shared
    property shared.speed = 2.0
    property shared.flag = true
    state Sub {
        gadget Tuned sub
    }
}
scene {
    actor a Door
}
)";

// Besides valid values the text has entries that must change nothing: flag is not tunable, unknown
// is not declared, "sub" belongs to a sub-state and "nobody" matches no gadget. The tint is a
// signed decimal: -16711936 has the same 32 bits as 0xFF00FF00.
const char* const FILE_TEXT = R"(<?xml version="1.0" encoding="windows-1250"?>
<ScriptConfig>
  <!-- tuned by hand -->
  <GadgetConfig _name="shared" speed="7.5" count="3" tint="-16711936" flag="false" unknown="1"/>
  <GadgetConfig _name="sub" speed="9"/>
  <GadgetConfig _name="nobody" speed="9"/>
</ScriptConfig>
)";

// Returns the first match in slot order, or null. That is enough for "sub" and "base", but can't
// tell the two gadgets named "shared" apart. The cast holds because SCRIPTS declares only Tuned
// gadgets.
Tuned* gadgetNamed(Actor* actor, const char* name) {
    for (int i = 0; i < actor->gadgetCount(); ++i)
        if (actor->gadget(i) && actor->gadget(i)->name() == name)
            return static_cast<Tuned*>(actor->gadget(i));
    return nullptr;
}

TEST_F(ScriptConfigTest, FileValuesBeatTheScriptsOwnAndApplyAgainAtEveryLaunch) {
    load(SCRIPTS);
    Script* door = fixture().script("Door");
    eRef<ScriptConfig> config(new ScriptConfig);
    config->build(door);
    ASSERT_EQ(config->slotCount(), door->gadgetCount());
    Actor* actor = fixture().actor("a");
    // Gadgets of sub-states take no configuration; root gadgets of both scripts do.
    int configured = 0;
    for (int slot = 0; slot < config->slotCount(); ++slot)
        configured += config->gadgetConfig(slot) ? 1 : 0;
    // The three are "shared" and "base" from Base and "shared" from Door. "sub" has a slot as
    // well, but its configuration is null.
    EXPECT_EQ(configured, 3);
    EXPECT_TRUE(config->loadFrom("Door.xml", FILE_TEXT, int(std::strlen(FILE_TEXT))));
    // Has to be set before the scene starts, since the start is what applies the values to the
    // gadgets.
    door->setConfig(config);

    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
    // Searches the declarations of one state only, so asking Door and then Base gives the separate
    // slots of the two "shared" gadgets.
    auto slotOf = [](const State* state, const char* name) {
        for (int i = 0; i < state->gadgetDeclCount(); ++i)
            if (state->gadgetDecl(i).name == name)
                return state->gadgetDecl(i).slot;
        return -1;
    };
    // Two root gadgets share a name: the file's element configures the derived script's.
    auto* derived = static_cast<Tuned*>(actor->gadget(slotOf(door, "shared")));
    auto* inBase = static_cast<Tuned*>(actor->gadget(slotOf(door->baseScript(), "shared")));
    ASSERT_TRUE(derived && inBase && derived != inBase);
    // The script itself sets this speed to 2.0, so 7.5 shows that the file wins over it.
    EXPECT_EQ(derived->speed, 7.5f);
    EXPECT_EQ(derived->tint, 0xFF00FF00u);
    // Not tunable: the script's own value stays.
    EXPECT_TRUE(derived->flag);
    // Still the declared default: the file's "shared" element did not reach the gadget of the same
    // name in Base.
    EXPECT_EQ(inBase->speed, 1.0f);
    EXPECT_EQ(gadgetNamed(actor, "sub")->speed, 1.0f);
    EXPECT_EQ(gadgetNamed(actor, "base")->speed, 1.0f);
    // count has no storage: it arrives as "propChanged" before every life-cycle call, and the
    // launch applies every configured gadget again and tells it.
    EXPECT_NE(tunedLog().find("shared.count=3 shared.applied"), std::string::npos) << tunedLog();
    EXPECT_NE(tunedLog().find("base.applied"), std::string::npos) << tunedLog();
    EXPECT_EQ(tunedLog().find("sub."), std::string::npos) << tunedLog();
    endScene(fixture().scene());
}

TEST_F(ScriptConfigTest, FileErrors) {
    load(SCRIPTS);
    Script* door = fixture().script("Door");
    eRef<ScriptConfig> config(new ScriptConfig);
    config->build(door);
    const char* noName = "<ScriptConfig><GadgetConfig speed=\"1\"/></ScriptConfig>";
    EXPECT_EQ(fatalMessage([&] { config->loadFrom("Door.xml", noName, int(std::strlen(noName))); }),
              "Door.xml: xml read error: need '_name' attribute");

    // A missing file warns and leaves every property unset.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(door->loadConfig(door));
    // Both streams are joined, so the check doesn't depend on which one the warning goes to.
    std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Config file 'Door.xml' is empty."), std::string::npos) << printed;
    // Even after a failed load the script has a configuration, one that sets nothing.
    ASSERT_TRUE(door->config());
    for (int slot = 0; slot < door->config()->slotCount(); ++slot) {
        GadgetConfig* gadget = door->config()->gadgetConfig(slot);
        // Slots without a configuration, such as that of "sub", are null, and the loop condition
        // passes over them.
        for (int i = 0; gadget && i < gadget->properties().count(); ++i)
            EXPECT_TRUE(gadget->properties()[i]->flag());
    }
}

} // namespace

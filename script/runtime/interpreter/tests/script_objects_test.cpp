/*
 * Checks the parts that scripts are made of: number encodings, the string pool, script
 * inheritance, resource names, property delivery, when clauses, blended values and boxes. Most of
 * the script tests load a small text and question the objects built from it, or build such objects
 * by hand and aim them at the loaded actors. Effects on gadgets are read from the Probe's log,
 * which a test clears first. Blends run on an eAnimate clock that the test moves forward itself,
 * 30 units to a second.
 */
#include "engine/anim/animate.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/gadgets/float_value.h"
#include "script/runtime/interpreter/tests/probe_gadget.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

#include <cstring>
#include <vector>

namespace {

TEST(Bytecode, IndexAndShiftNumberEncodings) {
    struct Row {
        int value;
        std::vector<std::uint8_t> bytes;
    };
    // Up to 127 an index takes one byte. Above that it takes two, high byte first with the top bit
    // set: 300 is 0x012C and becomes 0x81, 0x2C. With 15 bits left for the value, 32767 is the
    // largest.
    const Row indices[] = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {32767, {0xFF, 0xFF}}};
    for (const Row& row : indices) {
        eArray<std::uint8_t> code;
        Bytecode::writeIndex(code, row.value);
        EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.end()), row.bytes) << row.value;
        // Reading moves ip forward. It must stop exactly at the end of what was written, or the
        // next operand would be read from the wrong place.
        const std::uint8_t* ip = code.items();
        EXPECT_EQ(Bytecode::readIndex(ip), row.value);
        EXPECT_EQ(ip, code.end());
    }
    // Values from -127 to 127 take one signed byte. 0x80 announces a longer form with two more
    // bytes, low byte first: 1000 is 0x03E8 and becomes 0x80, 0xE8, 0x03. That is why -128, whose
    // single byte would be 0x80 itself, needs the long form.
    const Row shifts[] = {
        {0, {0x00}}, {-127, {0x81}}, {127, {0x7F}}, {-128, {0x80, 0x80, 0xFF}}, {1000, {0x80, 0xE8, 0x03}}};
    for (const Row& row : shifts) {
        eArray<std::uint8_t> code;
        Bytecode::writeShiftNumber(code, row.value);
        EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.end()), row.bytes) << row.value;
        const std::uint8_t* ip = code.items();
        EXPECT_EQ(Bytecode::readShiftNumber(ip), float(row.value));
    }
    eArray<std::uint8_t> word;
    Bytecode::writeWord(word, 0x12345678u);
    EXPECT_EQ(std::vector<std::uint8_t>(word.begin(), word.end()),
              (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
}

TEST(StringPool, StartsWithItsThreeEntriesAndFindsByExactText) {
    EXPECT_EQ(StringPool::at(StringPool::EMPTY), "");
    EXPECT_EQ(StringPool::at(StringPool::DISABLE), "disable");
    EXPECT_EQ(StringPool::at(StringPool::ENABLE), "enable");
    // Adding the same text twice gives one index, while a different case is a different text. An
    // index far past the end yields the empty text instead of failing.
    int index = StringPool::add(eString("poolTestText"));
    EXPECT_EQ(StringPool::add(eString("poolTestText")), index);
    EXPECT_EQ(StringPool::find(eString("pooltesttext")), -1);
    EXPECT_EQ(StringPool::at(index + 1000000), "");
}

using ScriptObjects = RuntimeTest;

TEST_F(ScriptObjects, AnExtendingScriptStartsAsACloneOfItsBase) {
    Fixture& fixture = load(R"(
script Base {
    key xml = true
    key propertyStore = "class"
    key mesh = "horse"
    field int count = 2
    field void nothing
    output done
    state Main default {
    }
}
script Derived extends Base {
    state Main {
        state Extra default {
        }
    }
}
)");
    Script* base = fixture.script("Base");
    Script* derived = fixture.script("Derived");
    EXPECT_EQ(derived->baseScript(), base);
    // The clone takes over mesh but not these two keys, which stay with the script that declares
    // them. findXmlScript therefore has to go up to Base to find the xml key.
    EXPECT_EQ(derived->findProperty("xml"), nullptr);
    EXPECT_EQ(derived->findProperty("propertyStore"), nullptr);
    EXPECT_STREQ(derived->getPropertyText("mesh", ""), "horse");
    EXPECT_EQ(derived->fieldWords(), 2); // a void field still takes one word
    EXPECT_EQ(derived->stringCount(), 1);
    // Main in Derived is matched by name with Main in Base and linked to it, so it keeps number 1
    // and the added Extra gets 2.
    EXPECT_EQ(derived->state(1)->baseState(), base->state(1));
    EXPECT_EQ(derived->state(2)->getFullName(derived), "Derived::Main::Extra");
    EXPECT_EQ(Script::extendsText(derived), "Derived extends Base");
    EXPECT_EQ(Script::extendsText(nullptr), "<none>");
    EXPECT_TRUE(derived->inheritsName("Base"));
    EXPECT_TRUE(derived->derivesFrom(base));
    EXPECT_FALSE(base->derivesFrom(derived));
    EXPECT_EQ(derived->findXmlScript(), base);
}

TEST_F(ScriptObjects, ResourceNamesComeFromTheScriptsKeys) {
    struct Row {
        const char* path;
        const char* mesh;
        const char* expected;
    };
    // A bare name is placed in the folder above the script's own: "characters\horse\horse.def"
    // with "body" gives "characters\body". A name with either slash or an "@" is taken as it
    // stands, and without a key the path is empty.
    const Row rows[] = {
        {"characters\\horse\\horse.def", "body", "characters\\body"},
        {"characters\\horse\\horse.def", "meshes/body", "meshes/body"},
        {"characters\\horse\\horse.def", "meshes\\body", "meshes\\body"},
        {"characters\\horse\\horse.def", "body@2", "body@2"},
        {"horse.def", "body", "body"},
        {"characters\\horse\\horse.def", "", ""},
    };
    for (const Row& row : rows) {
        eRef<Script> script(new Script(eString("S")));
        script->setPath(eString(row.path));
        if (*row.mesh)
            script->setPropertyText(eString("mesh"), eString(row.mesh));
        EXPECT_EQ(script->getMeshPath(), row.expected) << row.path << " " << row.mesh;
    }
    eRef<Script> script(new Script(eString("S")));
    script->setPath(eString("characters\\horse\\horse.def"));
    script->setPropertyText(eString("model"), eString("$(PlayerModel)"));
    EXPECT_EQ(script->getModelName(), "Boy");
    // "auto" names the motion after the script's folder, inside "#pva" beside that folder.
    // $(Asset) stands for the same path without its ending, so "\walk" adds one more level below
    // it.
    script->setPropertyText(eString("pva"), eString("auto"));
    EXPECT_EQ(script->getMotionPath(), "characters\\#pva\\horse.pva");
    script->setPropertyText(eString("pva"), eString("$(Asset)\\walk"));
    EXPECT_EQ(script->getMotionPath(), "characters\\#pva\\horse\\walk.pva");
}

// Delivery 1 never reaches the gadget; delivery 0 sends one "propChanged" per apply.
TEST_F(ScriptObjects, PropertiesReachTheirGadgetAsTheirDeliverySays) {
    registerProbe();
    Fixture& fixture = load(R"(
script Props {
    gadget Probe probe
}
scene {
    actor a Props
}
)");
    Actor* actor = fixture.actor("a");
    auto* probe = static_cast<Probe*>(actor->gadget(0));
    // answer has a field in the Probe, so a delivery would be visible there as 5. It must keep its
    // initial -1.
    eRef<Property> never(new Property(StringPool::add(eString("answer"))));
    never->setInt(5);
    never->setGadgetIndex(0);
    never->setDelivery(Property::DELIVER_NOT);
    never->apply(actor);
    EXPECT_EQ(probe->answer, -1);

    // Drops what the Probe has logged so far, so the comparison below proves that one apply causes
    // exactly one message.
    probeLog().clear();
    eRef<Property> message(new Property(StringPool::add(eString("level"))));
    message->setFloat(0.25f);
    message->setGadgetIndex(0);
    message->setDelivery(Property::DELIVER_BY_MESSAGE);
    message->apply(actor);
    EXPECT_EQ(probeLog(), "probe.propChanged ");

    // The clone starts out equal but is independent: changing its value leaves the original as it
    // was.
    eRef<Property> copy(static_cast<Property*>(eCloner().clone(message.get())));
    EXPECT_TRUE(copy->equals(*message));
    copy->setFloat(0.5f);
    EXPECT_FALSE(copy->equals(*message));
    EXPECT_EQ(copy->packed() & 0x8000u, 0x8000u);
}

TEST_F(ScriptObjects, WhenClausesMatchTheirSource) {
    registerProbe();
    Fixture& fixture = load(R"(
script Hearer {
    gadget Probe own
    when me.ping {
    }
}
script Speaker {
    gadget Probe voice
}
script Louder extends Speaker {
}
scene {
    actor hearer Hearer
    actor speaker Speaker
    actor louder Louder
}
)");
    Actor* hearer = fixture.actor("hearer");
    int ping = StringPool::add(eString("ping"));
    eRef<When> me(new WhenMe(nullptr, ping));
    eRef<When> world(new WhenWorld(nullptr, ping));
    eRef<When> fromSpeakers(new WhenActorClass(nullptr, ping, StringPool::add(eString("Speaker"))));
    eRef<When> fromOwnGadget(new WhenGadget(nullptr, ping, 0));
    // Clauses are compared by content: the same message from another kind of source differs, while
    // two separate objects with the same source and message are equal.
    EXPECT_FALSE(me->equals(world));
    EXPECT_TRUE(me->equals(eRef<When>(new WhenMe(nullptr, ping))));

    struct Row {
        When* when;
        eObject* sender;
        const char* name;
        bool matches;
    };
    // Message names must match in case. A class clause accepts actors of an extending script, so
    // Louder counts as Speaker, but not the gadgets of such actors. A gadget clause means the
    // gadget of the actor that receives the message, so the speaker's gadget 0 doesn't match
    // although it has the same index.
    const Row rows[] = {
        {me, nullptr, "ping", true},
        {me, nullptr, "Ping", false},
        {fromSpeakers, fixture.actor("speaker"), "ping", true},
        {fromSpeakers, fixture.actor("louder"), "ping", true},
        {fromSpeakers, fixture.actor("louder")->gadget(0), "ping", false},
        {fromSpeakers, hearer, "ping", false},
        {fromSpeakers, nullptr, "ping", false},
        {fromOwnGadget, hearer->gadget(0), "ping", true},
        {fromOwnGadget, fixture.actor("speaker")->gadget(0), "ping", false},
    };
    for (const Row& row : rows) {
        eMsg msg(row.name);
        msg.setSender(row.sender);
        EXPECT_EQ(row.when->matches(&msg, hearer), row.matches)
            << row.when->sourceText(hearer) << " " << row.name;
    }
    EXPECT_EQ(fromSpeakers->sourceText(hearer), "<actor Speaker>");
    EXPECT_EQ(fromOwnGadget->sourceText(hearer), "own");

    // A clause without code still ends the search: the message is handled.
    hearer->script()->addWhen(eRef<When>(new WhenWorld(nullptr, StringPool::add(eString("silent")))));
    eMsg msg("silent");
    // The message lives on the stack. The extra reference keeps its count from dropping to zero
    // while it is handled, which would delete it.
    msg.addRef();
    EXPECT_EQ(hearer->handleMsg(&msg), 1);
}

// A gadget with one blendable value, as gadgets embed them.
class Blender : public Gadget {
    E_CLASS(Blender)

    static int meta(eObject* object, eMsg* msg) {
        // The declarations can be asked for without an object. There is then no level to use, so a
        // temporary FloatValue answers with the same offset and default. An answer of -1 means the
        // message was not meant for the value, and Gadget gets it.
        auto* self = static_cast<Blender*>(object);
        FloatValue probe;
        int answer = self ? self->level.blend(self, propertyOffset(&Blender::level), "level", msg, 2.0f)
                          : probe.blend(nullptr, propertyOffset(&Blender::level), "level", msg, 2.0f);
        return answer != -1 ? answer : Gadget::typeInfo.handler()(object, msg);
    }

    FloatValue level;
};
eTypeInfo Blender::typeInfo{"Blender",        eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                            eCreate<Blender>, Blender::meta,          0};
std::uint32_t Blender::classId = 0;

// Turns declarations into one line of text, so that a test can compare their names, arguments and
// order at once.
class DeclarationLog : public eEnumMsg {
public:
    void enumFloatProp(const char* name, int offset, float value) override {
        // "@" marks a property with a field behind it; smaller offsets stand for none. The default
        // is cut to a whole number, so 2.0 is written as 2.
        text += std::string(name) + (offset >= 2 ? "@" : "") + "=" + std::to_string(int(value)) + " ";
    }
    void enumMessage(const char* name, const eTypeInfo* argument) override {
        text += std::string(name) + "(" + (argument ? argument->name() : "") + ") ";
    }
    std::string text;
};

TEST_F(ScriptObjects, FloatValuesBlendOverTheirClock) {
    eAnimate clock;
    FloatValue value;
    value.setTimeSource(&clock);
    // A blend of zero seconds takes effect at once, without any move of the clock.
    value.blendTo(10.0f, 0.0f);
    EXPECT_EQ(value.get(), 10.0f);

    // Without easing, half the time gives half the way: from 10 to 20 that is 15.
    value.easeFrom = value.easeTo = 0.0f; // linear
    value.blendTo(20.0f, 1.0f);
    clock.update(15.0f); // half a second
    EXPECT_FLOAT_EQ(value.get(), 15.0f);
    // The new blend starts at 15, not at the old target 20, so the value doesn't jump. Half a
    // second later it is halfway from 15 to 30, at 22.5.
    value.blendTo(30.0f, 1.0f); // from the current value
    EXPECT_FLOAT_EQ(value.get(), 15.0f);
    clock.update(15.0f);
    EXPECT_FLOAT_EQ(value.get(), 22.5f);
    // The clock is now 45 units past the start of a blend of 30. The value stops at its target and
    // the blend is over.
    clock.update(30.0f);
    EXPECT_EQ(value.get(), 30.0f);
    EXPECT_FALSE(value.isBlending());

    value.easeFrom = 5.0f; // accelerating over the whole blend
    value.blendTo(40.0f, 1.0f);
    clock.update(15.0f);
    // A linear blend from 30 to 40 would be at 35 halfway; an accelerating one must still be below
    // that.
    EXPECT_LT(value.get(), 35.0f);

    // Without a clock time stands still.
    FloatValue still;
    still.blendTo(1.0f, 1.0f);
    EXPECT_EQ(still.get(), 0.0f);
}

TEST_F(ScriptObjects, FloatValueMessagesAndDeclarations) {
    DeclarationLog declarations;
    // Keeps the reference count of this stack object above zero while the handlers use it.
    declarations.addRef();
    Blender::meta(nullptr, &declarations);
    EXPECT_EQ(declarations.text,
              "level_blendTime@=0 level_easeFrom@=25 level_easeTo@=25 level=2 level_blend(eFloatPair) "
              "level_blend(eFloat) level_set(eFloat) level_setDefault() level_blendDefault(eFloat) "
              "level_blendToDefault(eFloat) ");

    eRef<Blender> blender(new Blender);
    // Wraps an argument in an eRefMsg, or sends a plain eMsg if there is none, and returns the
    // gadget's answer. The local reference releases the message afterwards.
    auto send = [&](const char* name, eRefCounter* argument) {
        eRef<eMsg> msg(argument ? static_cast<eMsg*>(new eRefMsg(eString(name), argument)) : new eMsg(name));
        return blender->handleMsg(msg);
    };
    EXPECT_EQ(send("level_set", new eFloat(4.0f)), 1);
    EXPECT_EQ(blender->level.get(), 4.0f);
    EXPECT_EQ(send("level_blend", new eFloatPair(8.0f, 1.0f)), 1); // no clock: stays
    EXPECT_TRUE(blender->level.isBlending());
    // Setting the default also replaces the blend towards 8 that is still waiting for a clock.
    EXPECT_EQ(send("level_setDefault", nullptr), 1);
    EXPECT_EQ(blender->level.get(), 2.0f);
    // A message that lacks its argument counts as not handled, whereas an argument of the wrong
    // type is a fatal error.
    EXPECT_EQ(send("level_set", nullptr), -1);
    EXPECT_EQ(fatalMessage([&] { send("level_blend", new eString2(eString("x"))); }),
              "level::blend(): unknown msg type eString2.");
}

TEST(Boxes, FactoriesMakeEmptyValues) {
    // Objects made through the type record get no constructor arguments from the caller, so their
    // values must already be defined: empty text and zeros.
    eRef<eString2> text(static_cast<eString2*>(eString2::typeInfo.create()));
    EXPECT_EQ(text->getValue(), "");
    eRef<eFloatPair> pair(static_cast<eFloatPair*>(eFloatPair::typeInfo.create()));
    EXPECT_EQ(pair->first(), 0.0f);
    EXPECT_EQ(pair->second(), 0.0f);
}

} // namespace

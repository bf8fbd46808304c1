/*
 * Tests how a class describes its script interface. An "enum" message goes to a class handler,
 * which calls back into the message for each item it declares and then passes the message to its
 * base class's handler. Recorder turns the callbacks into text lines, and two small lamp classes,
 * one derived from the other, supply the declarations. A last test covers the script type names,
 * widths and class words.
 */
#include "lang/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/script_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes every declaration it sees as one line.
class Recorder : public eEnumMsg {
public:
    // A dash stands for a message that takes no argument object.
    void enumMessage(const char* name, const eTypeInfo* argumentClass) override {
        lines.push_back(std::string("message ") + name + " " + (argumentClass ? argumentClass->name() : "-"));
    }
    void enumFloatProp(const char* name, int offset, float value) override {
        lines.push_back(std::string("float ") + name + " " + std::to_string(offset) + " " +
                        std::to_string(value));
    }
    void enumIntProp(const char* name, int offset, int value) override {
        lines.push_back(std::string("int ") + name + " " + std::to_string(offset) + " " +
                        std::to_string(value));
    }
    // The method, its class and the adapter are left out of the line, which is why the handlers
    // here can pass a null adapter.
    void enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter, int argumentCount,
                      ScriptTypeWord resultType, const ScriptTypeWord* argumentTypes) override {
        std::string line = std::string("function ") + name + " " + scriptTypeName(resultType) + "(";
        // A comma goes before each argument but the first, so two arguments print as "(str,ref)".
        for (int i = 0; i < argumentCount; ++i)
            line += std::string(i ? "," : "") + scriptTypeName(argumentTypes[i]);
        lines.push_back(line + ")");
    }
    std::vector<std::string> lines;
};

class eLamp : public eRefCounter {
    E_CLASS(eLamp)
    static int handler(eObject* object, eMsg* msg);
    void dim(float) {}
    float brightness = 0;
};

class eColourLamp : public eLamp {
    E_CLASS(eColourLamp)
    static int handler(eObject* object, eMsg* msg);
};

// Reads only the message and hands the object on untouched, so it also works with a null object.
int eLamp::handler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        eEnumMsg* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("switchOn", nullptr);
        e->enumFloatProp("brightness", -1, 0.5f);
        e->enumFunction("dim", nativeMethod(&eLamp::dim), &eLamp::typeInfo, nullptr, scriptTypeWord(ST_VOID),
                        {scriptTypeWord(ST_FLOAT)});
    }
    // Passed on even after declaring, so inherited items follow and the end of the chain supplies
    // the return value.
    return eRefCounter::typeInfo.handler()(object, msg);
}

int eColourLamp::handler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        eEnumMsg* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("tint", &eFloatTriple::typeInfo);
        // Recorder does not override the colour callback, so this ends up in enumIntProp;
        // 0xFF102030 as a signed 32-bit int is -15720400.
        e->enumColorProp("colour", -1, 0xFF102030);
        // The declared types differ from those of dim on purpose of the printed signature alone;
        // the tests never call the method.
        e->enumFunction("self", nativeMethod(&eLamp::dim), &eColourLamp::typeInfo, nullptr,
                        scriptTypeWord(&eColourLamp::typeInfo),
                        {scriptTypeWord(ST_STR), scriptTypeWord(&eLamp::typeInfo)});
    }
    return eLamp::typeInfo.handler()(object, msg);
}

// The third field links to the base class's record. constinit guarantees the record is filled in
// before any dynamic initialisation runs.
constinit eTypeInfo eLamp::typeInfo{"eLamp",        0x7E572001,     &eRefCounter::typeInfo,
                                    eCreate<eLamp>, eLamp::handler, 0};
constinit std::uint32_t eLamp::classId = 0;
constinit eTypeInfo eColourLamp::typeInfo{"eColourLamp",        0x7E572002,           &eLamp::typeInfo,
                                          eCreate<eColourLamp>, eColourLamp::handler, 0};
constinit std::uint32_t eColourLamp::classId = 0;

// Asks the class handler directly, with no object. The order matters: both lists are compared line
// by line.
TEST(EnumMsg, TheClassChainDeclaresOwnClassFirst) {
    Recorder recorder;
    EXPECT_EQ(recorder.name(), "enum");
    EXPECT_EQ(eColourLamp::typeInfo.handler()(nullptr, &recorder), -1);
    const std::vector<std::string> expected = {
        "message tint eFloatTriple",
        "int colour -1 -15720400", // a colour reaches a visitor without colour support as an int
        "function self ref(str,ref)",   "message switchOn -",
        "float brightness -1 0.500000", "function dim void(float)",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// Goes through send, which also notes the asker as sender. The three lines are eLamp's own, as
// eRefCounter declares nothing.
TEST(EnumMsg, AnInstanceAnswersThroughItsClassHandler) {
    Recorder recorder;
    eLamp lamp;
    eObject asker;
    EXPECT_EQ(asker.send(&lamp, &recorder), -1);
    EXPECT_EQ(recorder.sender(), &asker);
    EXPECT_EQ(recorder.lines.size(), 3u);
}

// The plain eEnumMsg at the end shows that a visitor need not override any callback to walk a
// class.
TEST(EnumMsg, AClassWithoutInterfaceAnswersMinusOneAndDeclaresNothing) {
    Recorder recorder;
    EXPECT_EQ(eRefCounter::typeInfo.handler()(nullptr, &recorder), -1);
    EXPECT_TRUE(recorder.lines.empty());
    eEnumMsg base; // ignores everything
    EXPECT_EQ(eColourLamp::typeInfo.handler()(nullptr, &base), -1);
}

// Samples both ends of the tables and several codes between, so a shifted entry would show.
TEST(ScriptType, NamesAndWidths) {
    struct Case {
        ScriptTypeCode code;
        const char* name;
        int words;
    };
    const Case cases[] = {
        {ST_ERROR, "<error>", 255}, {ST_VOID, "void", 0},   {ST_BOOL, "bool", 1},     {ST_STR, "str", 1},
        {ST_VEC2F, "vec2f", 2},     {ST_VEC3F, "vec3f", 3}, {ST_PLANEF, "planef", 4}, {ST_LINEF, "linef", 3},
        {ST_QUATF, "quatf", 4},     {ST_REF, "ref", 1},     {ST_ARRAY, "array", 1},   {ST_LIST, "list", 255},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(scriptTypeNames[c.code], c.name);
        EXPECT_EQ(scriptTypeWords[c.code], c.words) << c.name;
    }
    // A class word leads back to its record, while ST_INT is 5, below the limit of 26, and gives
    // null.
    EXPECT_STREQ(scriptTypeName(scriptTypeWord(&eLamp::typeInfo)), "ref");
    EXPECT_EQ(classOfTypeWord(scriptTypeWord(&eLamp::typeInfo)), &eLamp::typeInfo);
    EXPECT_EQ(classOfTypeWord(scriptTypeWord(ST_INT)), nullptr);
}

} // namespace

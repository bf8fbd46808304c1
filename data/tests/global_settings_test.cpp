/*
 * Checks the global settings: how switches change them, which values they keep in the level list,
 * what they print and which native methods they offer to scripts. Switches travel as "parseOption"
 * messages through globalSettingsMsgHandler, which answers 1 for a switch it takes and -1 for one
 * it does not. A fake link backed by two maps takes the place of the level list. theGlobalSettings
 * is one shared object, so the fixture resets it around a test and detaches the link at the end.
 */
#include "data/global_settings.h"
#include "data/lang.h"
#include "data/persistent_values.h"

#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "testing/media_folder_test.h"

#include <bit>
#include <map>
#include <string>
#include <vector>

namespace {

// The level list's values as the settings see them.
std::map<int, float> persistentFloats;
// Kept apart from persistentFloats, so a test can tell which of the two stores a setter wrote to.
std::map<int, float> progressFields;
struct FakeLevelList : ePersistentValueLink {
    // Indexing a map creates a missing entry as 0, so a slot that was not written reads as 0
    // rather than failing.
    float getPersistentFloat(int i) override { return persistentFloats[i]; }
    void setPersistentFloat(int i, float v) override { persistentFloats[i] = v; }
    void setGameProgressField(int i, float v) override { progressFields[i] = v; }
} theFakeLevelList;

class GlobalSettingsTest : public MediaFolderTest {
protected:
    void SetUp() override {
        persistentFloats.clear();
        progressFields.clear();
        setPersistentValueLink(&theFakeLevelList);
        reset();
    }
    void TearDown() override {
        reset();
        // The link is global, so without this step later tests in the process would still read and
        // write these maps.
        setPersistentValueLink(nullptr);
    }

    // Writes the fields directly, because setters such as setLeftHandedControl() print a line and
    // store into the level list. clearPlatform() goes before updatePlatform(), which works out
    // control type, quality and the low flag anew from the platform flags.
    static void reset() {
        eGlobalSettings& s = theGlobalSettings;
        s.difficulty = 1;
        s.clearPlatform();
        s.updatePlatform();
        s.leftHanded = false;
        s.useConvertedBitmaps = false;
        s.log = true;
        s.demo = false;
        s.usa = false;
        s.usePackedArchive = false;
        s.useCompressedFiles = false;
        s.padTrcBypassed = false;
        s.debugRTC = false;
    }

    // Offers switches in order as "parseOption" messages; the answers in order.
    static std::vector<int> offer(std::initializer_list<const char*> switches) {
        std::vector<int> answers;
        // Swallows standard output alone. Warning boxes go to standard error, so a caller can
        // still wrap offer() in stderrOf() to read them.
        stdoutOf([&] {
            for (const char* text : switches) {
                eRefMsg msg(eString("parseOption"), new eString2(eString(text)));
                answers.push_back(globalSettingsMsgHandler(nullptr, &msg));
            }
        });
        return answers;
    }
};

TEST_F(GlobalSettingsTest, DefaultsOfAFreshInstance) {
    eGlobalSettings fresh;
    EXPECT_EQ(fresh.name(), "theGlobalSettings");
    EXPECT_TRUE(fresh.isPCOrSim());
    EXPECT_EQ(fresh.getControlType(), 0);
    EXPECT_EQ(fresh.getQuality(), 100.0f);
    EXPECT_EQ(fresh.getDifficultyLevel(), 1);
    EXPECT_TRUE(fresh.isHighQuality());
    EXPECT_FALSE(fresh.low);
    EXPECT_TRUE(fresh.log);
    EXPECT_TRUE(fresh.isAnimLowQuality);
    EXPECT_FALSE(fresh.canPanAndRotateAroundHero);
}

TEST_F(GlobalSettingsTest, LaterPlatformSwitchesRecomputeControlAndQuality) {
    struct Case {
        std::initializer_list<const char*> switches;
        int controlType;
        float quality;
        bool low;
    };
    // A platform switch recomputes the derived values, so the order counts. "-usebuttons" before
    // "-wii" is lost and leaves control type 0, while after it the type is 1. In the same way
    // "-quality=50" holds after "-pc" but is replaced by 100 when "-pc" comes later. "-low" sets
    // its flag and leaves the quality at 100.
    const Case cases[] = {
        {{"-wii", "-usebuttons"}, 1, 30.0f, true},
        {{"-usebuttons", "-wii"}, 0, 30.0f, true},
        {{"-quality=50", "-pc"}, 0, 100.0f, false},
        {{"-pc", "-quality=50"}, 0, 50.0f, false},
        {{"-ps2"}, 1, 0.0f, true},
        {{"-xbox"}, 1, 100.0f, false},
        {{"-wii", "-xbox"}, 1, 100.0f, false},
        {{"-low"}, 0, 100.0f, true},
        {{"-lowdetail"}, 0, 100.0f, true},
    };
    for (const Case& c : cases) {
        reset();
        std::vector<int> answers = offer(c.switches);
        // The expected vector holds as many ones as there are switches, so a single refused switch
        // fails the row.
        EXPECT_EQ(answers, std::vector<int>(c.switches.size(), 1));
        EXPECT_EQ(theGlobalSettings.controlType, c.controlType);
        EXPECT_EQ(theGlobalSettings.quality, c.quality);
        EXPECT_EQ(theGlobalSettings.low, c.low);
    }
}

TEST_F(GlobalSettingsTest, QualityOutOfRangeWarnsAndKeepsTheValue) {
    std::string boxes = stderrOf([] { offer({"-quality=150", "-quality=-1"}); });
    EXPECT_TRUE(contains(boxes, warning("'-quality=150' out of range. must be [0..100]."))) << boxes;
    EXPECT_TRUE(contains(boxes, warning("'-quality=-1' out of range. must be [0..100]."))) << boxes;
    EXPECT_EQ(theGlobalSettings.quality, 100.0f);
    std::string out = stdoutOf([] { theGlobalSettings.setQuality(42.5f); });
    EXPECT_EQ(out, "theGlobalSettings::setQuality( 42.5% )\n");
    EXPECT_FALSE(theGlobalSettings.isHighQuality());
}

TEST_F(GlobalSettingsTest, QualityThatIsNoFiniteNumberWarnsAndKeepsTheValue) {
    for (const char* text : {"-quality=nan", "-quality=inf", "-quality=high"}) {
        // Unlike 150 or -1, which raise a box, text that gives no finite number is reported on
        // standard output. The switch still counts as taken, so the answer is 1 although the
        // quality stays at 100.
        std::string out = stdoutOf([&] {
            eRefMsg msg(eString("parseOption"), new eString2(eString(text)));
            EXPECT_EQ(globalSettingsMsgHandler(nullptr, &msg), 1) << text;
        });
        EXPECT_TRUE(contains(out, std::string("WARNING: option \"") + text + "\": ")) << out;
        EXPECT_EQ(theGlobalSettings.quality, 100.0f) << text;
    }
}

TEST_F(GlobalSettingsTest, PrefixAndExactSwitches) {
    // The difficulty switch tolerates text after its name, whereas -usax and -demos below are
    // refused because those switches are compared whole.
    EXPECT_EQ(offer({"-easyplease"}), std::vector<int>{1});
    EXPECT_EQ(theGlobalSettings.difficulty, 0);
    EXPECT_EQ(offer({"-hard"}), std::vector<int>{1});
    EXPECT_EQ(theGlobalSettings.difficulty, 2);

    // The three answers of -1 belong to -usax, -demos and -fs; the other nine switches are taken.
    EXPECT_EQ(offer({"-usa", "-usax", "-demo", "-demos", "-nolog", "-userpk", "-usezstr", "-nopadtrc",
                     "-debugrtc", "-useeb", "-fs", "-lefthanded"}),
              (std::vector<int>{1, -1, 1, -1, 1, 1, 1, 1, 1, 1, -1, 1}));
    const eGlobalSettings& s = theGlobalSettings;
    EXPECT_TRUE(s.usa && s.demo && s.usePackedArchive && s.useCompressedFiles && s.padTrcBypassed &&
                s.debugRTC && s.useConvertedBitmaps && s.leftHanded);
    EXPECT_FALSE(s.log);
}

TEST_F(GlobalSettingsTest, LeftHandedAndDifficultyLiveInTheLevelList) {
    std::string out = stdoutOf([] {
        theGlobalSettings.setLeftHandedControl(true);
        theGlobalSettings.setDifficultyLevel(2);
        theGlobalSettings.setLow(false);
    });
    EXPECT_EQ(
        out,
        "theGlobalSettings::setLeftHandedControl(1)\n DIF LEVEL SET 2\ntheGlobalSettings::setLow(false)\n");
    // Left-handed control goes to persistent slot 7 as 1.0, the difficulty to game progress field
    // 0.
    EXPECT_EQ(persistentFloats[7], 1.0f);
    EXPECT_EQ(progressFields[0], 2.0f);

    // Cleared first, so that a true answer after begin() can only have come from slot 7.
    theGlobalSettings.leftHanded = false;
    theGlobalSettings.begin(nullptr, nullptr);
    EXPECT_TRUE(theGlobalSettings.isLeftHandedControl());
    // A stored 0.5 reads back as off, so not every value above zero means on.
    persistentFloats[7] = 0.5f;
    theGlobalSettings.begin(nullptr, nullptr);
    EXPECT_FALSE(theGlobalSettings.isLeftHandedControl());
    theGlobalSettings.end(nullptr, nullptr);
}

TEST_F(GlobalSettingsTest, BuildOutputNameAndLowQualityNotes) {
    EXPECT_EQ(theGlobalSettings.getBuildOutputName(eString("levels\\farm")),
              "levels\\farm\\_build\\_output.ar");
    // The Wii build gets a suffix between the file name and its extension; the PC name above has
    // none.
    offer({"-wii"});
    EXPECT_EQ(theGlobalSettings.getBuildOutputName(eString("levels\\farm")),
              "levels\\farm\\_build\\_output_wii.ar");
    std::string out = stdoutOf([] {
        theGlobalSettings.setLowQualityTextures(true);
        theGlobalSettings.setLowQualityShaders(false);
    });
    // One line for two calls: switching a low quality option off prints nothing.
    EXPECT_EQ(out, "INFO: using low quality textures...\n");
    EXPECT_TRUE(theGlobalSettings.lowQualityTextures);
    EXPECT_FALSE(theGlobalSettings.lowQualityShaders);
}

// Keeps every native method declared on "enum", in order.
class RecordingEnumMsg : public eEnumMsg {
public:
    // What is needed to call a declared method later: the method, the adapter that moves its
    // arguments and result over the script stack, and the types on both sides.
    struct Function {
        std::string name;
        NativeMethod method;
        NativeAdapter adapter;
        ScriptTypeWord result;
        std::vector<ScriptTypeWord> arguments;
    };
    // The argument types come as a bare pointer and a count, so they are copied into a vector that
    // no longer depends on the caller's array.
    void enumFunction(const char* name, NativeMethod method, const eTypeInfo*, NativeAdapter adapter,
                      int argumentCount, ScriptTypeWord resultType,
                      const ScriptTypeWord* argumentTypes) override {
        functions.push_back({name, method, adapter, resultType,
                             std::vector<ScriptTypeWord>(argumentTypes, argumentTypes + argumentCount)});
    }
    // Gives the first match, or null when the name was not declared. The pointer aims into the
    // vector, so it must not be kept while more functions are recorded.
    const Function* find(const std::string& name) const {
        for (const Function& f : functions)
            if (f.name == name)
                return &f;
        return nullptr;
    }
    std::vector<Function> functions;
};

TEST_F(GlobalSettingsTest, ScriptInterfaceIsDeclaredAndCallable) {
    RecordingEnumMsg msg;
    // The answer -1 does not mean that nothing was done: the handler has declared its methods on
    // the message by then.
    EXPECT_EQ(globalSettingsMsgHandler(nullptr, &msg), -1);
    std::vector<std::string> names;
    for (const auto& f : msg.functions)
        names.push_back(f.name);
    // The whole list in order of declaration, so adding, dropping or moving a script method means
    // changing it here as well.
    EXPECT_EQ(names, (std::vector<std::string>{"isFinal",
                                               "isPC",
                                               "isPCOrSim",
                                               "isXbox",
                                               "isXboxOrSim",
                                               "isWii",
                                               "isWiiOrSim",
                                               "isPS2",
                                               "isPS2OrSim",
                                               "isPSP",
                                               "isDemo",
                                               "getQuality",
                                               "setDifficultyLevel",
                                               "getDifficultyLevel",
                                               "isLeftHandedControl",
                                               "setLeftHandedControl",
                                               "getControlType",
                                               "isUsingWiimote",
                                               "enableXboxXMPMusic",
                                               "getLangID",
                                               "isPadTrcBypassed",
                                               "isDebugUI",
                                               "isDebugFX",
                                               "isDebugAI",
                                               "isDebugHorse",
                                               "isDebugQuest",
                                               "isDebugSound",
                                               "isDebugAnim"}));

    // An adapter receives the place just past the top of the script stack, takes its arguments
    // from below it, pushes a result if there is one and returns the new top. getQuality has no
    // argument and one result, so the top moves from stack to stack + 1.
    ScriptWord stack[4] = {};
    const auto* getQuality = msg.find("getQuality");
    ASSERT_NE(getQuality, nullptr);
    EXPECT_EQ(getQuality->result, ST_FLOAT);
    EXPECT_EQ(getQuality->adapter(&theGlobalSettings, getQuality->method, stack), stack + 1);
    // The stack word carries the float's bit pattern in its low 32 bits, so it is reinterpreted; a
    // plain conversion would give a huge number instead of 100.
    EXPECT_EQ(std::bit_cast<float>(std::uint32_t(stack[0])), 100.0f);

    const auto* setDifficulty = msg.find("setDifficultyLevel");
    ASSERT_NE(setDifficulty, nullptr);
    EXPECT_EQ(setDifficulty->arguments, std::vector<ScriptTypeWord>{ST_INT});
    stack[0] = 2;
    stdoutOf([&] {
        // The one argument lies in stack[0], so the top goes in as stack + 1 and, with no result
        // to push, comes back as stack.
        EXPECT_EQ(setDifficulty->adapter(&theGlobalSettings, setDifficulty->method, stack + 1), stack);
    });
    EXPECT_EQ(theGlobalSettings.getDifficultyLevel(), 2);

    theLang.langID = "de";
    const auto* getLangID = msg.find("getLangID");
    ASSERT_NE(getLangID, nullptr);
    EXPECT_EQ(getLangID->result, ST_STR);
    EXPECT_EQ(getLangID->adapter(&theGlobalSettings, getLangID->method, stack), stack + 1);
    // A string result is a pointer to its text block stored in the stack word. The caller holds a
    // reference to that block and has to release it after reading.
    auto* block = reinterpret_cast<eString::Block*>(stack[0]);
    EXPECT_STREQ(block->text(), "de");
    eString::releaseBlock(block);
    // The fixture resets the settings but not theLang, so the language is put back here.
    theLang.langID = "en";
}

} // namespace

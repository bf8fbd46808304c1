/*
 * Pins down what the native classes offer to scripts. A class's handler, called without an object,
 * answers an enumeration message by declaring its functions and messages; a log turns each into a
 * line of text, and the tests compare the first lines with a fixed list, order included. The same
 * handler also takes command line switches, which the last test sends to the game class. Classes
 * must be registered before their handlers are asked, and theGame is shared, so a test that
 * changes its settings has to put them back.
 */
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/gamelet/player_profile.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card.h"
#include "lang/boxes.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every declaration as one line: "name(argument types) result", or "message name(class)".
class DeclarationLog : public eEnumMsg {
public:
    // Called once per declared function. The arguments array holds count type words, which are
    // joined by commas without a space, so two arguments read as "(int,bool)".
    void enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter adapter, int count,
                      ScriptTypeWord result, const ScriptTypeWord* arguments) override {
        std::string line = std::string(name) + "(";
        for (int i = 0; i < count; ++i)
            line += std::string(i ? "," : "") + scriptTypeName(arguments[i]);
        lines.push_back(line + ") " + scriptTypeName(result));
        // Each function must come with an adapter. A null one fails the test under the function's
        // name, though its line is still logged.
        EXPECT_NE(adapter, nullptr) << name;
    }
    void enumMessage(const char* name, const eTypeInfo* argument) override {
        // A message declared without an argument class is logged with empty brackets.
        lines.push_back(std::string("message ") + name + "(" + (argument ? argument->name() : "") + ")");
    }
    std::vector<std::string> lines;
};

// Registers the classes first, then asks the type itself; calling this for several types is fine,
// as each call has a log of its own.
std::vector<std::string> declarationsOf(const eTypeInfo& type) {
    registerFrameworkClasses();
    DeclarationLog log;
    // The null object is enough because declaring concerns the class and not an instance.
    type.handler()(nullptr, &log);
    // Only the class's own: the parent's follow the first "Gadget" declaration.
    return log.lines;
}

// Cuts the log down to the part under test, so whatever is declared after the expected lines, such
// as the parent's functions, is not compared. The minimum keeps the end iterator inside a list
// shorter than n, which then fails the comparison instead of being read past its end.
std::vector<std::string> head(const std::vector<std::string>& lines, std::size_t n) {
    return std::vector<std::string>(lines.begin(), lines.begin() + std::min(n, lines.size()));
}

TEST(ScriptInterface, TheGameDeclaresItsMethodsInOrder) {
    const std::vector<std::string> expected = {
        "enablePersistentBool(int) void",
        "disablePersistentBool(int) void",
        "getPersistentBool(int) bool",
        "setPersistentBool(int,bool) void",
        "getNumItems(int) int",
        "getPersistentFloat(int) float",
        "setPersistentFloat(int,float) void",
        "getLastVisitedLevel() int",
        "getLastVisitedLevelLevelDiskName() str",
        "syncSession() void",
        "clearCheckPointData() void",
        "getCurrentLevelDiskName() str",
        "getLevelDiskName(int) str",
        "getCount() int",
        "getCurrentLevel() int",
        "getNumCoins() int",
        "setNumCoins(int) void",
        "isMPMode() bool",
        "isDirty() bool",
        "markCurrentLevelAsFinished() void",
        "setProfileNameA(str) void",
        "setProfileName(wstr) void",
        "unApplyProfileName() void",
        "applyProfileName() void",
        "isProfileNameEntered() bool",
        "newGame() void",
        "abandonGame() void",
        "getCurrentLevelFloatProp(str,float) float",
        "getCurrentLevelIntProp(str,int) int",
        "getCurrentLevelBoolProp(str,bool) bool",
        "getCurrentLevelStringProp(str,str) str",
        "getCurrentLevelPoint3Prop(str,pt3f) pt3f",
        "getGameProgressField(int) float",
        "setGameProgressField(int,float) void",
        "setMaxDeltaClampValue(float) void",
        "enterCheatEntering(ref) void",
        "leaveCheatEntering() void",
        "canEnterCheat() bool",
        "isCheatActive() bool",
        "getObserverEyePos() pt3f",
        "getObserverTargetPos() pt3f",
        "message setLastVisitedLevel(eFloat)",
    };
    // The game's single message comes after all its functions. Adding, renaming, moving or
    // retyping one of these declarations changes a line, so the list above has to be changed with
    // it.
    EXPECT_EQ(head(declarationsOf(eLevelList::typeInfo), expected.size()), expected);
}

TEST(ScriptInterface, TheMemoryCardDeclaresItsMethodsInOrder) {
    const std::vector<std::string> expected = {
        "getSlotProfileNameW(int) wstr",
        "getSlotProfileNameA(int) str",
        "getSlotLength(int) int",
        "getNumSlots() int",
        "setActiveProfile(int) void",
        "getActiveProfile() int",
        "beginSearch() void",
        "isProcessingBeginSearch() bool",
        "loadSlotAndDeserialize(int) bool",
        "testDeviceStatus(bool) int",
        "getFreeSpace() int",
        "init() void",
        "getSlotProgressField(int,int) float",
        "dumpDirContents() void",
        "checkForSpace() bool",
        "isFormated() bool",
        "format() bool",
        "setCardID() void",
        "cardHasChanged() bool",
        "enableAutosave() void",
        "disableAutosave() void",
        "isAutosaveEnabled() bool",
        "isCardSwaped() bool",
        "setNewCard() void",
        "getNoSpaceReason() int",
        "spawnBrowser() void",
        "setIsSlotSet(bool) void",
        "getIsSlotSet() bool",
    };
    // Asked of the class eMemoryCard, so no card has to exist for this.
    EXPECT_EQ(head(declarationsOf(eMemoryCard::typeInfo), expected.size()), expected);
}

TEST(ScriptInterface, TheAutosaverDeclaresItsMethodsInOrder) {
    const std::vector<std::string> expected = {
        "beginAutosave(bool) void",
        "endAutosave() void",
        "isAutosave() bool",
        "isAutosaveFailed() bool",
    };
    EXPECT_EQ(head(declarationsOf(eAutosaver::typeInfo), expected.size()), expected);
}

TEST(ScriptInterface, APlayerProfileGivesItsNickAsText) {
    const std::vector<std::string> expected = {"getNick() str", "setLeftHanded(bool) void",
                                               "isLeftHanded() bool"};
    EXPECT_EQ(head(declarationsOf(ePlayerProfile::typeInfo), expected.size()), expected);
    // Made through the type's own factory, which returns a more general pointer, hence the cast.
    // The reference keeps the profile alive for the test.
    eRef<ePlayerProfile> profile(static_cast<ePlayerProfile*>(ePlayerProfile::typeInfo.create()));
    ASSERT_NE(profile.get(), nullptr);
    // A new profile has an empty nick, not a null one.
    EXPECT_STREQ(profile->getNick().c_str(), "");
    // The nick is set as wide text and read back as narrow text, the "str" that getNick is
    // declared with.
    profile->setNick(eWString("Rider"));
    EXPECT_STREQ(profile->getNick().c_str(), "Rider");
    profile->setLeftHanded(true);
    EXPECT_TRUE(profile->isLeftHanded());
}

TEST(ScriptInterface, TheGameTakesItsSwitchesAndMessages) {
    registerFrameworkClasses();
    // Wraps a switch in a "parseOption" message and hands it to the class's handler without an
    // object. The answer is 1 when the switch was taken and -1 when it was left for others.
    auto offer = [](const char* text) {
        eRef<eRefMsg> msg = new eRefMsg("parseOption", new eString2(eString(text)));
        return eLevelList::typeInfo.handler()(nullptr, msg);
    };
    int answer = 0;
    // The number stands directly after the letter: "-c2" switches on cheat 2, which then reports
    // itself by number and by name.
    std::string out = stdoutOf([&] { answer = offer("-c2"); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(out, "eCheatCode::enableCheat: 2\nUNLOCK_ALL\n");
    EXPECT_TRUE(theGame.cheats().isEnabled(2));
    EXPECT_EQ(offer("-c=3"), -1) << "the gamelet's option function takes it";
    // It begins like the cheat switch, but no number follows the "-c", so it is not taken for one.
    EXPECT_EQ(offer("-compile"), -1);
    EXPECT_EQ(offer("-donotlocalizelevelsnames"), 1);
    EXPECT_TRUE(theGame.doNotLocalizeLevelNames);
    // Put back at once, since theGame outlives this test.
    theGame.doNotLocalizeLevelNames = false;

    // The level number arrives as a float and is cut, not rounded: 2.9 gives level 2. This message
    // goes to theGame itself, as it changes the state of an instance.
    eFloatMsg visit("setLastVisitedLevel", 2.9f);
    EXPECT_EQ(theGame.handleMsg(&visit), 1);
    EXPECT_EQ(theGame.getLastVisitedLevel(), 2);
    theGame.setLastVisitedLevel(-1);
}

} // namespace

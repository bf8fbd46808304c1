/*
 * Checks how command-line switches are shared out between the application and the registered
 * classes. Tests send their arguments through dispatch(), which captures standard output; a switch
 * the application takes changes its own or global settings, and the others travel as parseOption
 * messages to fake classes whose handlers log into theOffers. A handler's answer decides what
 * follows: -1 declines, 1 takes the switch and lets it go on, 0 takes it and ends the offering.
 * Recorders stand in for the net manager and the multiplayer game. Much of the state is global, so
 * the fixture resets it around each test.
 */
#include "app_test_support.h"

#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/app/net_link.h"
#include "engine/app/render_link.h"
#include "engine/window/window.h"
#include "engine/world/trash.h"
#include "io/raw_file.h"
#include "lang/msg.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/dump_switches.h"
#include "script/runtime/interpreter/dump_mgr.h"
#include "script/vocabulary/boxes.h"
#include "sound/sound_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Who was offered what, as "class:switch".
std::vector<std::string> theOffers;

// Both casts are unchecked, so this may be called only for a parseOption message carrying an
// eString2 box. The text is returned as its own std::string and does not depend on the message
// afterwards.
std::string switchOf(eMsg* msg) {
    auto* boxed = static_cast<eString2*>(static_cast<eRefMsg*>(msg)->object());
    return boxed->getValue().c_str();
}

// Declines everything.
int firstHandler(eObject*, eMsg* msg) {
    // The name test must come first, because another message need not carry the string box that
    // switchOf() reads.
    if (msg->name() == "parseOption")
        theOffers.push_back("first:" + switchOf(msg));
    return -1;
}

// Takes "-hidden" for itself alone, and "-shared" letting the others see it too.
int secondHandler(eObject*, eMsg* msg) {
    if (msg->name() != "parseOption")
        return -1;
    std::string text = switchOf(msg);
    // Logged before the decision, so a switch this class takes shows up in theOffers as well.
    theOffers.push_back("second:" + text);
    if (text == "-hidden")
        return 0;
    if (text == "-shared")
        return 1;
    return -1;
}

int thirdHandler(eObject*, eMsg* msg) {
    if (msg->name() == "parseOption")
        theOffers.push_back("third:" + switchOf(msg));
    return -1;
}

// These records are registered by address, so they need static storage; constinit also has them
// ready before any run-time initialisation.
constinit eTypeInfo FIRST{"OptionFirst", 0x7E570001, nullptr, nullptr, firstHandler, eTypeInfo::CONCRETE};
constinit eTypeInfo SECOND{"OptionSecond", 0x7E570002, nullptr, nullptr, secondHandler, eTypeInfo::CONCRETE};
// A class without a handler is skipped.
constinit eTypeInfo SILENT{"OptionSilent", 0x7E570003, nullptr, nullptr, nullptr, eTypeInfo::CONCRETE};
constinit eTypeInfo THIRD{"OptionThird", 0x7E570004, nullptr, nullptr, thirdHandler, eTypeInfo::CONCRETE};

// Each flag starts at the opposite of what its switch sets, so a call that never arrives fails the
// test: "-dedicated" must turn localDisplay off, "-record" and "-play" must turn theirs on.
class RecordingNetManager : public eNetMgrLink {
public:
    void setServerAddress(const eString& value) override {
        address = value.c_str();
        addressGiven = true;
    }
    void setLocalDisplay(bool on) override { localDisplay = on; }
    void setDemoRecord(bool on) override { record = on; }
    void setDemoPlay(bool on) override { play = on; }
    std::string address;
    bool addressGiven = false;
    bool localDisplay = true;
    bool record = false;
    bool play = false;
};

class RecordingGame : public eMPGameLink {
public:
    int playerCount() const override { return players; }
    void setPlayerCount(int count) override { players = count; }
    // Starts at 1 so that the change to 2 made by "-net=" is visible.
    int players = 1;
};

// Owns the recorders and the application under test. The global links point into this object, so
// they must not outlive it.
class OptionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        theOffers.clear();
        clearDebugKeyCounts();
        MemoryTracker::reset();
        setNetMgrLink(&net);
        setMPGameLink(&game);
        // Registration order is the order of offering. SILENT sits before THIRD on purpose: if a
        // class without a handler ended the round, the "third:" entries would be missing.
        for (const eTypeInfo* record : {&FIRST, &SECOND, &SILENT, &THIRD})
            Object::registerTypeInfo(record);
    }
    void TearDown() override {
        TypeInfo::releaseRegistry();
        // The recorders die with the fixture, so the global links are cleared before their
        // pointers go stale.
        setNetMgrLink(nullptr);
        setMPGameLink(nullptr);
        MemoryTracker::reset();
        clearDebugKeyCounts();
        // "-nosound" and "-aspect" change settings outside the application object, which a new
        // fixture would not bring back.
        setNoSoundDevice(false);
        setSilenceAll(false);
        setAspectRatio(4, 3);
        ShellTest::TearDown();
    }

    // Dispatches the arguments (program name first) and returns standard output.
    std::string dispatch(std::vector<const char*> arguments) {
        // parseOptions() expects the argv layout, where entry 0 is the program name and is not
        // treated as a switch.
        arguments.insert(arguments.begin(), "tembrall2");
        testing::internal::CaptureStdout();
        // The cast only fits the argv type. The entries are string literals, so lower-casing has
        // to work on a copy; writing into a literal is undefined.
        application.parseOptions(int(arguments.size()), const_cast<char**>(arguments.data()));
        // Ends the capture begun above; googletest allows one stdout capture at a time, so the two
        // calls must stay paired.
        return testing::internal::GetCapturedStdout();
    }

    RecordingNetManager net;
    RecordingGame game;
    eApplication application;
};

// Two switches and three handlers would make six offers. Only five are logged, since the second
// class answers 0 to "-hidden" and the third never hears of it.
TEST_F(OptionTest, SwitchesAreOfferedInRegistrationOrderAndAZeroAnswerHidesThemFromLaterClasses) {
    std::string out = dispatch({"-shared", "-hidden"});
    EXPECT_EQ(theOffers, (std::vector<std::string>{"first:-shared", "second:-shared", "third:-shared",
                                                   "first:-hidden", "second:-hidden"}));
    EXPECT_EQ(out, "");
}

TEST_F(OptionTest, UnclaimedSwitchesAreReportedLowerCasedAndPlaceholdersTravelLikeAnyOther) {
    std::string out = dispatch({"-FS", "-fluffy", "levelname"});
    EXPECT_EQ(out, "WARNING: option \"-fs\" not recognized by any class.\n"
                   "WARNING: option \"-fluffy\" not recognized by any class.\n"
                   "WARNING: option \"levelname\" not recognized by any class.\n");
    // Lower-casing comes before the offer, so handlers compare against lower-case text. Three
    // arguments declined by three handlers give the nine entries.
    EXPECT_EQ(theOffers.front(), "first:-fs");
    EXPECT_EQ(theOffers.size(), 9u);
}

TEST_F(OptionTest, ApplicationSwitchesAreTakenBeforeAnyClassSeesThem) {
    std::string out = dispatch({"-noproxy", "-f", "-ml", "-write"});
    EXPECT_TRUE(theOffers.empty());
    EXPECT_EQ(out, "");
    EXPECT_TRUE(application.isNoProxy());
    EXPECT_TRUE(application.isFontArchive());
    EXPECT_TRUE(application.isCapturingFrames());
}

TEST_F(OptionTest, MemoryTrackerStaysOnOnlyWhenAsked) {
    dispatch({"-memorytrackerwii"});
    EXPECT_TRUE(theOffers.empty());
    EXPECT_FALSE(eMemoryTracker::isEnabled());

    // Starts the second half from a fresh tracker, so its result owes nothing to the first
    // dispatch.
    MemoryTracker::reset();
    std::string out = dispatch({"-memorytracker"});
    EXPECT_TRUE(eMemoryTracker::isEnabled());
    // The switch still travels on, and nobody here takes it.
    EXPECT_EQ(out, "WARNING: option \"-memorytracker\" not recognized by any class.\n");
}

TEST_F(OptionTest, DebugKeySwitchesKeepTheKeysCase) {
    dispatch({"-kV", "-KW", "-kx=300", "-ky=2"});
    EXPECT_EQ(getDebugKeyCount('V'), 1);
    EXPECT_EQ(getDebugKeyCount('v'), 0);
    // After a capital K the key arrives in lower case: "-KW" counts for 'w', while "-kV" above
    // counts for 'V'.
    EXPECT_EQ(getDebugKeyCount('w'), 1);
    // Counts keep their low eight bits: 300 - 256 = 44.
    EXPECT_EQ(getDebugKeyCount('x'), 300 & 0xFF);
    EXPECT_EQ(getDebugKeyCount('y'), 2);
    EXPECT_TRUE(theOffers.empty());
}

TEST_F(OptionTest, SwitchesTheApplicationDeclinesReachTheClasses) {
    // "-k" alone, a four-character "-k" switch, and "-p" without a number.
    std::string out = dispatch({"-k", "-kab", "-pal"});
    EXPECT_EQ(theOffers,
              (std::vector<std::string>{"first:-k", "second:-k", "third:-k", "first:-kab", "second:-kab",
                                        "third:-kab", "first:-pal", "second:-pal", "third:-pal"}));
    EXPECT_NE(out.find("\"-pal\""), std::string::npos);
}

TEST_F(OptionTest, SwitchesWithValuesSetWhatTheyName) {
    dispatch({"-p7", "-animspeed=2.5", "-fdt=2", "-aspect=16:9", "-nosound", "-z13", "-dvis", "-eds", "-edn",
              "-ad=horse", "-md=a:b"});
    // "-p7" does two things: it sets the count of the backslash key to 7, and that selects the
    // statistics mode checked next.
    EXPECT_EQ(getDebugKeyCount('\\'), 7);
    EXPECT_EQ(application.getStatsMode(), STATS_GRAPH_X4);
    EXPECT_EQ(application.getTimeScale(), 2.5f);
    EXPECT_EQ(application.getFixedFrameStepFrames(), 2.0f);
    EXPECT_EQ(aspectRatio(), 16.0f / 9.0f);
    // The width follows from the aspect ratio and a height of 448: 448 * 16 / 9 is about 796.4.
    EXPECT_EQ(virtualScreenWidth(), 16.0f / 9.0f * 448.0f);
    EXPECT_TRUE(noSoundDevice());
    EXPECT_TRUE(silenceAll());
    // The digits of "-z13" are read one by one, so shapes 1 and 3 are shown and 2 is not.
    EXPECT_TRUE(theTrash.isShown(1));
    EXPECT_TRUE(theTrash.isShown(3));
    EXPECT_FALSE(theTrash.isShown(2));
    EXPECT_TRUE(theTrash.isEnabled());
    EXPECT_EQ(renderDebugFlags() & 0x03800000u, 0x03800000u);
    EXPECT_TRUE(dumpActorSubtree());
    EXPECT_TRUE(dumpActorStates());
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(dumpMgr().animDumpNames.count(), 1);
    EXPECT_EQ(dumpMgr().animDumpNames[0].pattern, "horse");
    ASSERT_EQ(dumpMgr().traceNames.count(), 1);
    // "-md=a:b" splits at the colon: "a" becomes a name to trace and "b" an exclusion.
    EXPECT_EQ(dumpMgr().traceNames[0].pattern, "a");
    ASSERT_EQ(dumpMgr().traceExclusions.count(), 1);
    EXPECT_EQ(dumpMgr().traceExclusions[0], "b");
    EXPECT_TRUE(theOffers.empty());

    dispatch({"-dds", "-ddn"});
    EXPECT_FALSE(dumpActorSubtree());
    EXPECT_FALSE(dumpActorStates());
    // The fixture's TearDown does not touch shapes, render flags or dump lists, so the test clears
    // them itself.
    theTrash.hideAll();
    setRenderDebugFlags(0);
    dumpMgr().clear();
}

TEST_F(OptionTest, DebugShapeSwitchWarnsAboutWhatIsNoDigit) {
    std::string out = dispatch({"-z4q"});
    // The valid digit still takes effect; only the 'q' is reported, along with the whole switch.
    EXPECT_TRUE(theTrash.isShown(4));
    EXPECT_NE(out.find("-z4q"), std::string::npos);
    EXPECT_NE(out.find("'q'"), std::string::npos);
    theTrash.hideAll();
}

TEST_F(OptionTest, NetworkSwitchesGoToTheNetManagerAndTheMultiplayerGame) {
    dispatch({"-net="});
    // With nothing after the equals sign, the address falls back to the local machine.
    EXPECT_EQ(net.address, "127.0.0.1");
    EXPECT_EQ(game.players, 2) << "a client needs the same player slots as its server";
    dispatch({"-net=10.0.0.2", "-dedicated", "-record"});
    EXPECT_EQ(net.address, "10.0.0.2");
    EXPECT_FALSE(net.localDisplay);
    EXPECT_TRUE(net.record);
    // "-play" begins like the statistics switch "-p<number>", which must let it through.
    dispatch({"-play"});
    EXPECT_TRUE(net.play);
    dispatch({"-net"});
    EXPECT_EQ(net.address, "");
    EXPECT_EQ(game.players, 2);
}

TEST_F(OptionTest, NumbersTheSwitchesCannotUseAreWarningsThatKeepTheDefaults) {
    struct Case {
        const char* argument;
        const char* reason;
    };
    // 99999999999 is a well-formed number but exceeds 2147483647, the largest 32-bit int. 9999999
    // would fit an int and fails only the switch's own limit of 2097151, which is 2^21 - 1.
    const Case cases[] = {
        {"-fdt=-2", "'-2' is out of range (at least 0)"},
        {"-fdt=nan", "'nan' is not a finite number"},
        {"-fdt=soon", "'soon' is not a number"},
        {"-animspeed=inf", "'inf' is not a finite number"},
        {"-animspeed=-1", "'-1' is out of range (at least 0)"},
        {"-kx=99999999999", "'99999999999' is out of range"},
        {"-p99999999999", "'99999999999' is out of range"},
        {"-glevm=-99999999999", "'-99999999999' is out of range"},
        {"-evf-ge9999999", "'9999999' is out of range (0 to 2097151)"},
    };
    // One switch per dispatch, so the captured output must equal exactly one warning.
    for (const Case& c : cases) {
        std::string out = dispatch({c.argument});
        EXPECT_EQ(out, std::string("WARNING: option \"") + c.argument + "\": " + c.reason +
                           "; the option is ignored.\n");
    }
    EXPECT_EQ(application.getFixedFrameStepFrames(), 0.0f);
    EXPECT_EQ(application.getTimeScale(), 1.0f);
    EXPECT_EQ(getDebugKeyCount('x'), 0);
    EXPECT_EQ(getDebugKeyCount('\\'), 0);
    EXPECT_EQ(application.getStatsMode(), STATS_OFF);
    EXPECT_TRUE(theOffers.empty()) << "each switch is the application's even with a bad number";
    // These flags belong to RawFS and not to the fixture, so they are put back here for later
    // tests.
    RawFS::setVerboseLocal(false);
    RawFS::setVerboseRemote(false);
}

// For these switches a value that cannot be read at all ends the program, whereas "-fdt=soon"
// above only warns. An aspect ratio also needs both sides above zero: "16:0" and "-4:3" contain
// numbers and are still refused.
TEST_F(OptionTest, MalformedSwitchesAreFatal) {
    struct Case {
        const char* argument;
        const char* message;
    };
    const Case cases[] = {
        {"-kx=zz", "-k option format must be -kx or -kx=n"},
        {"-glevm=a", "-glevm option format must be -glevm=n"},
        {"-animspeed=fast", "-animspeed format must be -animspeed=f"},
        {"-aspect=16:0", "-aspect=16:0: wrong format, '-aspect=w:h' expected."},
        {"-aspect=-4:3", "-aspect=-4:3: wrong format, '-aspect=w:h' expected."},
        {"-aspect=wide", "-aspect=wide: wrong format, '-aspect=w:h' expected."},
    };
    // Calls parseOption() directly instead of dispatch(), so no stdout capture is open when the
    // fatal error strikes.
    for (const Case& c : cases)
        EXPECT_EQ(fatalMessage([&] { application.parseOption(c.argument); }), c.message) << c.argument;
}

} // namespace

// The input script's lines: each kind read with its defaults, and each bad line refused naming the
// file and the line.
#include "app/input_script.h"
#include "engine/app/application.h"
#include "engine/window/pads.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines are out of frame order on purpose: frame 30 stands before frame 12, and the parser
// must hand back 12 first. Events of one frame keep the order of their lines, as the pairs at 40
// and 50 show. The comment line, the blank line and the trailing "# arrow" yield no event.
TEST(InputScript, ReadsEveryKindOfEventInFrameOrder) {
    const std::string text = "# menu run\n"
                             "30 key Down down   # arrow\n"
                             "\n"
                             "12 key 0x1C up\n"
                             "40 button 0 down\n"
                             "40 button 1 KF_CANCEL up\n"
                             "41 button start down\n"
                             "50 axis leftY -0.75\n"
                             "50 axis 1 rightX 1\n"
                             "60 pointer 0.25 1\n"
                             "70 mouse Right down\n"
                             "80 focus lost\n"
                             "90 focus Gained\n"
                             "95 devkey j\n"
                             "96 window pointer 0.5 0.125\n"
                             "97 Window Mouse left up\n";
    std::vector<eInputEvent> events;
    std::string error;
    // An assertion rather than an expectation, so a refused script ends the test here with the
    // parser's own message.
    ASSERT_TRUE(parseInputScript(text, "run.txt", events, error)) << error;
    struct Expected {
        int frame;
        eInputEvent::Kind kind;
        int pad;
        int code;
        bool down;
        float x;
        float y;
        bool queued = false;
    };
    // Fields a line doesn't give stay at zero. "button 0 down" has no pad, so its 0 is the logical
    // button and the pad defaults to 0; in "button 1 KF_CANCEL up" the extra argument makes the 1
    // a pad. Button names are taken without "KF_" and in lower case. Focus reuses the down field,
    // true for gained, and a developer key carries its character as the code. The "window" prefix
    // changes nothing but queued.
    const Expected expected[] = {
        {12, eInputEvent::KEY, 0, 0x1C, false, 0.0f, 0.0f},
        {30, eInputEvent::KEY, 0, 0xD0, true, 0.0f, 0.0f},
        {40, eInputEvent::BUTTON, 0, KF_ACCEPT, true, 0.0f, 0.0f},
        {40, eInputEvent::BUTTON, 1, KF_CANCEL, false, 0.0f, 0.0f},
        {41, eInputEvent::BUTTON, 0, KF_START, true, 0.0f, 0.0f},
        {50, eInputEvent::AXIS, 0, 1, false, -0.75f, 0.0f},
        {50, eInputEvent::AXIS, 1, 2, false, 1.0f, 0.0f},
        {60, eInputEvent::POINTER, 0, 0, false, 0.25f, 1.0f},
        {70, eInputEvent::MOUSE, 0, 1, true, 0.0f, 0.0f},
        {80, eInputEvent::FOCUS, 0, 0, false, 0.0f, 0.0f},
        {90, eInputEvent::FOCUS, 0, 0, true, 0.0f, 0.0f},
        {95, eInputEvent::DEVELOPER_KEY, 0, 'j', false, 0.0f, 0.0f},
        {96, eInputEvent::POINTER, 0, 0, false, 0.5f, 0.125f, true},
        {97, eInputEvent::MOUSE, 0, 0, false, 0.0f, 0.0f, true},
    };
    // The loop below indexes expected by the number of events, so a surplus event would read past
    // the array if this didn't stop the test.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].frame, expected[i].frame);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].pad, expected[i].pad);
        EXPECT_EQ(events[i].code, expected[i].code);
        EXPECT_EQ(events[i].down, expected[i].down);
        // Exact comparison works because values such as -0.75 and 0.125 have exact binary forms; a
        // value like 0.1 would need a float literal to match.
        EXPECT_EQ(events[i].x, expected[i].x);
        EXPECT_EQ(events[i].y, expected[i].y);
        EXPECT_EQ(events[i].queued, expected[i].queued);
    }
}

// The messages are compared whole, so rewording one in the parser means changing it here. The
// argument count decides how a number is read: "button 2 ACCEPT down" fails on pad 2, while
// "button 37 down" fails on logical button 37. After "window", the arguments are counted for the
// inner event, so the error names 'mouse'.
TEST(InputScript, RefusesBadLinesNamingFileAndLine) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"key Down down", "frame 'key' is not a whole number"},
        {"-3 key Down down", "frame '-3' is not a whole number"},
        {"5", "an event needs a frame and a kind"},
        {"5 jump", "unknown event 'jump'"},
        {"5 key Down", "'key' takes 2 arguments"},
        {"5 key NoSuchKey down", "unknown key 'NoSuchKey'"},
        {"5 key 256 down", "scan code '256' is not within 1..255"},
        {"5 key Down pressed", "'pressed' is not down or up"},
        {"5 button 2 ACCEPT down", "pad '2' is not 0 or 1"},
        {"5 button 37 down", "unknown logical button '37'"},
        {"5 button KF_FLY down", "unknown logical button 'KF_FLY'"},
        {"5 axis leftZ 0.5", "unknown axis 'leftZ'"},
        {"5 axis leftX 1.5", "axis value '1.5' is not within -1..1"},
        {"5 axis leftX half", "axis value 'half' is not within -1..1"},
        {"5 pointer 0.5", "'pointer' takes 2 arguments"},
        {"5 pointer 0.5 -0.1", "pointer '0.5 -0.1' is not within 0..1"},
        {"5 mouse wheel down", "unknown mouse button 'wheel'"},
        {"5 window", "'window' takes pointer or mouse"},
        {"5 window key Down down", "'window' takes pointer or mouse"},
        {"5 window pointer 0.5 1.5", "pointer '0.5 1.5' is not within 0..1"},
        {"5 window mouse left", "'mouse' takes 2 arguments"},
        {"5 button 0 1 ACCEPT down", "'button' takes 2 to 3 arguments"},
        {"5 focus", "'focus' takes 1 arguments"},
        {"5 focus away", "'away' is not lost or gained"},
        {"5 devkey", "'devkey' takes 1 arguments"},
        {"5 devkey jk", "developer key 'jk' is not one printable character"},
        {"5 devkey \x7f", "developer key '\x7f' is not one printable character"},
    };
    // The bad line always comes third, after a good event and a comment, so the expected "(3)"
    // also proves that comment lines are counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<eInputEvent> events;
        std::string error;
        EXPECT_FALSE(parseInputScript(std::string("1 key Down down\n# fine so far\n") + c.line + "\n",
                                      "scripts/menu.txt", events, error));
        EXPECT_EQ(error, std::string("scripts/menu.txt(3): ") + c.error);
        // The good event on the first line must not be left behind: a script is taken whole or not
        // at all.
        EXPECT_TRUE(events.empty());
    }
}

// The game's keyboard answers no developer key; a scripted one still reaches the engine's handler,
// while a scripted letter key only holds the keyboard state and counts no developer key.
TEST(InputScript, ADeveloperKeyReachesTheEnginesKeysPastAKeyboardThatIgnoresThem) {
    // The override doesn't call the base class, so a key sent through onKey would only raise
    // heard.
    struct DeafApplication : eApplication {
        int heard = 0;
        void onKey(int) override { ++heard; }
    } application;
    // The counts outlive a single test, so they start from zero here.
    clearDebugKeyCounts();
    std::vector<eInputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("1 key 0x20 down\n2 key 0x20 up\n3 devkey k\n", "keys.txt", events, error))
        << error;
    // The frames are not waited for; the events are applied back to back in their sorted order.
    for (const eInputEvent& event : events)
        applyInputEvent(event, &application);
    // Scan code 0x20 is the D key, so a plain key event wrongly taken for a developer key would
    // show up under 'd'.
    EXPECT_EQ(getDebugKeyCount('d'), 0);
    EXPECT_EQ(getDebugKeyCount('k'), 1);
    EXPECT_EQ(application.heard, 0);
    // Without an application the developer key goes nowhere.
    applyInputEvent(events.back(), nullptr);
    // The last event is the 'k' of frame 3; had it been handled again, the count would be 2.
    EXPECT_EQ(getDebugKeyCount('k'), 1);
    clearDebugKeyCounts();
    resetPads();
}

} // namespace

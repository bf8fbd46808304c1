/*
 * Plays button presses through a fake pad and watches three results: the letters collected, the
 * messages the owner receives and the text printed to stdout. type turns a letter into a press and
 * a release around two updates, and typeAll strings letters together and returns what they
 * printed. The pad reader is shared by the whole class, so the fixture installs it before each
 * test and removes it afterwards. Letters are read only between enter and leave.
 */
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/cheat_code.h"
#include "lang/msg.h"
#include "lang/object.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FakePad {
    // Indexed by the button number that letterOf takes.
    bool buttons[eCheatCode::BUTTON_COUNT] = {};
    bool hold = true;
};
// Global, because the reader's lambdas capture nothing and must still reach it.
FakePad fakePad;
const eCheatCode::PadReader FAKE_READER = {[](int b) { return fakePad.buttons[b]; },
                                           [] { return fakePad.hold; }};

// Keeps the names of the messages it gets.
class Listener : public eObject {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(msg->name().c_str());
        return 1;
    }
    std::vector<std::string> received;
};

class CheatCodes : public ::testing::Test {
protected:
    void SetUp() override {
        registerFrameworkClasses();
        // Clears what an earlier test left: buttons are up and the combination is held again.
        fakePad = {};
        eCheatCode::setPadReader(&FAKE_READER);
    }
    void TearDown() override { eCheatCode::setPadReader(nullptr); }

    // Presses and releases the button with that letter over two frames.
    void type(char letter) {
        int button = 0;
        // The letter must be one that a button has, as nothing else ends the search.
        while (eCheatCode::letterOf(button) != letter)
            ++button;
        // A letter counts on release, so one update has to see the button down and the next has to
        // see it up.
        fakePad.buttons[button] = true;
        cheats.update();
        fakePad.buttons[button] = false;
        cheats.update();
    }
    std::string typeAll(const std::string& letters) {
        return stdoutOf([&] {
            for (char letter : letters)
                type(letter);
        });
    }

    // Declared before cheats, which is constructed with its address.
    eObject sender;
    Listener owner;
    eCheatCode cheats{&sender};
};

TEST_F(CheatCodes, LettersCountOnReleaseWhileTheComboIsHeld) {
    stdoutOf([&] { cheats.enter(&owner); });
    fakePad.buttons[0] = true;
    std::string out = stdoutOf([&] {
        // Two updates with the button still down: neither may print or add a letter.
        cheats.update();
        cheats.update();
    });
    EXPECT_EQ(out, "");
    EXPECT_STREQ(cheats.input().c_str(), "") << "holding adds nothing";
    fakePad.buttons[0] = false;
    out = stdoutOf([&] { cheats.update(); });
    EXPECT_EQ(out, std::string("update: ") + eCheatCode::letterOf(0) + "\n");

    // Letting go of the combination loses the letters.
    fakePad.hold = false;
    // The button is already up, so the missing combination is the only change this update sees.
    cheats.update();
    EXPECT_STREQ(cheats.input().c_str(), "");
    fakePad.hold = true;

    // Outside entry mode nothing is read.
    stdoutOf([&] { cheats.leave(); });
    // The combination is held again by now, so only having left entry mode can keep these letters
    // out.
    typeAll("XO");
    EXPECT_STREQ(cheats.input().c_str(), "");
}

TEST_F(CheatCodes, SequencesEnableTheirCheats) {
    struct Row {
        const char* what;
        int id;
        std::string before; // typed first
        int times;
        // The state after all repeats, not after the first.
        bool enabledAfter;
        std::vector<std::string> messages;
        const char* console; // printed name, or null
    };
    const std::string toggle = eCheatCode::sequenceOf(3);
    // The rows tell the kinds of cheat apart. Each match sends "cheatActivated", except a repeat
    // of cheat 5. Cheat 1 sends its own message each time and does not stay enabled. Cheats 3 and
    // 4 toggle and send theirs only when going on: three rounds of cheat 4 give on, off, on, hence
    // five messages and an enabled end.
    const Row rows[] = {
        {"unlock all", 2, "", 1, true, {"cheatActivated", "cheat_unlockAll"}, "UNLOCK_ALL"},
        // Junk before: only the last 11 letters are kept, and the sequence is found inside them.
        {"inside a long input",
         7,
         "XXXXXXXXXXXXXX",
         1,
         true,
         {"cheatActivated", "cheat_unlimitedEnergy"},
         nullptr},
        {"gold medal again and again",
         1,
         "",
         2,
         false,
         {"cheatActivated", "cheat_winGoldMedal", "cheatActivated", "cheat_winGoldMedal"},
         "WIN_GOLD_MEDAL"},
        {"hero position toggles",
         3,
         "",
         2,
         false,
         {"cheatActivated", "cheat_showHeroPos", "cheatActivated"},
         "SHOW_HERO_POS"},
        {"easy killing toggles",
         4,
         "",
         3,
         true,
         {"cheatActivated", "cheat_easyKilling", "cheatActivated", "cheatActivated", "cheat_easyKilling"},
         "EASY_KILLING"},
        {"a second time does nothing", 5, "", 2, true, {"cheatActivated", "cheat_loadtest"}, "LOADTEST"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        eCheatCode fresh(&sender);
        // Overwrites the state of the previous row, so enabled cheats do not carry over; enter has
        // to follow, as it sets the owner on the new state.
        cheats = fresh;
        owner.received.clear();
        stdoutOf([&] { cheats.enter(&owner); });
        std::string out = typeAll(row.before);
        // The output of all rounds is joined, so the checks on it below hold if any one round
        // printed the text.
        for (int i = 0; i < row.times; ++i)
            out += typeAll(eCheatCode::sequenceOf(row.id));
        EXPECT_EQ(cheats.isEnabled(row.id), row.enabledAfter);
        EXPECT_EQ(owner.received, row.messages);
        EXPECT_TRUE(contains(out, "eCheatCode::enableCheat: " + std::to_string(row.id) + "\n")) << out;
        if (row.console) {
            EXPECT_TRUE(contains(out, std::string(row.console) + "\n"));
        }
        EXPECT_STREQ(cheats.input().c_str(), "") << "a match empties the input";
    }
}

// enter is not called here, so there is no owner to notify: cheat 6 is enabled and printed, yet
// the listener gets nothing. The ids 9 and -1 lie just outside the range on either side and only
// print an error.
TEST_F(CheatCodes, EnablingWithoutAnOwnerAndOutOfRange) {
    std::string out = stdoutOf([&] {
        cheats.enableCheat(9);
        cheats.enableCheat(-1);
    });
    EXPECT_EQ(out, "eCheatCode::enableCheat(): cheatID=9 out of range.\n"
                   "eCheatCode::enableCheat(): cheatID=-1 out of range.\n");
    out = stdoutOf([&] { cheats.enableCheat(6); });
    EXPECT_EQ(out, "eCheatCode::enableCheat: 6\n");
    EXPECT_TRUE(cheats.isEnabled(6));
    EXPECT_TRUE(owner.received.empty());
}

} // namespace

// The contest choice over a championship level list: which groups, contests and disciplines open
// for the saved results (the first group without "gp_t3", the final without the third group,
// persistent float 13 at 11, multiplayer), the carousel's wrap-around and the demo, the level
// names "J1" to "C8", medals from places, the infobox's reasons, the choice's events in single
// player, in a multiplayer sequence and after "back", the restart, the entries as action nodes, and
// a script without infobox.
#include "data/global_settings.h"
#include "data/lang.h"

#include "game/framework/progress/level_list.h"
#include "game/rules/meta_game.h"
#include "game/rules/results_manager.h"
#include "game/screens/contest_choice.h"
#include "game/screens/infobox.h"
#include "game/screens/tests/championship_levels.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// The infobox's texts as the screen gives them.
class RecordingInfobox : public eUIInfobox {
public:
    void showText(const eWString& text) override {
        // The text is kept first and then passed on, so the real infobox still does its own work
        // while the test can read what the screen sent.
        texts.push_back(text);
        eUIInfobox::showText(text);
    }
    // Each call adds an entry, empty texts included, so a cleared box and a box given "" can be
    // told apart.
    std::vector<eWString> texts;
};

using namespace championship;

// Asked as "gp_j5" ... "gp_d7": names match without regard to case.
const std::initializer_list<const char*> FINALS_LEVELS = {"gp_J5", "gp_J6", "gp_J7", "gp_C5", "gp_C6",
                                                          "gp_C7", "gp_D5", "gp_D6", "gp_D7"};

// Gold in every contest level of the first seven legs (375 points) with the final's nine among
// them: the final is reached, whatever the trainings say.
void qualifyForFinal() {
    // Each family is itself the format string: "gp_J%d" with leg 3 rides "gp_J3". Five families
    // over seven legs make 35 gold results, among them the final's six jumping and dressage
    // levels.
    for (const char* family : {"j%d", "d%d", "c%d", "gp_J%d", "gp_D%d"})
        for (int leg = 1; leg <= 7; ++leg)
            ride(eString::format(family, leg).c_str(), 50.0f);
    // The "gp_C" family is not in the loop, so the final's three cross-country levels are won
    // here; "gp_C1" to "gp_C4" stay without a result.
    win({"gp_C5", "gp_C6", "gp_C7"});
}

// A test first puts its results or game mode in place and then calls open, which builds a fresh
// screen on them. act sends one action without moving time, run moves time, and ownEvents and
// lastInfo tell what the screen reported.
class ContestChoice : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // This resets theGame and both rule managers, so it has to come before any ride or win of
        // the test.
        useLevels();
        theLang.clearTags();
        // Only contests 0, 3 and 7 get an event name, which is why the tests that compare a
        // literal name go to contest 3.
        const char* const tags[][2] = {{"cannot_go_contest_1", "first closed"},
                                       {"cannot_go_contest_2", "second group closed"},
                                       {"cannot_go_contest_3", "third group closed"},
                                       {"cannot_go_cci", "final closed"},
                                       {"cannot_go_contest_preceding", "ride the one before"},
                                       {"wagon_contest_type_jumping", "Jumping"},
                                       {"wagon_contest_type_dressage", "Dressage"},
                                       {"wagon_contest_type_crosscountry", "Cross-country"},
                                       {"eventName_0", "Spring cup"},
                                       {"eventName_3", "Harvest cup"},
                                       {"eventName_7", "The final"}};
        for (const auto& tag : tags)
            theLang.addTag(tag[0], eWString(tag[1]), 0);
        // One infobox serves the whole test: every screen that open makes is given this same
        // object.
        infobox = new RecordingInfobox;
        infobox->begin(owner.get(), nullptr);
    }
    void TearDown() override {
        // The screen goes first, because it was given the infobox and was begun with the owner,
        // and both must still be there while it ends.
        close();
        infobox->end(owner.get(), nullptr);
        infobox = nullptr;
        // The setting is global and outlives the fixture; left on, it would hold the next test's
        // carousel on the first contest.
        theGlobalSettings.demo = false;
        theLang.clearTags();
        reset();
        ScreenTest::TearDown();
    }

    // A new screen in the mode, begun, restarted and opened, with the infobox.
    void open(const char* mode = "") {
        // The former screen gets its end before the reference is replaced, so a test may open as
        // often as it likes.
        close();
        choice = new eContestChoice;
        // Mode and infobox are set before begin and restart, so that both already run with them.
        choice->_mode = mode;
        choice->_infobox = infobox.get();
        consoleOf([&] {
            choice->begin(owner.get(), nullptr);
            choice->restart();
            choice->playEffect(eString("show"), 0, true);
            run(20);
        });
        // Reading the events also empties the list. With the texts cleared as well, a test sees
        // only what its own actions cause, and lastInfo gives "(none)" until the screen writes
        // again.
        events();
        infobox->texts.clear();
    }
    void close() {
        // The check lets close run before the first open and again in TearDown after a test has
        // closed the screen.
        if (choice)
            choice->end(owner.get(), nullptr);
        choice = nullptr;
    }
    // Console output is not captured here, so callers wrap the call in consoleOf.
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            choice->updateFrames(1.0f);
    }
    void act(const char* action) {
        consoleOf([&] { choice->processAction(eString(action)); });
    }
    // Steps right to the contest, letting each change finish.
    void showContest(int index) {
        // The carousel wraps, so stepping right reaches every index from 0 to 7; from 3 to 2 takes
        // seven steps. The loop ends only if the screen can browse: in a demo, or while the screen
        // is closing, another contest would never come up.
        while (choice->contestIndex() != index) {
            act("right");
            consoleOf([&] { run(20); });
        }
        // The events of the steps are dropped, so that ownEvents later starts with the action
        // under test.
        events();
    }
    // The events heard since the last call, without the screen base's "action" and "endPlayEffect".
    std::vector<std::string> ownEvents() {
        std::vector<std::string> heard = events();
        // Every occurrence of the two names goes, while the other events keep their order, which
        // the expected lists rely on.
        for (const char* common : {"action", "endPlayEffect"})
            heard.erase(std::remove(heard.begin(), heard.end(), common), heard.end());
        return heard;
    }
    std::string lastInfo() const {
        // "(none)" means that no text came at all, while "" means that the screen sent an empty
        // one. The tests that expect "" therefore need a real call.
        return infobox->texts.empty() ? std::string("(none)")
                                      : std::string(infobox->texts.back().toNarrow().c_str());
    }
    // The result is copied into a std::string before the temporary narrow text is destroyed.
    static std::string text(eUITextArea* area) { return area->getText().toNarrow().c_str(); }

    eRef<RecordingInfobox> infobox;
    eRef<eContestChoice> choice;
};

TEST_F(ContestChoice, GroupsOpenByTheirTrainingsAndTheFinalByItsOwnLevels) {
    const struct {
        const char* name;
        std::function<void()> results;
        // Entries 0 to 2 are the groups opened by trainings, entry 3 is the final.
        bool groups[4];
    } cases[] = {
        {"nothing won", [] {}, {false, false, false, false}},
        {"the first group has no gp_t3", [] { win(FIRST_GROUP); }, {true, false, false, false}},
        {"gp_t3 does not stand in for gp_t5",
         [] {
             // These are four wins, as many as the first group has, so the case fails if the group
             // merely counts medals instead of asking for "gp_t5".
             win({"gp_t1", "gp_t2", "gp_t3", "gp_t4"});
         },
         {false, false, false, false}},
        {"the second group", [] { win(FIRST_GROUP), win(SECOND_GROUP); }, {true, true, false, false}},
        {"the later trainings without the first group",
         [] { win(SECOND_GROUP), win(THIRD_GROUP); },
         {false, false, false, false}},
        {"every training",
         [] { win(FIRST_GROUP), win(SECOND_GROUP), win(THIRD_GROUP); },
         {true, true, true, false}},
        {"the final without the third group", [] { qualifyForFinal(); }, {false, false, false, true}},
        {"the final's levels without the qualification",
         [] { win(FINALS_LEVELS); },
         {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without fresh levels the wins of the case before would stay and keep its groups open.
        useLevels();
        c.results();
        open();
        for (int group = 0; group < 4; ++group)
            EXPECT_EQ(choice->isGroupOpen(group), c.groups[group]) << "group " << group;
    }
}

TEST_F(ContestChoice, DisciplinesOpenByTheContestThePreviousContestAndTheDressage) {
    const struct {
        const char* name;
        std::function<void()> results;
        int index;
        const char* mode;
        // Dressage, jumping, cross-country.
        float blends[3];
        // The reason expected in the infobox; "" stands for an empty text that was sent, not for
        // silence.
        const char* info;
    } cases[] = {
        {"the first contest closed", [] {}, 0, "", {0.5f, 0.5f, 0.5f}, "first closed"},
        {"the first contest before its dressage", [] { win(FIRST_GROUP); }, 0, "", {1.0f, 0.5f, 0.5f}, ""},
        {"a dressage result without a medal opens the rest",
         [] { win(FIRST_GROUP), ride("gp_D1", 80.0f); },
         0,
         "",
         {1.0f, 1.0f, 1.0f},
         ""},
        {"the second contest before the first is done",
         [] { win(FIRST_GROUP), win(SECOND_GROUP); },
         1,
         "",
         {0.5f, 0.5f, 0.5f},
         "ride the one before"},
        {"the second contest after the first",
         [] {
             // "C1" finds the level listed as "c1", since case does not matter. The first contest
             // thus counts as done with two "gp_" levels and one plain one.
             win(FIRST_GROUP), win(SECOND_GROUP), win({"gp_J1", "gp_D1", "C1"});
         },
         1,
         "",
         {1.0f, 0.5f, 0.5f},
         ""},
        {"the second group closed", [] {}, 2, "", {0.5f, 0.5f, 0.5f}, "second group closed"},
        {"the third group closed", [] {}, 5, "", {0.5f, 0.5f, 0.5f}, "third group closed"},
        {"the final closed", [] {}, 7, "", {0.5f, 0.5f, 0.5f}, "final closed"},
        {"persistent float 13 at 11 opens the first contest whole",
         [] { theGame.setPersistentFloat(13, 11.0f); },
         0,
         "",
         {1.0f, 1.0f, 1.0f},
         ""},
        {"persistent float 13 at 11 still needs the contest before",
         [] { theGame.setPersistentFloat(13, 11.0f); },
         4,
         "",
         {0.5f, 0.5f, 0.5f},
         "ride the one before"},
        {"persistent float 13 at another value",
         [] { win(FIRST_GROUP), theGame.setPersistentFloat(13, 10.0f); },
         0,
         "",
         {1.0f, 0.5f, 0.5f},
         ""},
        {"multiplayer opens everything and explains nothing",
         [] {},
         7,
         "multiplayer",
         {1.0f, 1.0f, 1.0f},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useLevels();
        // The float is set to 0 before the case's results, because some cases set it themselves
        // and their value must win.
        theGame.setPersistentFloat(13, 0.0f);
        c.results();
        open(c.mode);
        showContest(c.index);
        // Opening and browsing have already written texts, so these are dropped and the reason is
        // asked for again, for this contest alone.
        infobox->texts.clear();
        choice->updateDisciplines();
        // The table lists dressage first, but the entries are numbered with jumping as 0 and
        // dressage as 1, so the columns are mapped: blends[0] is compared with entry 1.
        const int order[3] = {eContestChoice::DRESSAGE, eContestChoice::JUMPING,
                              eContestChoice::CROSS_COUNTRY};
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(choice->entry(order[i])->_blend, c.blends[i]) << "entry " << order[i];
        EXPECT_EQ(lastInfo(), c.info);
    }
}

TEST_F(ContestChoice, LeftAndRightWrapRoundAndADemoStaysOnTheFirstContest) {
    const struct {
        int from;
        const char* action;
        bool demo;
        int to;
    } cases[] = {{0, "left", false, 7},  {7, "right", false, 0}, {3, "left", false, 2},
                 {3, "right", false, 4}, {0, "left", true, 0},   {5, "right", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " from " + std::to_string(c.from) +
                     (c.demo ? " in a demo" : ""));
        open();
        showContest(c.from);
        // The demo starts only after showContest, which could not reach contest 5 if the carousel
        // were already held on the first.
        theGlobalSettings.demo = c.demo;
        act(c.action);
        EXPECT_EQ(choice->contestIndex(), c.to);
        // No frame has run since the action, so this sees the change at its start, with the
        // background fully in.
        EXPECT_FLOAT_EQ(choice->background()->_blend, 1.0f) << "the change passes over black";
        consoleOf([&] { run(20); });
        // Switched off again before the next case, whose showContest has to browse.
        theGlobalSettings.demo = false;
        // Once the change is over only the new contest's map is visible: from 0 to the left, map 7
        // is at 1 and the other seven are at 0.
        for (int i = 0; i < eContestChoice::CONTESTS; ++i)
            EXPECT_FLOAT_EQ(choice->map(i)->getBlend(), i == c.to ? 1.0f : 0.0f) << "map " << i;
        EXPECT_FLOAT_EQ(choice->contestNameText()->getBlend(), 1.0f);
        // This only compares the shown text with the screen's own name; the literal check after
        // the loop ties the name to its tag.
        EXPECT_EQ(text(choice->contestNameText()), std::string(choice->getContestName().toNarrow().c_str()));
    }
    open();
    showContest(3);
    EXPECT_EQ(text(choice->contestNameText()), "Harvest cup");
}

TEST_F(ContestChoice, TheLevelNameIsTheDisciplinesLetterAndTheContestNumber) {
    open("multiplayer");
    // Index 0 gives the number 1: the level number is always one above the index, so index 2 with
    // dressage is "D3".
    EXPECT_EQ(std::string(choice->getContestLevelName().c_str()), "J1") << "jumping until a choice";
    const struct {
        int index;
        const char* action;
        const char* level;
        int type;
        const char* typeName;
    } cases[] = {{0, "choseJumping", "J1", 0, "Jumping"},
                 {7, "choseJumping", "J8", 0, "Jumping"},
                 {2, "choseDressage", "D3", 1, "Dressage"},
                 {0, "choseCrossCountry", "C1", 2, "Cross-country"},
                 {7, "choseCrossCountry", "C8", 2, "Cross-country"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Each case needs a new screen, since a screen takes one choice only. Multiplayer opens
        // every entry without any results.
        open("multiplayer");
        showContest(c.index);
        act(c.action);
        EXPECT_EQ(std::string(choice->getContestLevelName().c_str()), c.level);
        EXPECT_EQ(choice->getContestType(), c.type);
        EXPECT_EQ(std::string(choice->getContestTypeName().toNarrow().c_str()), c.typeName);
    }
}

TEST_F(ContestChoice, MedalsShowTheDisciplinesPlacesInSinglePlayerOnly) {
    // Contest index 3 reads the levels numbered 4. The times 50, 65 and 70 give the places 0, 1
    // and 2.
    ride("j4", 50.0f);
    ride("d4", 65.0f);
    ride("c4", 70.0f);
    // A ride without a medal gives place 3, the same as the dressage of contest 4, which is never
    // ridden.
    ride("j5", 80.0f);
    ride("gp_J4", 50.0f);
    const struct {
        int index;
        int discipline;
        int place;
    } cases[] = {{3, eContestChoice::JUMPING, 0},
                 {3, eContestChoice::DRESSAGE, 1},
                 {3, eContestChoice::CROSS_COUNTRY, 2},
                 {4, eContestChoice::JUMPING, 3},
                 {4, eContestChoice::DRESSAGE, 3}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.discipline));
        showContest(c.index);
        EXPECT_EQ(choice->medal(c.discipline)->getMaterial(), choice->medalBitmap(c.place));
        // Without this check two null pointers would pass as equal. It also shows that place 3 has
        // a bitmap of its own.
        EXPECT_NE(choice->medalBitmap(c.place), nullptr);
    }
    // The same contest showed three medals in single player, so empty materials here come from the
    // mode and not from missing results.
    open("multiplayer");
    showContest(3);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(choice->medal(d)->getMaterial(), nullptr) << d;
}

TEST_F(ContestChoice, TheOwnerHearsTheChoiceAndTheCloseInEachWayOfPlaying) {
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* mode;
        std::vector<const char*> actions;
        // Events raised while the actions are handled, before any frame runs; the list after it
        // holds those of the 40 frames that follow.
        std::vector<std::string> atOnce;
        std::vector<std::string> later;
        bool chosen;
    } cases[] = {
        {"single player", [] { win(FIRST_GROUP); }, "", {"choseDressage"}, {}, {"contestChosen"}, true},
        {"a closed contest", [] {}, "", {"choseDressage"}, {}, {}, false},
        {"jumping before the dressage", [] { win(FIRST_GROUP); }, "", {"choseJumping"}, {}, {}, false},
        {"a duel",
         [] { theMetaGame.startMultiplayer(), theMetaGame.playMultiplayerDuel(); },
         "multiplayer",
         {"choseJumping"},
         {},
         {"contestChosen"},
         true},
        {"a sequence",
         [] { theMetaGame.startMultiplayer(), theMetaGame.playMultiplayerSequence(); },
         "multiplayer",
         {"choseJumping"},
         {"contestChosenMultiplayer"},
         {"contestChosen"},
         true},
        {"back", [] {}, "", {"back"}, {"backPressed"}, {"closed"}, false},
        // The close reports the choice, then the frames' fade-out ends and reports it again.
        {"back after a choice",
         [] { win(FIRST_GROUP); },
         "",
         {"choseDressage", "back"},
         {"backPressed"},
         {"contestChosen", "contestChosen"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useLevels();
        renew(theMetaGame);
        // The way of playing must be set before the screen opens.
        c.setUp();
        open(c.mode);
        for (const char* action : c.actions)
            act(action);
        EXPECT_EQ(ownEvents(), c.atOnce);
        consoleOf([&] { run(40); });
        // The first call emptied the list, so an event raised at once is not counted again here.
        EXPECT_EQ(ownEvents(), c.later);
        EXPECT_EQ(choice->isChosen(), c.chosen);
    }
}

TEST_F(ContestChoice, AChoiceIsMadeOnceAndClosingStopsTheCarousel) {
    win(FIRST_GROUP);
    // The dressage result opens jumping, so the second choice below is refused because one was
    // already made and not because its entry is closed.
    ride("gp_D1", 50.0f);
    open();
    act("choseDressage");
    EXPECT_EQ(lastInfo(), "") << "an accepted choice clears the infobox";
    act("choseJumping");
    EXPECT_EQ(choice->getContestType(), eContestChoice::DRESSAGE) << "a second choice does nothing";
    EXPECT_FALSE(choice->isClosing()) << "single player keeps browsing until the script closes";

    // The second half needs a multiplayer sequence, where a choice starts the closing by itself.
    theMetaGame.startMultiplayer();
    theMetaGame.playMultiplayerSequence();
    open("multiplayer");
    act("choseCrossCountry");
    EXPECT_TRUE(choice->isClosing());
    act("left");
    // If browsing still worked, left would wrap from 0 to 7.
    EXPECT_EQ(choice->contestIndex(), 0) << "no browsing while closing";
}

TEST_F(ContestChoice, ARestartKeepsTheContestClearsTheChoiceAndShowsOnlyThatMap) {
    open("multiplayer");
    showContest(3);
    act("choseJumping");
    // The restart is not followed by "show", so the single frame finds the screen hidden but with
    // its contest's map and name already in place.
    consoleOf([&] {
        choice->restart();
        run(1);
    });
    EXPECT_EQ(choice->contestIndex(), 3);
    EXPECT_FALSE(choice->isChosen());
    EXPECT_FALSE(choice->isClosing());
    EXPECT_FLOAT_EQ(choice->rootArea()->getBlend(), 0.0f) << "closed until shown again";
    EXPECT_FLOAT_EQ(choice->background()->_blend, 0.0f);
    for (int i = 0; i < eContestChoice::CONTESTS; ++i)
        EXPECT_FLOAT_EQ(choice->map(i)->getBlend(), i == 3 ? 1.0f : 0.0f) << "map " << i;
    EXPECT_EQ(text(choice->contestNameText()), "Harvest cup");
    // The screen was restarted after a choice, so a step to 2 shows that no leftover state blocks
    // the carousel.
    act("left");
    EXPECT_EQ(choice->contestIndex(), 2) << "browsing again";
}

TEST_F(ContestChoice, TheArrowsEntriesAndBackButtonAreActionNodesForPadAndPointer) {
    open();
    std::vector<std::string> actions;
    for (eUINode* node : choice->actionNodes())
        actions.push_back(node->_pressedAction.c_str());
    // Sorting makes the order of the nodes irrelevant, while a missing, extra or doubled action
    // still fails the comparison.
    std::sort(actions.begin(), actions.end());
    EXPECT_EQ(actions, (std::vector<std::string>{"back", "choseCrossCountry", "choseDressage", "choseJumping",
                                                 "left", "right"}));
    for (int d = 0; d < 3; ++d)
        EXPECT_NE(choice->entry(d)->_onSelect, nullptr) << "the entry's highlight, " << d;
}

TEST_F(ContestChoice, WithoutAnInfoboxTheScreenWarnsOnceAndGoesOn) {
    // Built by hand because open always sets an infobox. Kept in the fixture's member, the screen
    // is still ended by TearDown.
    choice = new eContestChoice;
    const std::string console = consoleOf([&] {
        choice->begin(owner.get(), nullptr);
        choice->restart();
        choice->processAction(eString("right"));
        choice->processAction(eString("back"));
        run(20);
    });
    std::size_t warnings = 0;
    // Each search starts one character after the last hit, so every warning is counted. Several
    // calls above could warn, yet one warning is expected.
    for (std::size_t at = console.find("no infobox"); at != std::string::npos;
         at = console.find("no infobox", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << console;
    // The step to the right still counts, and "back" leaves the index alone.
    EXPECT_EQ(choice->contestIndex(), 1);
    EXPECT_NE(console.find("  eContestChoice::processAction back"), std::string::npos) << console;
}

} // namespace

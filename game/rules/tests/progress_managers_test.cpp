// The smaller rule managers: missions and their save block, the quiz and its two persistent
// floats, the quest tracker, the icon stack; and the three save blocks through a whole save, a
// load and a second save.
#include "data/lang.h"
#include "rules_test_support.h"

#include "engine/material/bitmap.h"
#include "game/framework/save/autosaver.h"
#include "script/runtime/code/script_objects.h"

namespace {

using Managers = RulesTest;

// Calling reset() with no block in the save writes a fresh one, so the bytes read back can be
// compared with the golden dump. A reset that finds a block loads it instead, and the second half
// of the test relies on that.
TEST_F(Managers, ANewSaveNumbersTheMissionsAndSetUpKeepsTheFirstValue) {
    useLevels({"arena"}, 0);
    theMissionManager.reset();
    std::vector<std::uint8_t> block(eMissionManager::BLOCK_SIZE);
    // The expected return is false although the block is there and its bytes are compared on the
    // next line, so false must not be taken here for an empty buffer.
    EXPECT_FALSE(theGame.readSaveBlock(eMissionManager::BLOCK, block.data(), int(block.size())));
    EXPECT_TRUE(matchesGolden("golden/missions_block.hex", hexDump(block.data(), block.size())));
    for (int i = 0; i < eMissionManager::MISSIONS; ++i)
        EXPECT_EQ(theMissionManager.getMission(i).id, i);

    // The first set-up value wins: 7 goes in, and the later 9 is ignored. Mission 4 checks that a
    // value of 0 is taken without turning into something else.
    theMissionManager.setUpMission(3, 7);
    theMissionManager.setUpMission(3, 9);
    theMissionManager.setUpMission(4, 0);
    theMissionManager.unlockMission(5);
    EXPECT_EQ(theMissionManager.getMission(3).setup, 7);
    EXPECT_EQ(theMissionManager.getMission(4).setup, 0);
    EXPECT_EQ(theMissionManager.getMission(5).unlocked, 1);
    // The order matters. store() copies the missions into the save block, the set-up of mission 6
    // comes after it, and reset() then reads the block back. Mission 3 therefore returns with 7,
    // while the 1 of mission 6 is lost.
    theMissionManager.store();
    theMissionManager.setUpMission(6, 1);
    theMissionManager.reset();
    EXPECT_EQ(theMissionManager.getMission(3).setup, 7) << "a reset of an existing block reads it";
    EXPECT_EQ(theMissionManager.getMission(6).setup, 0) << "what was not stored is gone";

    // Each call goes one step past a range: missions end at 17, pictures at 19, and -1 lies below
    // both. A bad index warns and does not crash. getMission() still hands back an entry with id
    // 0, so callers can read its fields, whereas picture() returns null, which callers must check.
    std::string err = stderrOf([] {
        theMissionManager.setUpMission(18, 1);
        EXPECT_EQ(theMissionManager.getMission(-1).id, 0);
        EXPECT_EQ(theMissionManager.picture(20), nullptr);
    });
    EXPECT_TRUE(contains(
        err, warning("eMissionManager::setUpMission(): mission 18 does not exist (missions 0 to 17).")))
        << err;
    EXPECT_TRUE(contains(
        err, warning("eMissionManager::getMission(): mission -1 does not exist (missions 0 to 17).")))
        << err;
    EXPECT_TRUE(
        contains(err, warning("eMissionManager::picture(): picture 20 does not exist (pictures 0 to 19).")))
        << err;
}

TEST_F(Managers, TheMissionPicturesComeFromTheSharedCacheByName) {
    // The four names pin both ends of two ranges: slots 0 to 15 take their number as file name,
    // and from 16 on the slots use named pictures in the backpack folder.
    EXPECT_EQ(eMissionManager::pictureFile(0), eString("ui\\missionSelect\\pictures\\0.tga"));
    EXPECT_EQ(eMissionManager::pictureFile(15), eString("ui\\missionSelect\\pictures\\15.tga"));
    EXPECT_EQ(eMissionManager::pictureFile(16), eString("ui\\backpack\\championship.tga"));
    EXPECT_EQ(eMissionManager::pictureFile(19), eString("ui\\backpack\\jumping.tga"));
    // A tiny picture for every slot.
    const std::uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 1, 2, 3, 255};
    // The files must exist before begin() runs, because the pictures are looked up through these
    // names.
    for (int i = 0; i < eMissionManager::PICTURES; ++i) {
        std::string name = eMissionManager::pictureFile(i).c_str();
        // The game's names use backslashes, but the test writes real files, so slot 0 becomes
        // local/ui/missionSelect/pictures/0.tga.
        for (char& c : name)
            c = c == '\\' ? '/' : c;
        put("local/" + name, tga, sizeof tga);
    }
    useLevels({"arena"}, 0);
    theMissionManager.begin(nullptr, nullptr);
    EXPECT_NE(theMissionManager.picture(19), nullptr);
    // A lookup by name must give the very picture of the slot, not a second copy, so the pointers
    // are compared.
    EXPECT_EQ(theMissionManager.getPicture(eString("ui\\backpack\\jumping.tga")),
              theMissionManager.picture(19));
    EXPECT_EQ(theMissionManager.getPicture(eString("ui\\backpack\\JUMPING.tga")), nullptr)
        << "names compare exactly";
    theMissionManager.end(nullptr, nullptr);
}

TEST_F(Managers, TheThirdInformationFinishesAThreeQuestionQuiz) {
    // The tags of this made-up quiz are not in the language data, so missing ones must be
    // tolerated while it is built. theLang is shared with other tests, which is why the last line
    // of the test switches this off again.
    theLang.tolerateMissingTags = true;
    theQuizManager.begin(nullptr, nullptr);
    eRef<TArray> answers = new TArray(3, 1);
    for (int i = 0; i < 3; ++i)
        answers->items()[i] = ScriptWord(i + 1);
    // The length of the answer array sets the number of questions: three entries make three
    // questions, and entry i is the correct answer of question i. The first argument, 2, is only
    // how many to ask, and 200 is the slot for the result.
    stderrOf([&] { theQuizManager.addQuiz(2, answers.get(), 200); });
    const eQuiz* quiz = theQuizManager.getQuiz(0);
    ASSERT_NE(quiz, nullptr);
    ASSERT_EQ(quiz->questions.size(), 3u);
    EXPECT_EQ(quiz->questionsToAsk, 2);
    EXPECT_EQ(quiz->resultSlot, 200);
    EXPECT_EQ(quiz->questions[2].correctAnswer, 3);
    EXPECT_EQ(quiz->questions[1].answers.size(), 4u);
    // The tag counts the quiz from 1 but the information from 0, so the first information of the
    // quiz at index 0 is quiz1.0$info.
    EXPECT_EQ(theQuizManager.getInfoTag(), eString("quiz1.0$info"));

    // Each row is the state after one more call. The first two calls raise the count to 1 and 2;
    // the third reaches the three questions, so the count falls back to 0, the active quiz moves
    // to 1 and quiz 0 becomes the last finished. The two questions to ask play no part in this. A
    // fourth call, with no quiz left, must change nothing.
    struct Step {
        float active;
        float received;
        int lastFinished;
        bool more;
    } steps[] = {{0, 1, -1, true}, {0, 2, -1, true}, {1, 0, 0, false}, {1, 0, 0, false}};
    for (const Step& step : steps) {
        theQuizManager.informationReceived();
        EXPECT_EQ(theGame.getPersistentFloat(eQuizManager::ACTIVE_QUIZ_FLOAT), step.active);
        EXPECT_EQ(theGame.getPersistentFloat(eQuizManager::INFORMATION_FLOAT), step.received);
        EXPECT_EQ(theQuizManager.getLastFinishedQuiz(), step.lastFinished);
        EXPECT_EQ(theQuizManager.hasMoreQuizzes(), step.more);
    }
    EXPECT_EQ(theQuizManager.getInfoTag(), eString()) << "no tag once the quiz is finished";
    EXPECT_EQ(theQuizManager.getInfoCount(0), 3);

    // A second quiz before a reset has no place; after one, it is quiz 1 again.
    std::string err = stderrOf([&] { theQuizManager.addQuiz(1, answers.get(), 201); });
    EXPECT_EQ(
        err,
        warning("eQuizManager::addQuiz(): quiz 2 has no place: the list holds 1; reset the quizzes first."));
    // The reset empties the list, so the next quiz lands at index 0 again, seen by its result slot
    // 201. It leaves the persistent active-quiz float at the 1 written by the third information,
    // and restart() then picks that value up.
    theQuizManager.resetQuizzes();
    stderrOf([&] { theQuizManager.addQuiz(1, answers.get(), 201); });
    EXPECT_EQ(theQuizManager.getQuiz(0)->resultSlot, 201);
    theQuizManager.restart();
    EXPECT_EQ(theQuizManager.getActiveQuiz(), 1) << "the mirrors come back from the persistent floats";
    theLang.tolerateMissingTags = false;
}

TEST_F(Managers, AQuizWithoutQuestionsNeverFinishesAndHasNoInformation) {
    theQuizManager.begin(nullptr, nullptr);
    eRef<TArray> none = new TArray(0, 1);
    theQuizManager.addQuiz(1, none.get(), 200);
    // With zero questions the end test does not fire: two calls leave the count at 2 and the
    // active quiz at 0. Asking for an information of such a quiz is a fatal error, not a warning,
    // so fatalMessage() has to catch it.
    theQuizManager.informationReceived();
    theQuizManager.informationReceived();
    EXPECT_EQ(theQuizManager.getInfoInActiveQuiz(), 2);
    EXPECT_EQ(theQuizManager.getActiveQuiz(), 0);
    EXPECT_EQ(fatalMessage([] { theQuizManager.getInfo(0, 0); }),
              "eQuizManager::getInfo() -- quizzes not loaded from lang file");
    theQuizManager.addQuiz(1, nullptr, 1);
    EXPECT_EQ(theQuizManager.quizzesAdded(), 1) << "a null array adds nothing";
}

// Counts the notifications, so the test can tell which tracker calls report a change and which
// stay silent.
struct CountingListener : eQuestTracker::IQuestTracker {
    int changes = 0;
    void questsChanged() override { ++changes; }
};

TEST_F(Managers, QuestsAreMadeOnFirstUseAndTheLastMovesIntoARemovedPlace) {
    CountingListener listener;
    theQuestTracker.setListener(&listener);
    // Setting a title for an unknown id makes the quest. These three calls notify nobody, as the
    // count is still 1 after the removal below.
    theQuestTracker.setTitle(1, eWString("One"));
    theQuestTracker.setTitle(2, eWString("Two"));
    theQuestTracker.setTitle(3, eWString("Three"));
    // Removal does not keep the order: the list 1, 2, 3 becomes 3, 2, because the last quest fills
    // the gap. Code that holds an index into quests() must look it up again afterwards.
    theQuestTracker.removeQuest(1);
    ASSERT_EQ(theQuestTracker.quests().size(), 2u);
    EXPECT_EQ(theQuestTracker.quests()[0].id, 3);
    EXPECT_EQ(theQuestTracker.quests()[1].id, 2);
    EXPECT_EQ(listener.changes, 1);
    theQuestTracker.removeQuest(9);
    EXPECT_EQ(listener.changes, 1) << "an id of no quest changes nothing";

    theQuestTracker.activateQuest(2);
    EXPECT_EQ(theQuestTracker.getActiveQuest()->id, 2);
    theQuestTracker.activateQuest(3);
    EXPECT_EQ(theQuestTracker.getActiveQuest()->id, 3);
    theQuestTracker.completeQuest(3);
    EXPECT_TRUE(theQuestTracker.getActiveQuest()->completed);
    EXPECT_EQ(listener.changes, 3) << "completing notifies nobody";
    // Activating an id that no quest has clears the active quest, and this counts as a change: one
    // removal and three activations make 4.
    theQuestTracker.activateQuest(42);
    EXPECT_EQ(theQuestTracker.getActiveQuest(), nullptr);
    EXPECT_EQ(listener.changes, 4);
    // The tracker outlives this test while the listener sits on its stack, so the pointer has to
    // be cleared before the function returns.
    theQuestTracker.end(nullptr, nullptr);
    theQuestTracker.activateQuest(3);
    EXPECT_EQ(listener.changes, 4) << "end clears the listener";
}

TEST_F(Managers, DescriptionsSplitAtBarsAndTasksSkipARepeat) {
    theQuestTracker.setDesc(5, eWString("a|b|c"));
    // The reference stays usable because the calls below touch quest 5 alone and add no other
    // quest. After restart() empties the list it must not be used.
    const eQuest& quest = theQuestTracker.quests()[0];
    EXPECT_EQ(quest.description[2], eWString("c"));
    theQuestTracker.setDesc(5, eWString("x"));
    EXPECT_EQ(quest.description[0], eWString("x"));
    EXPECT_EQ(quest.description[1], eWString("b")) << "lines the text does not reach stay";
    // A text with too many lines is refused as a whole: the first line is still x and not 1.
    std::string err = stderrOf([] { theQuestTracker.setDesc(5, eWString("1|2|3|4")); });
    EXPECT_EQ(err,
              warning("eQuestTracker::setDesc(): quest 5: '1|2|3|4' has 4 lines; a quest shows at most 3."));
    EXPECT_EQ(quest.description[0], eWString("x"));

    // A new task is compared with the last one only. The second call repeats its predecessor and
    // is dropped, but the fourth follows (4, 5, 6) and is added, so four calls make three tasks.
    theQuestTracker.addTask(5, 1, 2, 3);
    theQuestTracker.addTask(5, 1, 2, 3);
    theQuestTracker.addTask(5, 4, 5, 6);
    theQuestTracker.addTask(5, 1, 2, 3);
    EXPECT_EQ(quest.taskCount, 3);
    err = stderrOf([] { theQuestTracker.addTask(5, 7, 8, 9); });
    EXPECT_EQ(err,
              warning("eQuestTracker::addTask(): quest 5: task (7, 8, 9) would be its fourth; a quest has at "
                      "most 3."));
    EXPECT_EQ(quest.taskCount, 3);
    theQuestTracker.restart();
    EXPECT_TRUE(theQuestTracker.quests().empty());
}

TEST_F(Managers, TheVisibleIconWithTheSmallestPriorityIsOnTop) {
    eRef<Gadget> a = new Gadget;
    eRef<Gadget> b = new Gadget;
    eRef<Gadget> c = new Gadget;
    EXPECT_TRUE(theUIIconManager.amITop(a.get())) << "an empty stack: every icon is top";
    for (Gadget* icon : {a.get(), b.get(), c.get()})
        theUIIconManager.registerIcon(icon);
    // Registering the same icon twice must not add a second entry.
    theUIIconManager.registerIcon(a.get());
    EXPECT_EQ(theUIIconManager.registered().size(), 3u);
    theUIIconManager.setIconVisible(c.get(), true); // 2000: never reported
    theUIIconManager.setIconPriority(a.get(), 5.0f);
    theUIIconManager.setIconPriority(b.get(), 5.0f);
    theUIIconManager.setIconVisible(a.get(), true);
    theUIIconManager.setIconVisible(b.get(), true);
    EXPECT_TRUE(theUIIconManager.amITop(a.get())) << "equal priorities: the first shown";
    std::string out;
    // A refusal also prints a line to the standard output; it is captured to keep the test log
    // quiet and to check its text. The name at its end is empty for this gadget.
    out = stdoutOf([&] { EXPECT_FALSE(theUIIconManager.amITop(b.get())); });
    EXPECT_EQ(out, "eUIIconManager::amITop  ---- top icon is: \n");
    // Priorities are copied when an icon is shown. Lowering b to 1 while it is visible leaves it
    // on the stack with 5, behind a; hiding and showing it puts it back with 1, ahead of a.
    theUIIconManager.setIconPriority(b.get(), 1.0f);
    EXPECT_TRUE(theUIIconManager.amITop(a.get())) << "the stack keeps the priority it was shown with";
    theUIIconManager.setIconVisible(b.get(), false);
    theUIIconManager.setIconVisible(b.get(), true);
    EXPECT_TRUE(theUIIconManager.amITop(b.get())) << "shown again with its current priority";
    theUIIconManager.unregisterIcon(b.get());
    EXPECT_TRUE(theUIIconManager.amITop(b.get())) << "unregistering leaves the stack";
    // Both lists go, the registered icons as well as the stack.
    theUIIconManager.clearStack();
    EXPECT_TRUE(theUIIconManager.stack().empty() && theUIIconManager.registered().empty());
}

TEST_F(Managers, TheBlocksGoThroughASaveALoadAndASecondSaveUnchanged) {
    useLevels({"arena [type=\"jumping\"] [successTimeSeconds=60] [contest=1]"}, 0);
    card->setActiveProfile(0);
    // A fixed seed makes the rivals drawn by initPersistentData() the same on each run.
    randomSeed = 18;
    stdoutOf([] {
        theResultsManager.initPersistentData();
        theMissionManager.reset();
        theMissionManager.setUpMission(2, 4);
        // The set-up of mission 2 has to be stored before the save, since the save takes the block
        // and not the manager's own state.
        theMissionManager.store();
        theResultsManager.setResultForCurrentLevel(41.5f, 0);
        EXPECT_EQ(theAutosaver.saveGame(0, true), 2);
    });
    std::string first = contentOf("local/savegames/savegame0.VurirIvuzo");
    ASSERT_EQ(first.size(), std::size_t(eSaveGame::TOTAL_SAVE_SIZE));

    // Fresh managers and a fresh game drop what is in memory, so the values checked below can come
    // from the file alone.
    renew(theResultsManager);
    renew(theMissionManager);
    resetGame();
    useLevels({"arena [type=\"jumping\"] [successTimeSeconds=60] [contest=1]"}, 0);
    std::uint32_t seed = randomSeed;
    stdoutOf([this] {
        // The load comes first: both managers look for their blocks in the save, and without them
        // they would build new ones, draw new rivals and move the seed.
        EXPECT_TRUE(card->loadSlotAndDeserialize(0));
        theResultsManager.initPersistentData();
        theMissionManager.reset();
    });
    EXPECT_EQ(randomSeed, seed) << "the rivals came from the save";
    EXPECT_FLOAT_EQ(theResultsManager.result(0).time, 41.5f);
    EXPECT_EQ(theMissionManager.getMission(2).setup, 4);
    // The old file is removed so that a second save that wrote nothing could not pass the
    // comparison with its leftover bytes.
    std::remove(pathOf("local/savegames/savegame0.VurirIvuzo").c_str());
    stdoutOf([] { EXPECT_EQ(theAutosaver.saveGame(0, true), 2); });
    EXPECT_EQ(contentOf("local/savegames/savegame0.VurirIvuzo"), first);
}

} // namespace

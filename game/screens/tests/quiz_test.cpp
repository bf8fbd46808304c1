// The quiz screen on a small asset: a full run's score, maximum and stored result; the answer at
// the time limit; "skip", "notes", "no"; an answer without text; a quiz asking more questions than
// it has; "show" without a finished quiz; the icon's scale; an answer button without its text.
#include "game/screens/quiz.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "testing/fatal_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace quizkit;

// Drives an eUIQuiz frame by frame on a small asset, feeding it the actions its buttons would send
// and reading back state, score, marks and the stored result. A test calls start() first, since
// that registers the questions and sets the quiz pointer; playQuiz() then waits for "yes" before
// anything is asked. Question states are compared as numbers: 0 before answering, 2 while
// answering, 3 answered and 4 leaving. Persistent floats and the language object outlive a test,
// so the fixture clears the floats before it and switches tag tolerance back after it.
constexpr int SLOT = 200;
class Quiz : public ::testing::Test {
protected:
    Quiz() {
        registerScreenTestClasses();
        // The answer asset has to be in the media before start() calls host.begin(), which needs
        // it for the answer buttons.
        host.media.put("ui/quiz_answer.exui", answerAsset());
        clearPersistentFloats();
        theLang.tolerateMissingTags = true;
    }
    ~Quiz() override { theLang.tolerateMissingTags = false; }

    // The default list holds 7 questions, more than the runs of 5 or fewer ask, so a repeated
    // question would be possible and can be noticed. The console text of makeQuiz is captured and
    // dropped.
    void start(int toAsk, const std::vector<Question>& list = questions(7)) {
        consoleOf([&] { makeQuiz(list, toAsk, SLOT); });
        quiz = host.begin();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            quiz->update(nullptr);
    }
    // Frames until the question is up for answering.
    void untilAnswering() {
        // The cap of 50 frames turns a question that never comes up into a failed assertion
        // instead of an endless loop. An ASSERT in a helper returns from the helper alone, so the
        // calling test carries on after the failure.
        for (int i = 0; i < 50 && quiz->questionState() != 2; ++i)
            quiz->update(nullptr);
        ASSERT_EQ(quiz->questionState(), 2);
    }
    // currentQuestion() indexes the quiz's whole list, not the position in the run, so this works
    // whichever question was drawn.
    int rightAnswer() const {
        return quiz->quiz().questions[std::size_t(quiz->currentQuestion())].correctAnswer;
    }
    void answer(bool right) {
        // A wrong answer is the button after the right one, wrapped at four: for a right answer of
        // 3 it gives (3 + 1) % 4 = 0, which is "a".
        const int k = right ? rightAnswer() : (rightAnswer() + 1) % 4;
        quiz->processAction(eString(std::string(1, char('a' + k)).c_str()));
    }
    // Marks are numbered from 1 by position in the run, with "t" for right and "f" for wrong.
    float markBlend(int n, bool right) {
        return quiz->getNode(eString::format("mark_v%d%s", n, right ? "t" : "f"))->getBlend();
    }
    std::string maxPoints() {
        return narrow(static_cast<eUITextArea*>(quiz->getNode("maxPoints"))->getText());
    }

    ScreenHost<eUIQuiz> host{quizAsset()};
    // Points at the screen begun by the host and is null until start() has run.
    eUIQuiz* quiz = nullptr;
};

TEST_F(Quiz, AFullRunOfFiveWithThreeRightStoresThirty) {
    start(5);
    quiz->playQuiz(0);
    EXPECT_TRUE(quiz->isWorking());
    EXPECT_TRUE(quiz->isWaitingForReady());
    frames(10);
    EXPECT_EQ(quiz->questionsAsked(), 0) << "nothing is asked before \"yes\"";
    quiz->processAction(eString("yes"));
    std::set<int> asked;
    // Three right answers at 10 points make the 30 expected below, and five questions make the
    // maximum of 50.
    const bool plan[5] = {true, false, true, true, false};
    for (int q = 0; q < 5; ++q) {
        untilAnswering();
        asked.insert(quiz->currentQuestion());
        answer(plan[q]);
        EXPECT_EQ(quiz->questionState(), 3);
        // The answered state waits for "ok", however many frames pass.
        frames(3);
        quiz->processAction(eString("ok"));
    }
    // Time for the last question to leave and for the quiz to end and store its result.
    frames(20);
    EXPECT_FALSE(quiz->isWorking());
    EXPECT_EQ(asked.size(), 5u) << "no question is asked twice";
    EXPECT_EQ(quiz->getResult(), eString("30"));
    EXPECT_EQ(maxPoints(), "/50");
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(SLOT), 30.0f);
    // Both marks are checked at each position, so a right answer must also leave the wrong mark
    // dark.
    for (int n = 1; n <= 5; ++n) {
        EXPECT_FLOAT_EQ(markBlend(n, true), plan[n - 1] ? 1.0f : 0.0f) << n;
        EXPECT_FLOAT_EQ(markBlend(n, false), plan[n - 1] ? 0.0f : 1.0f) << n;
    }
}

TEST_F(Quiz, TheAnswerBeforeTheLimitScoresAndOneAfterIsIgnored) {
    struct Case {
        int framesAnswering;
        int score;
        bool wrongMark;
    };
    // The clock has run one tick in the frame the question came up; it reaches 45 s (1350
    // ticks) in the frame that turns the state to answered.
    const Case cases[] = {{1348, 10, false}, {1349, 0, true}};
    start(1);
    for (const Case& c : cases) {
        quiz->playQuiz(0);
        quiz->processAction(eString("yes"));
        untilAnswering();
        // After 1348 frames the clock reads 1349 and the answer still counts. After 1349 it reads
        // 1350, the state is already 3, and the right letter sent next changes nothing.
        frames(c.framesAnswering);
        EXPECT_FLOAT_EQ(quiz->elapsed(), float(c.framesAnswering + 1));
        answer(true);
        frames(2);
        EXPECT_EQ(quiz->score(), c.score) << c.framesAnswering;
        EXPECT_EQ(markBlend(1, false) > 0.0f, c.wrongMark) << c.framesAnswering;
        EXPECT_EQ(quiz->questionState(), 3);
        // The same screen serves both cases, so the score and marks of the first must be gone
        // before the second.
        quiz->restart();
    }
}

TEST_F(Quiz, SkipAndNotesMarkTheQuestionWrong) {
    start(2);
    eRef<RecordingActor> target = new RecordingActor;
    quiz->setActionTarget(target.get());
    quiz->playQuiz(0);
    quiz->processAction(eString("yes"));
    quiz->processAction(eString("skip"));
    EXPECT_EQ(quiz->questionState(), 0) << "\"skip\" before answering does nothing of its own";
    untilAnswering();
    // An answer waits in state 3 for "ok", while "skip" passes straight on to 4. The action ID
    // stays set, so the owner of the screen still sees it.
    quiz->processAction(eString("skip"));
    EXPECT_EQ(quiz->questionState(), 4) << "skipped and leaving in the same action";
    EXPECT_EQ(quiz->getActionID(), eString("skip"));
    frames(2);
    EXPECT_FLOAT_EQ(markBlend(1, false), 1.0f);

    untilAnswering();
    answer(true);
    quiz->processAction(eString("ok"));
    ASSERT_EQ(quiz->questionState(), 4);
    // "notes" while the question leaves brings the "ok" back.
    quiz->processAction(eString("notes"));
    EXPECT_EQ(quiz->questionState(), 3);
    EXPECT_EQ(target->received, std::vector<std::string>{"showNotes"});
    // The 10 points come from the second question; the skipped one added none, and reopening the
    // notes takes nothing away.
    EXPECT_EQ(quiz->score(), 10);
}

TEST_F(Quiz, NoGivesUpWithoutStoringAndLettersOutsideAnsweringAreOnlyForwarded) {
    start(3);
    // Scores here are multiples of 10, so a 7 that survives shows that giving up wrote nothing,
    // not even a zero.
    theGame.setPersistentFloat(SLOT, 7.0f);
    quiz->playQuiz(0);
    quiz->processAction(eString("a"));
    EXPECT_EQ(quiz->questionState(), 0);
    EXPECT_EQ(quiz->getActionID(), eString("a"));
    quiz->processAction(eString("no"));
    EXPECT_FALSE(quiz->isWorking());
    EXPECT_EQ(quiz->getResult(), eString("gaveUp"));
    frames(5);
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(SLOT), 7.0f);
}

TEST_F(Quiz, AnAnswerWithoutTextHidesItsButtonYetIsJudged) {
    // The right answer is index 3, the one with the empty text, so "d" must score although its
    // button is hidden.
    std::vector<Question> list = {{"only", 3, {"A", "B", "C", ""}}};
    start(1, list);
    quiz->playQuiz(0);
    quiz->processAction(eString("yes"));
    untilAnswering();
    frames(2);
    auto buttonBlend = [&](const char* letter) {
        // Every answer button is a cross-reference node with an asset of its own, and the blend is
        // read from that asset's fourth root node.
        return static_cast<eUIXrefNode*>(quiz->getNode(letter))->asset()->root(3)->getBlend();
    };
    EXPECT_FLOAT_EQ(buttonBlend("a"), 1.0f);
    EXPECT_FLOAT_EQ(buttonBlend("d"), 0.0f);
    quiz->processAction(eString("d"));
    EXPECT_EQ(quiz->score(), 10);
}

TEST_F(Quiz, AQuizAskingMoreThanItHasAsksEachOnceAndEnds) {
    start(9, questions(3));
    // The warning comes from playQuiz, so it is captured here and not in start().
    std::string console = consoleOf([&] { quiz->playQuiz(0); });
    EXPECT_NE(console.find("quiz 0 asks 9 questions but has 3"), std::string::npos) << console;
    quiz->processAction(eString("yes"));
    for (int q = 0; q < 3; ++q) {
        untilAnswering();
        answer(true);
        quiz->processAction(eString("ok"));
    }
    // With three questions used up, the quiz must end by itself instead of looking for a fourth.
    frames(10);
    EXPECT_FALSE(quiz->isWorking());
    EXPECT_EQ(quiz->getResult(), eString("30"));
    EXPECT_EQ(maxPoints(), "/30") << "the maximum of the questions asked";
}

TEST_F(Quiz, ShowWithoutAFinishedQuizWarnsAndStaysClosed) {
    start(1);
    std::string console = consoleOf([&] { quiz->show(true); });
    EXPECT_NE(console.find("none is finished"), std::string::npos) << console;
    EXPECT_FALSE(quiz->isWorking());
    theGame.setPersistentFloat(eQuizManager::ACTIVE_QUIZ_FLOAT, 1.0f);
    theQuizManager.getActiveQuiz();
    quiz->show(true);
    EXPECT_TRUE(quiz->isWorking()) << "the last finished quiz runs";
}

TEST(QuizIcon, ShrinksToNothingAtFourThousandUnits) {
    // The scale falls in a straight line, 1 - distance / 4000, and is held at zero: 4500 would
    // otherwise give -0.125.
    const float cases[][2] = {{0.0f, 1.0f}, {2000.0f, 0.5f}, {4000.0f, 0.0f}, {4500.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(eUIQuiz::iconScale(c[0]), c[1]) << c[0];
}

TEST(QuizAsset, AnAnswerButtonWithoutItsTextStopsWithTheNodeNamed) {
    ScreenHost<eUIQuiz> bare{quizAsset("ui\\bare_answer.exui")};
    // The host is already constructed, but the asset is read in begin(), so putting the file here
    // is early enough.
    bare.media.put("ui/bare_answer.exui", answerAsset(false));
    const std::string message = fatalMessage([&] { bare.begin(); });
    EXPECT_NE(message.find("answer node \"a\""), std::string::npos) << message;
    EXPECT_NE(message.find("child 1"), std::string::npos) << message;
}

} // namespace

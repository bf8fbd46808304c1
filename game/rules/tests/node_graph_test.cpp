// Node graphs at run time: the event queue's order and timing, events of destroyed objects, and
// the behaviour of each object kind (timer, barrier, condition, persistent-float write, random
// choice, question, log, outside message, exit) with its descriptions.
#include "data/pfa_pool.h"
#include "rules_test_support.h"

#include "game/rules/ng_kinds.h"

namespace {

// Records which target inputs the queue delivered, in order.
std::vector<std::string> theDelivered;

// A handler is given only the object, not the input it was called through, so the number has to be
// part of the function itself.
template <int N>
void recordInput(eObject*) {
    theDelivered.push_back("in" + std::to_string(N));
}

// An input entry whose handler records its name.
template <int N>
const eTypeProperty* recordingInput() {
    // There is one static entry for each N, made on the first call. Its address stays the same
    // from then on, so queued events and connections can point to it.
    static eTypeProperty entry = [] {
        eTypeProperty made;
        made.kind = PROPERTY_INPUT;
        made.name = eString::format("in%i", N);
        made.handler = recordInput<N>;
        return made;
    }();
    return &entry;
}

// Dialogue and message handlers that answer as told and note what they saw.
struct TestHandler : eNgExternalHandler {
    // What update() of a question gets back: 0 and up choose an answer, -1 means none yet, -2
    // cancels the question.
    int answer = -1;
    std::vector<std::string> seen;
    int ask(eNgQuestion* question) override {
        seen.push_back("ask " + std::string(question->getName().c_str()));
        return answer;
    }
    void exited(eNgExit* exit) override { seen.push_back("exit " + std::string(exit->getName().c_str())); }
    void sendMessage(eNgExternalSend* send) override {
        seen.push_back("message " + std::string(send->_text.c_str()));
    }
};

// The event queue and theDelivered are shared by the whole program, so each test drains the queue
// on both sides and starts with an empty list.
class NodeGraph : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        installNgEventPoster();
        drain();
        // Cleared after the drain, since leftover events may themselves add to the list.
        theDelivered.clear();
        // The file has to be in place before load(). It names item 9 lives and item 3 hasKey; the
        // tests use these numbers, and 12 as one without a name.
        put("local/scripts/persistent_floats.def",
            "#define PFA_lives 9\n#define PFA_hasKey 3\n#define AID_horse 10\n");
        pfaPool.load();
        setNgDialogueHandler(&handler);
        setNgMessageHandler(&handler);
    }
    void TearDown() override {
        // Drained while the handlers are still set, so that a late question, message or exit meets
        // the same surroundings as during the test. The handler is a member of this fixture and
        // must be unhooked before it is destroyed.
        drain();
        setNgDialogueHandler(nullptr);
        setNgMessageHandler(nullptr);
        setNgEventLink(nullptr);
        RulesTest::TearDown();
    }

    static void drain() {
        // Loops because a delivered event can post new ones, which wait for the next advance. A
        // graph that keeps triggering itself would never let this end.
        while (theNgEventSys.pendingCount() > 0)
            theNgEventSys.advance(1.0f);
    }

    // The first input or output entry of the object's class chain with that name.
    static const eTypeProperty* input(eObject* object, const char* name) {
        return findInputProperty(object, name, PROPERTY_VOID);
    }
    static eNgOutput& output(eObject* object, const char* name) {
        // The entry found describes the class, and fieldIn() gives the output inside this object.
        // The name must exist, as the result is not checked for null.
        return *static_cast<eNgOutput*>(findOutputProperty(object, name, PROPERTY_VOID)->fieldIn(object));
    }
    template <int N>
    static void wire(eObject* object, const char* name) {
        // The object serves as its own target. recordInput() ignores it, so a firing only shows up
        // in theDelivered, and only after a further advance.
        connectOutput(output(object, name), object, recordingInput<N>());
    }
    // Posts the object's input as a fired output would and delivers it.
    static void deliver(eObject* object, const char* name) {
        theNgEventSys.post(0, object, input(object, name), 0.0f, 0);
        // The step must be greater than 0, because an event due exactly at the clock is not
        // delivered. Whatever the input fires in turn stays queued until drain().
        theNgEventSys.advance(0.01f);
    }

    TestHandler handler;
};

TEST_F(NodeGraph, TheQueueDeliversByDueTimeThenInPostingOrder) {
    // The recording handlers do not look at their target, so any object will do, even the queue.
    eObject* target = &theNgEventSys;
    // Posted as 3, 1, 4, 2: the delay puts 1 and 2 before 3 and 4, and within each pair the
    // posting order decides.
    theNgEventSys.post(0, target, recordingInput<3>(), 0.5f, 0);
    theNgEventSys.post(0, target, recordingInput<1>(), 0.0f, 0);
    theNgEventSys.post(0, target, recordingInput<4>(), 0.5f, 0);
    theNgEventSys.post(0, target, recordingInput<2>(), 0.0f, 0);
    theNgEventSys.advance(0.0f);
    EXPECT_TRUE(theDelivered.empty()) << "an advance by 0 delivers nothing due now";
    theNgEventSys.advance(0.25f);
    EXPECT_EQ(theDelivered, (std::vector<std::string>{"in1", "in2"}));
    // 0.25 and 0.5 are exact in binary, so two such steps reach the due time itself and not a
    // value beside it.
    theNgEventSys.advance(0.25f);
    EXPECT_EQ(theDelivered.size(), 2u) << "due exactly at the clock: not yet";
    theNgEventSys.advance(0.001f);
    EXPECT_EQ(theDelivered, (std::vector<std::string>{"in1", "in2", "in3", "in4"}));
}

TEST_F(NodeGraph, AChainMovesOneHopPerAdvance) {
    eRef<eNgStarter> starter = new eNgStarter;
    eRef<eNgSetPFA> set = new eNgSetPFA;
    eRef<eNgCondition> condition = new eNgCondition;
    set->_item = 9;
    set->_value = 2.0f;
    condition->_leftItem = 9;
    // With the value 2 written by the set object, 2 >= 2 holds and the chain goes on through
    // _onThen.
    condition->_relation = 6; // >=
    condition->_rightValue = 2.0f;
    connectOutput(starter->_onStart, set.get(), input(set.get(), "set"));
    connectOutput(set->_next, condition.get(), input(condition.get(), "compare"));
    wire<1>(condition.get(), "_onThen");
    starter->begin();
    // The first advance runs set, which writes the float and posts compare. The second runs
    // compare, which posts its output, and the third delivers that output. Events posted during an
    // advance wait for the next one even without a delay.
    theNgEventSys.advance(0.1f);
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(9), 2.0f);
    EXPECT_TRUE(theDelivered.empty());
    theNgEventSys.advance(0.1f);
    EXPECT_TRUE(theDelivered.empty()) << "the condition ran, its output waits";
    theNgEventSys.advance(0.1f);
    EXPECT_EQ(theDelivered, (std::vector<std::string>{"in1"}));
}

TEST_F(NodeGraph, ADestroyedObjectTakesItsPendingEventsWithIt) {
    eRef<eNgLog> kept = new eNgLog;
    eRef<eNgLog> gone = new eNgLog;
    kept->_text = "kept";
    gone->_text = "gone";
    // The doomed object gets the first and the last event, so both one due at once and a delayed
    // one have to disappear.
    theNgEventSys.post(0, gone.get(), input(gone.get(), "start"), 0.0f, 0);
    theNgEventSys.post(0, kept.get(), input(kept.get(), "start"), 0.0f, 0);
    theNgEventSys.post(0, gone.get(), input(gone.get(), "start"), 0.5f, 0);
    // Drops the last reference. The object is destroyed here and two of the three events go with
    // it, leaving the one for kept.
    gone = nullptr;
    EXPECT_EQ(theNgEventSys.pendingCount(), 1);
    std::string err = stderrOf([] { theNgEventSys.advance(1.0f); });
    EXPECT_EQ(err, "eNgLog::start(): \"kept\"\n");
}

// The period is 1 here and must be passed, not just reached. In steps of 0.5 the time is 1.0 after
// the second update and 1.5 after the third, which ticks and carries 0.5 over, hence 3, 5, 7. A
// single step of 10 is not caught up at once: the updates of 0 that follow each use up one more
// period until the count is spent.
TEST_F(NodeGraph, ATimerTicksWhenItsTimePassesThePeriodOncePerUpdate) {
    struct Case {
        int count;
        std::vector<float> steps;
        std::vector<int> ticks;
    } cases[] = {
        {3, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {3, 5, 7}},
        {3, {1, 1, 1, 1, 1, 1}, {2, 3, 4}},
        {5, {10, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        eRef<eNgTimer> timer = new eNgTimer;
        timer->_count = c.count;
        timer->reset();
        timer->start();
        wire<1>(timer.get(), "_onTick");
        std::vector<int> ticks;
        for (std::size_t update = 0; update < c.steps.size(); ++update) {
            // Emptied before each update, so that a non-empty list after the drain means a tick in
            // this very update. The updates are numbered from 1.
            theDelivered.clear();
            timer->update(c.steps[update]);
            drain();
            if (!theDelivered.empty())
                ticks.push_back(int(update) + 1);
        }
        EXPECT_EQ(ticks, c.ticks) << "count " << c.count << ", step " << c.steps[0];
        EXPECT_FALSE(timer->isRunning()) << "stopped after its last tick";
    }
    eRef<eNgTimer> forever = new eNgTimer;
    forever->_count = eNgTimer::FOREVER;
    // With this flag begin() starts the timer, so start() is not called. Five ticks' worth of
    // updates leave the remaining count at FOREVER.
    forever->_isAutoStart = true;
    forever->reset();
    forever->begin();
    for (int i = 0; i < 5; ++i)
        forever->update(2.0f);
    EXPECT_TRUE(forever->isRunning());
    EXPECT_EQ(forever->remaining(), eNgTimer::FOREVER);
}

TEST_F(NodeGraph, ABarrierFiresOnceItsInputsAreAllInAndOnEveryInputAfter) {
    eRef<eNgBarrier> barrier = new eNgBarrier;
    wire<1>(barrier.get(), "_onAllExecuted");
    // The barrier starts with a count of 2, so only in1 and in2 matter and their order does not.
    deliver(barrier.get(), "in3");
    deliver(barrier.get(), "in2");
    drain();
    EXPECT_TRUE(theDelivered.empty()) << "in3 is beyond the count; in1 is missing";
    deliver(barrier.get(), "in1");
    drain();
    EXPECT_EQ(theDelivered.size(), 1u);
    deliver(barrier.get(), "in2");
    drain();
    EXPECT_EQ(theDelivered.size(), 2u) << "the flags stay set";
    // Clears the flags, so in2 alone no longer completes the set and the number of firings stays
    // at 2.
    barrier->reset();
    deliver(barrier.get(), "in2");
    drain();
    EXPECT_EQ(theDelivered.size(), 2u);
    EXPECT_TRUE(barrier->isConnectorActive(*input(barrier.get(), "in2")));
    EXPECT_FALSE(barrier->isConnectorActive(*input(barrier.get(), "in3")));
    // postEdit() brings a count that is too high down to 5.
    barrier->_count = 9;
    barrier->postEdit();
    EXPECT_EQ(barrier->_count, 5);
}

TEST_F(NodeGraph, AConditionComparesAPersistentFloatWithItsValue) {
    // The relation is a sum of 1 for less, 2 for equal and 4 for greater: 3 is <=, 5 is not equal,
    // 6 is >=, 0 never holds and 7 always does. Thus 2 against 2 passes with 3 and 2 but not with
    // 1 or 5.
    struct Case {
        std::int32_t relation;
        float left;
        bool then;
    } cases[] = {{3, 2.0f, true},  {1, 2.0f, false}, {2, 2.0f, true}, {4, 3.0f, true},
                 {5, 2.0f, false}, {0, 2.0f, false}, {7, 9.0f, true}, {6, 1.0f, false}};
    for (const Case& c : cases) {
        eRef<eNgCondition> condition = new eNgCondition;
        condition->_leftItem = 9;
        condition->_relation = c.relation;
        condition->_rightValue = 2.0f;
        // Both outputs are wired, so the comparison below also proves that only one of them fires.
        wire<1>(condition.get(), "_onThen");
        wire<2>(condition.get(), "_onElse");
        theGame.setPersistentFloat(9, c.left);
        theDelivered.clear();
        condition->compare();
        drain();
        EXPECT_EQ(theDelivered, std::vector<std::string>{c.then ? "in1" : "in2"})
            << "relation " << c.relation << " left " << c.left;
    }
}

TEST_F(NodeGraph, DescriptionsNameTheItemsAndAYesNoItemIsTestedForTruth) {
    eRef<eNgCondition> condition = new eNgCondition;
    condition->_leftItem = 3;
    condition->_relation = 3;
    condition->_rightValue = 4.0f;
    // hasKey is a yes/no item, so <= 4 makes no sense for it. postEdit() rewrites the test as "not
    // equal to 0", which the description shows as a plain question.
    EXPECT_TRUE(condition->postEdit());
    EXPECT_EQ(condition->_relation, eNgCondition::NOT_EQUAL);
    EXPECT_EQ(condition->_rightValue, 0.0f);
    EXPECT_EQ(condition->getDescription(), eWString("hasKey?"));
    // From here on the fields are set without postEdit(); the description is built from their
    // present values. Whole numbers appear without decimals, others with two.
    condition->_leftItem = 9;
    condition->_relation = 3;
    condition->_rightValue = 2.5f;
    EXPECT_EQ(condition->getDescription(), eWString("lives <= 2.50"));
    condition->_rightValue = 2.0f;
    EXPECT_EQ(condition->getDescription(), eWString("lives <= 2"));
    condition->_relation = eNgCondition::ALWAYS;
    EXPECT_EQ(condition->getDescription(), eWString("always"));

    eRef<eNgSetPFA> set = new eNgSetPFA;
    set->_item = 3;
    set->_value = 1.0f;
    EXPECT_EQ(set->getDescription(), eWString("hasKey = true"));
    // Item 12 is not in the definitions loaded by the fixture, so its name is replaced by question
    // marks.
    set->_item = 12;
    set->_value = 7.0f;
    EXPECT_EQ(set->getDescription(), eWString("??? = 7"));

    eRef<eNgExit> exit = new eNgExit;
    EXPECT_EQ(exit->getDescription(), eWString());
    exit->_score = -10;
    EXPECT_EQ(exit->getDescription(), eWString(" [-10]"));
    exit->_score = 5;
    EXPECT_EQ(exit->getDescription(), eWString(" [+5]"));
    eRef<eNgLog> log = new eNgLog;
    log->_text = "hi";
    EXPECT_EQ(log->getDescription(), eWString("log: hi"));
}

TEST_F(NodeGraph, ARandomizerFiresTheOutputWhoseShareTheDrawFallsIn) {
    eRef<eNgRandomizer> randomizer = new eNgRandomizer;
    EXPECT_EQ(randomizer->total(), 3) << "2, 1, 0, 0, 0 from the start";
    wire<0>(randomizer.get(), "_outputs[0]");
    wire<1>(randomizer.get(), "_outputs[1]");
    // The shares 2 and 1 are laid end to end: draws 0 and 1 fall to the first output, draw 2 to
    // the second. choose() takes the draw as its argument, which keeps chance out of the test.
    for (auto [r, fired] : {std::pair{0, "in0"}, {1, "in0"}, {2, "in1"}}) {
        theDelivered.clear();
        randomizer->choose(r);
        drain();
        EXPECT_EQ(theDelivered, std::vector<std::string>{fired}) << r;
    }
    EXPECT_EQ(randomizer->getPropertyDisplayName(findOutputProperty(randomizer.get(), "_outputs[1]", 0)),
              eWString("1 (of 3)"));
    // An output with a share of 0 can never be drawn and so counts as inactive.
    EXPECT_FALSE(randomizer->isConnectorActive(*findOutputProperty(randomizer.get(), "_outputs[2]", 0)));
    for (std::int32_t& probability : randomizer->_probabilities)
        probability = 0;
    randomizer->postEdit();
    theDelivered.clear();
    randomizer->start();
    drain();
    EXPECT_TRUE(theDelivered.empty()) << "all shares 0: start does nothing";
}

TEST_F(NodeGraph, AQuestionWaitsForItsAnswerAndFiresTheChosenOutput) {
    eRef<eNgQuestion> question = new eNgQuestion;
    question->_name = "q";
    question->_answerA = "yes";
    question->_answerC = "maybe";
    wire<2>(question.get(), "_c");
    question->update(0.1f);
    EXPECT_TRUE(handler.seen.empty()) << "not asked yet";
    // ask() only marks the question as open. The handler is called from update(), once per update
    // for as long as it returns -1.
    question->ask();
    question->update(0.1f);
    question->update(0.1f);
    EXPECT_EQ(handler.seen.size(), 2u) << "-1: asked again on the next update";
    // Answers count from 0, so 2 is the third one and fires _c.
    handler.answer = 2;
    question->update(0.1f);
    drain();
    EXPECT_EQ(theDelivered, std::vector<std::string>{"in2"});
    EXPECT_TRUE(question->isVisited(2));
    EXPECT_TRUE(question->isAnswered());
    EXPECT_FALSE(question->isAsked());
    EXPECT_TRUE(question->isConnectorActive(*findOutputProperty(question.get(), "_c", 0)));
    // _answerB was left empty, so its output is inactive, while _c has a text.
    EXPECT_FALSE(question->isConnectorActive(*findOutputProperty(question.get(), "_b", 0)));

    // -2 closes the question with a warning instead of asking again.
    handler.answer = -2;
    question->ask();
    std::string err = stderrOf([&] { question->update(0.1f); });
    EXPECT_EQ(err, warning("Canceled by user."));
    EXPECT_FALSE(question->isAsked());
    question->_areVisitedChoicesAlwaysActive = true;
    question->_hasNegativeMeaning = true;
    // The caption adds V for the always active visited choices and a minus for the negative
    // meaning.
    EXPECT_EQ(question->getCaption(), eWString("q (V, -)"));
    question->reset();
    EXPECT_FALSE(question->isVisited(2));
}

TEST_F(NodeGraph, ExitsAndMessagesGoToTheirHandlers) {
    eRef<eNgExit> exit = new eNgExit;
    exit->_name = "done";
    eRef<eNgExternalSend> send = new eNgExternalSend;
    send->_text = "hello";
    deliver(send.get(), "sendMessage");
    deliver(exit.get(), "exit");
    // One handler serves both roles here, so the list shows messages and exits in the order of
    // delivery.
    EXPECT_EQ(handler.seen, (std::vector<std::string>{"message hello", "exit done"}));
    // Exits go through the dialogue handler, so removing that one is enough to silence them.
    setNgDialogueHandler(nullptr);
    deliver(exit.get(), "exit");
    EXPECT_EQ(handler.seen.size(), 2u) << "without a handler an exit does nothing";
}

} // namespace

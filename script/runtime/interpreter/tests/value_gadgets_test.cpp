/*
 * Checks the gadgets that hold or compare values: floats with different lifetimes, timers, random
 * numbers, debug keys and the back sender. Some tests create a gadget directly and send it
 * messages; others load a script to see what happens on a restart or between two actors. Values
 * that live outside the gadgets pass through the runtime link, here a GameState backed by three
 * maps, which the tests also read and write directly to see both sides. The maps outlive a test,
 * so SetUp empties them before it installs the link.
 */
#include "lang/boxes.h"
#include "lang/random.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/runtime/gadgets/value_gadgets.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

#include <map>
#include <set>

namespace {

// What the game state would keep: persistent and committed floats.
std::map<int, float>& gameFloats() {
    // Function-local statics are built on first use and live until the program ends, so the
    // reference handed out stays valid between tests.
    static std::map<int, float> floats;
    return floats;
}
std::map<int, float>& committedFloats() {
    static std::map<int, float> floats;
    return floats;
}
std::map<int, int>& keyCounts() {
    static std::map<int, int> counts;
    return counts;
}

// Stands in for the game behind the runtime link and has no members of its own. Reading an index
// that was never written creates it with the value 0, since the maps are read with operator[].
class GameState final : public eRuntimeLink {
public:
    float getPersistentFloat(int index) override { return gameFloats()[index]; }
    void setPersistentFloat(int index, float value) override { gameFloats()[index] = value; }
    void setPersistentBool(int index, bool value) override {
        // Bools share the map with the floats, moved up by 1000 so that bool 3, kept at 1003, does
        // not overwrite float 3.
        gameFloats()[1000 + index] = value ? 1.0f : 0.0f;
    }
    float getCommittedFloat(int slot) override { return committedFloats()[slot]; }
    void setCommittedFloat(int slot, float value) override { committedFloats()[slot] = value; }
    // A key counts as toggled after an odd number of presses: 3 gives true, 0 or 2 gives false.
    bool isDebugKeyToggled(int key) override { return keyCounts()[key] % 2 == 1; }
    void setDebugKeyCount(int key, int count) override { keyCounts()[key] = count; }
};

class ValueGadgets : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        gameFloats().clear();
        committedFloats().clear();
        keyCounts().clear();
        // Static because the link keeps a pointer to it beyond SetUp.
        static GameState gameState;
        setRuntimeLink(&gameState);
    }

    // Sends a message with a boxed float (or another gadget) to the gadget; returns its answer.
    static int message(Gadget* gadget, const char* name, eRefCounter* argument = nullptr) {
        // The argument decides the message type: an eRefMsg that carries it, or a plain eMsg when
        // there is none.
        eRef<eMsg> msg(argument ? static_cast<eMsg*>(new eRefMsg(eString(name), argument)) : new eMsg(name));
        return gadget->handleMsg(msg);
    }
    static bool status(Gadget* gadget, const char* name, eRefCounter* argument) {
        // Callers often pass a new box that nobody owns yet. The reference frees it on return; for
        // an object already held elsewhere it is merely one more count, taken and given back.
        eRef<eRefCounter> keep(argument);
        return gadget->status(eString(name), argument);
    }
};

TEST_F(ValueGadgets, FloatArithmeticTakesNumbersAndOtherFloats) {
    eRef<Float> f(new Float), other(new Float);
    f->setName(eString("f"));
    other->value = 4.0f;
    struct Row {
        const char* message;
        eRefCounter* argument;
        float value;
    };
    // The rows build on each other, so their order matters: 2, then 2+4=6, 6-1=5, 5*3=15,
    // 15/4=3.75, up to 4.75, back to 3.75, and set to 4. An operand may be a boxed number or
    // another Float.
    const Row rows[] = {
        {"set", new eFloat(2.0f), 2.0f},  {"add", other, 6.0f},  {"sub", new eFloat(1.0f), 5.0f},
        {"mul", new eFloat(3.0f), 15.0f}, {"div", other, 3.75f}, {"inc", nullptr, 4.75f},
        {"dec", nullptr, 3.75f},          {"set", other, 4.0f},
    };
    for (const Row& row : rows) {
        // Owns the row's fresh box for the length of the loop body; for other it adds a passing
        // reference.
        eRef<eRefCounter> keep(row.argument);
        EXPECT_EQ(message(f, row.message, row.argument), 1) << row.message;
        EXPECT_FLOAT_EQ(f->get(), row.value) << row.message;
    }
    EXPECT_EQ(message(f, "set"), -1); // without its argument
    EXPECT_EQ(message(f, "unknown"), -1);
    // f belongs to no actor, so the report gives "<no owner>" in place of one, followed by the
    // gadget's type and name.
    EXPECT_EQ(fatalMessage([&] { message(f, "div", eRef<eFloat>(new eFloat(0.0f))); }),
              "Division by zero: <no owner> / Float: f");
}

TEST_F(ValueGadgets, FloatComparisonsAreStatuses) {
    eRef<Float> f(new Float);
    f->value = 2.0f;
    eRef<Float> three(new Float);
    three->value = 3.0f;
    struct Row {
        const char* status;
        float argument;
        bool answer;
    };
    const Row rows[] = {{"lt", 3, true},  {"lt", 2, false}, {"le", 2, true}, {"gt", 1, true},
                        {"ge", 3, false}, {"eq", 2, true},  {"ne", 2, false}};
    for (const Row& row : rows)
        EXPECT_EQ(status(f, row.status, new eFloat(row.argument)), row.answer)
            << row.status << " " << row.argument;
    // A Float serves as the right-hand side just as a boxed number does: 2 is less than 3.
    EXPECT_TRUE(status(f, "lt", three));
    // A comparison without its argument ends in the same fatal report as an undefined status, not
    // in false.
    EXPECT_EQ(fatalMessage([&] { f->status(eString("lt"), nullptr); }), "Undefined status lt");
}

TEST_F(ValueGadgets, FloatsPrintAndFollowTheSceneStep) {
    eRef<eScene> scene(new eScene);
    eScene::setCurrent(scene);
    // incT and decT use the current scene's step in seconds. A frame step of 15 is half a second,
    // so two incT and one decT leave 0.5+0.5-0.5=0.5.
    scene->animation()->setFrameStep(15.0f);
    eRef<Float> f(new Float);
    f->setName(eString("speed"));
    message(f, "incT");
    message(f, "incT");
    message(f, "decT");
    ::testing::internal::CaptureStdout();
    message(f, "print");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Float::print: speed: 0.5\n");
    // The scene is a local of this test, so it must not stay current once its reference goes.
    eScene::setCurrent(nullptr);
}

// The tests fetch gadgets by position, from plain at 0 to rnd at 6, so a new gadget belongs at the
// end. Two actors share the script so that gadgets can be compared between them.
const char* const KEEPERS = R"(
script Keeper {
    gadget Float plain
    gadget SessionFloat session
    gadget CommitableFloat committed
    gadget ePersistentFloatRef persistent
    property persistent.ID = 7
    gadget Timer timer
    gadget Key key
    gadget Rnd rnd
}
scene {
    actor a Keeper
    actor b Keeper
}
)";

// Which value each kind keeps through an actor restart.
TEST_F(ValueGadgets, RestartsKeepWhatEachKindKeeps) {
    load(KEEPERS);
    startScene(fixture().scene());
    Actor* a = fixture().actor("a");
    auto* plain = static_cast<Float*>(a->gadget(0));
    auto* session = static_cast<Float*>(a->gadget(1));
    auto* committed = static_cast<CommitableFloat*>(a->gadget(2));
    plain->value = 1.0f;
    session->value = 2.0f;
    committed->value = 5.0f;
    committed->call(); // the application commits
    // Written after the commit, so the restart drops it and brings back 5.
    committed->value = 7.0f;
    // Restarts the actors along with the scene. The plain float falls to 0 and the session float
    // keeps its 2.
    fixture().scene()->restoreInitialState(fixture().scene()->animation());
    EXPECT_EQ(plain->value, 0.0f);
    EXPECT_EQ(session->value, 2.0f);
    EXPECT_EQ(committed->value, 5.0f);
}

TEST_F(ValueGadgets, PersistentFloatsMirrorTheGameState) {
    load(KEEPERS);
    startScene(fixture().scene());
    auto* persistent = static_cast<ePersistentFloatRef*>(fixture().actor("a")->gadget(3));
    EXPECT_EQ(persistent->id, 7);
    // Changes the game state behind the gadget's back. inc then gives 4, which shows that the
    // gadget reads the current value and writes its result back instead of keeping a copy.
    gameFloats()[7] = 3.0f;
    EXPECT_EQ(message(persistent, "inc"), 1);
    EXPECT_EQ(gameFloats()[7], 4.0f);
    EXPECT_TRUE(status(persistent, "eq", new eFloat(4.0f)));
    gameFloats()[7] = 9.0f;
    EXPECT_EQ(persistent->get(), 9.0f);
    // The first index past the valid range. The check happens on access, not when id is assigned.
    persistent->id = 256;
    EXPECT_EQ(fatalMessage([&] { persistent->get(); }).substr(0, 44),
              "ID <256> out of range. Valid range is [0..25");

    ::testing::internal::CaptureStdout();
    // The digits after -setpf are the index and the text after the equals sign is the value.
    // -setpb3 below gives no value and is taken as 1.
    eRef<eRefMsg> setpf(new eRefMsg(eString("parseOption"), new eString2(eString("-setpf12=2.5"))));
    EXPECT_EQ(ePersistentFloatRef::meta(nullptr, setpf), 1);
    eRef<eRefMsg> setpb(new eRefMsg(eString("parseOption"), new eString2(eString("-setpb3"))));
    EXPECT_EQ(ePersistentFloatRef::meta(nullptr, setpb), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "setpf #12 = 2.5\nsetpb #3 = 1\n");
    EXPECT_EQ(gameFloats()[12], 2.5f);
    eRef<eRefMsg> bad(new eRefMsg(eString("parseOption"), new eString2(eString("-setpfx"))));
    // An option that starts with -setpf but lacks an index is a fatal error, not an unanswered
    // message.
    EXPECT_EQ(fatalMessage([&] { ePersistentFloatRef::meta(nullptr, bad); }), "unable to parse -setpfx");
}

TEST_F(ValueGadgets, OnlyThirtyTwoCommitableFloatsLive) {
    std::vector<eRef<CommitableFloat>> live;
    for (int i = 0; i < CommitableFloat::MAX_LIVE; ++i) {
        live.emplace_back(new CommitableFloat);
        // begin claims one of the limited slots; creating the gadget does not, which is why extra
        // can be constructed below while the slots are full.
        live.back()->begin(nullptr, nullptr);
    }
    eRef<CommitableFloat> extra(new CommitableFloat);
    std::string report = fatalMessage([&] { extra->begin(nullptr, nullptr); });
    EXPECT_EQ(report.substr(0, report.find('\n')), "Too many CommitableFloats; max 32.");
    // Frees slot 5, the one gap, so extra has to land there.
    live[5]->end(nullptr, nullptr);
    extra->begin(nullptr, nullptr);
    EXPECT_EQ(extra->slot(), 5);
    // Slots are shared between gadgets, so each is given back before the test ends.
    extra->end(nullptr, nullptr);
    for (auto& gadget : live)
        gadget->end(nullptr, nullptr);
}

TEST_F(ValueGadgets, TimersCountSecondsSinceTheirStateWasEntered) {
    eRef<Timer> timer(new Timer);
    eAnimate animation;
    eRef<eFloat> limit(new eFloat(1.5f));
    for (int i = 0; i < 2; ++i) {
        animation.update(15.0f); // half a second
        timer->update(&animation);
    }
    // Two half seconds make 1.0, short of the 1.5 limit.
    EXPECT_FALSE(timer->status(eString("elapsed"), limit));
    animation.update(-15.0f); // time running backwards counts too
    timer->update(&animation);
    // The backward step adds its half second as well, making exactly 1.5, so reaching the limit is
    // enough.
    EXPECT_TRUE(timer->status(eString("elapsed"), limit));
    timer->onStateEnter(nullptr);
    EXPECT_FALSE(timer->status(eString("elapsed"), limit));
    eRef<eRefMsg> set(new eRefMsg(eString("set"), new eFloat(2.0f)));
    EXPECT_EQ(timer->handleMsg(set), 1);
    ::testing::internal::CaptureStdout();
    message(timer, "print");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Timer::value: 2\n");
}

TEST_F(ValueGadgets, ChosenNumbersNeverRepeat) {
    eRef<Rnd> rnd(new Rnd);
    // A fixed seed makes the sequence the same on each run.
    randomSeed = 18;
    // Even the first choice has to differ from the number the gadget starts with.
    int previous = rnd->chosenNumber();
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        rnd->chooseNumber(4.0f);
        EXPECT_NE(rnd->chosenNumber(), previous);
        EXPECT_GE(rnd->chosenNumber(), 0);
        EXPECT_LT(rnd->chosenNumber(), 4);
        previous = rnd->chosenNumber();
        seen.insert(previous);
    }
    // Ruling out the previous number must not shut out any value for good: 0 to 3 have each come
    // up.
    EXPECT_EQ(seen.size(), 4u);
    // One possible number: the answer is 0, at once.
    for (float x : {1.0f, 0.5f, 0.0f, -3.0f}) {
        // With a single candidate the rule against repeats has to give way, or no number could be
        // chosen. Zero and negative limits are treated the same way.
        rnd->chooseNumber(x);
        EXPECT_EQ(rnd->chosenNumber(), 0) << x;
    }
    // The argument loses its fraction before the comparison: 0.9 becomes 0, the number chosen
    // last, where rounding would give 1.
    EXPECT_TRUE(status(rnd, "isChoosenNumber", new eFloat(0.9f)));
    EXPECT_TRUE(status(rnd, "random", new eFloat(1.0f)));
    ::testing::internal::CaptureStdout();
    message(rnd, "printChosenNumber");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Rnd::_choosenNumber : 0\n");
}

TEST_F(ValueGadgets, KeysAndRandomSourcesAreSharedAndFloatsAreNot) {
    load(KEEPERS);
    startScene(fixture().scene());
    Actor* a = fixture().actor("a");
    Actor* b = fixture().actor("b");
    // The same pointer in both actors means one shared object, while the plain floats compared
    // below are separate.
    EXPECT_EQ(a->gadget(5), b->gadget(5)); // Key
    EXPECT_EQ(a->gadget(6), b->gadget(6)); // Rnd
    EXPECT_NE(a->gadget(0), b->gadget(0));
    EXPECT_EQ(a->gadget(5)->name(), "key");

    Gadget* key = a->gadget(5);
    // The status name is itself the key to ask about. An odd count answers true, and asking sets
    // the count to 0, so the same question then gets false.
    keyCounts()['k'] = 3;
    EXPECT_TRUE(key->status(eString("k"), nullptr));
    EXPECT_EQ(keyCounts()['k'], 0);
    EXPECT_FALSE(key->status(eString("k"), nullptr));
    // A name longer than one character is no key and ends in a fatal report.
    EXPECT_EQ(fatalMessage([&] { key->status(eString("kk"), nullptr); }), "Undefined status kk");
}

TEST_F(ValueGadgets, TheBackSenderRepliesToTheSenderItKept) {
    load(R"(
script Replier {
    gadget eBackSender back
    when world.hello {
    }
}
script Caller {
    when world.thanks {
        push_t "thanks from "
        print_t
    }
}
scene {
    actor replier Replier
    actor first Caller
    actor second Caller
}
)");
    startScene(fixture().scene());
    Actor* replier = fixture().actor("replier");
    auto* back = static_cast<eBackSender*>(replier->gadget(0));
    ::testing::internal::CaptureStderr();
    // No message has arrived yet, so there is nobody to answer: reply returns false and logs to
    // standard error.
    EXPECT_FALSE(back->reply(eString("thanks")));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("msgSender is null"), std::string::npos);

    fixture().actor("first")->sendMsg(replier, "hello");
    // From here to the reply the kept sender is fixed, so the hello from second does not replace
    // first.
    back->lock();
    fixture().actor("second")->sendMsg(replier, "hello");
    EXPECT_EQ(back->getMsgSender(), fixture().actor("first"));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(back->reply(eString("thanks")));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "thanks from ");
    // The reply unlocked it: the next message replaces the sender.
    fixture().actor("second")->sendMsg(replier, "hello");
    EXPECT_EQ(back->getMsgSender(), fixture().actor("second"));
    // A restart forgets the sender, so a later reply cannot go to an actor from before it.
    back->restart();
    EXPECT_EQ(back->getMsgSender(), nullptr);
}

} // namespace

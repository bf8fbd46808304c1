/*
 * Loads small scripts into a scene and checks how an actor moves through its nested states.
 * Scripts run in one of two ways: load, startScene and then runFrames or a message when a test
 * inspects the actor between steps, or run with a frame count when the printed text settles the
 * matter. Captured standard output shows which script blocks ran and in what order; the probe log
 * shows what the gadgets were told. Both records accumulate, so tests clear the log or start a new
 * capture around the step they examine.
 */
#include "script/runtime/interpreter/tests/probe_gadget.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

namespace {

// Fixture for scripts that declare Probe gadgets. The probe log is reached through a free function
// and outlives a single test, so it is emptied here; otherwise exact comparisons such as those in
// EnterAndLeaveChains would also see entries left by an earlier test.
class StateMachine : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Must precede any load, because the scripts name Probe as a gadget type.
        registerProbe();
        probeLog().clear();
    }

    // What a message makes the actor print and answer.
    std::pair<int, std::string> deliver(Actor* actor, eMsg* msg) {
        ::testing::internal::CaptureStdout();
        // Callers pass messages that live on the stack. The extra reference, never given back,
        // keeps a matching addRef and release during handling from bringing the count to zero and
        // deleting an object that was not allocated with new.
        msg->addRef();
        int answer = actor->handleMsg(msg);
        // Fetching the text also ends the capture, so it has to come after handleMsg.
        return {answer, ::testing::internal::GetCapturedStdout()};
    }
};

// poke has a clause both in the script and in Main, while outer has one in the script alone, so
// the printed word tells which level answered. The world.poke clause also matches poke but stands
// second in Main. The answer of -1 makes the listener hear a message and still let it pass on.
const char* const DISPATCH = R"(
script Host {
    gadget Probe ear
    property ear.answer = -1
    when me.poke {
        push_t "script"
        print_t
    }
    when me.outer {
        push_t "script"
        print_t
    }
    state Main default {
        when me.poke {
            push_t "main"
            print_t
        }
        when world.poke {
            push_t "never: the first clause wins"
            print_t
        }
    }
}
scene {
    actor host Host
}
)";

// Listener, innermost state's When, enclosing states' Whens, the Actor's own messages, then
// the parent classes: the first answer that is not -1 wins.
TEST_F(StateMachine, MessagesGoToListenersThenStatesInnermostFirstThenTheActor) {
    load(DISPATCH);
    startScene(fixture().scene());
    Actor* host = fixture().actor("host");
    // Gadgets are indexed from 0, and ear is the one gadget Host declares; the cast relies on
    // that.
    auto* ear = static_cast<Probe*>(host->gadget(0));
    // Drops what the probe logged while the scene started, so that the log compared below holds
    // message entries alone.
    probeLog().clear();

    eMsg poke("poke");
    EXPECT_EQ(deliver(host, &poke), std::make_pair(1, std::string("main")));
    eMsg outer("outer");
    EXPECT_EQ(deliver(host, &outer), std::make_pair(1, std::string("script")));
    // Both messages have been delivered by now, yet just poke is logged: the probe heard it,
    // answered -1 and left it to Main, while outer leaves no entry.
    EXPECT_EQ(probeLog(), "ear.heard:poke ");

    // Any listener answer other than -1 ends the search, so 7 comes back and Main's clause prints
    // nothing.
    ear->answer = 7;
    EXPECT_EQ(deliver(host, &poke), std::make_pair(7, std::string()));

    // Host has no clause for these three. The actor itself answers sleep and awake by clearing and
    // setting its UPDATE flag. "Poke" differs from poke in case alone and finds no taker, so names
    // are compared case-sensitively.
    eMsg sleep("sleep"), awake("awake"), unknown("Poke");
    EXPECT_EQ(deliver(host, &sleep).first, 1);
    EXPECT_FALSE(host->hasFlags(eNode::UPDATE));
    EXPECT_EQ(deliver(host, &awake).first, 1);
    EXPECT_TRUE(host->hasFlags(eNode::UPDATE));
    EXPECT_EQ(deliver(host, &unknown), std::make_pair(-1, std::string()));
}

TEST_F(StateMachine, ListenersTellMessagesWithObjectsByTheirArgumentClass) {
    load(DISPATCH);
    startScene(fixture().scene());
    Actor* host = fixture().actor("host");
    // The object pointer is not owning; number and text below hold the references while the rows
    // are used.
    struct Row {
        const char* name;
        eRefCounter* object;
        bool isRefMsg;
        bool heard;
    };
    eRef<eFloat> number(new eFloat(1.0f));
    eRef<eString2> text(new eString2(eString("x")));
    // The fourth and last rows both carry no object and differ in message type alone: pokeWith is
    // heard as an eRefMsg with a null object but not as a plain eMsg.
    const Row rows[] = {
        {"poke", nullptr, false, true},      // no argument class: plain messages only
        {"poke", number, true, false},       //
        {"pokeWith", number, true, true},    // with one: eRefMsg of that class
        {"pokeWith", nullptr, true, true},   // or of none
        {"pokeWith", text, true, false},     //
        {"pokeWith", nullptr, false, false}, //
    };
    for (const Row& row : rows) {
        probeLog().clear();
        eRef<eMsg> msg(row.isRefMsg ? static_cast<eMsg*>(new eRefMsg(eString(row.name), row.object))
                                    : new eMsg(row.name));
        ::testing::internal::CaptureStdout();
        // Host's own clauses may print for poke, so the output is captured and thrown away; the
        // verdict comes from the probe log.
        host->handleMsg(msg);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(probeLog().find("heard") != std::string::npos, row.heard)
            << row.name << " " << row.isRefMsg;
    }
}

TEST_F(StateMachine, TheActorTakesOnlyTheNoXrefsSwitch) {
    // The switch is static and would carry over into later tests, so its value is saved here and
    // put back at the end. The checks in between are EXPECTs, which do not leave the function when
    // they fail, so the restore is still reached.
    bool before = Actor::noXrefs();
    eRef<eRefMsg> other(new eRefMsg(eString("parseOption"), new eString2(eString("-xrefs"))));
    EXPECT_EQ(Actor::meta(nullptr, other), -1);
    eRef<eRefMsg> taken(new eRefMsg(eString("parseOption"), new eString2(eString("-noxrefs"))));
    EXPECT_EQ(Actor::meta(nullptr, taken), 1);
    EXPECT_TRUE(Actor::noXrefs());
    Actor::setNoXrefs(before);
}

// A, A1 and A11 are nested defaults, which gives a chain three deep to enter and leave. A11's
// statecode shifts to B with the parameter 5, B's shifts to C, and C's enter block shifts on to D
// before it finishes. The two "never" texts would show up if C's enter block resumed or its
// default C1 were entered.
const char* const CHAINS = R"(
script Chain {
    gadget Probe p
    state A default {
        enter {
            push_t "A+ "
            print_t
        }
        leave {
            push_t "A- "
            print_t
        }
        state A1 default {
            enter {
                push_t "A1+ "
                print_t
            }
            leave {
                push_t "A1- "
                print_t
            }
            state A11 default {
                enter {
                    push_t "A11+ "
                    print_t
                }
                leave {
                    push_t "A11- "
                    print_t
                }
                statecode {
                    shift Chain::B[5](using Chain)
                }
            }
        }
    }
    state B {
        enter {
            push_t "B+ "
            print_t
        }
        statecode {
            shift Chain::C(using Chain)
        }
    }
    state C {
        enter {
            push_t "C+ "
            print_t
            shift Chain::D(using Chain)
            push_t "never "
            print_t
        }
        state C1 default {
            enter {
                push_t "never "
                print_t
            }
        }
    }
    state D {
        enter {
            push_t "D+ "
            print_t
        }
    }
}
scene {
    actor a Chain
}
)";

// The default chain is entered from the top, each state after its enclosing state's <enter>; a
// shift leaves the innermost state first; a shift inside <enter> stops the chain there.
TEST_F(StateMachine, EnterAndLeaveChains) {
    load(CHAINS);
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    // Starting the scene runs the enter blocks but no statecode; otherwise A11's shift to B would
    // already show here.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "A+ A1+ A11+ ");
    Actor* actor = fixture().actor("a");
    EXPECT_TRUE(actor->isInState("A::A1::A11"));
    // The script level is announced first, as enter:Chain, before the states from the outside in.
    EXPECT_EQ(probeLog(), "p.begin p.restart p.session p.enter:Chain p.enter:A p.enter:A1 p.enter:A11 ");

    probeLog().clear();
    ::testing::internal::CaptureStdout();
    runFrames(fixture().scene(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "A11- A1- A- B+ ");
    EXPECT_TRUE(actor->isInState("B"));
    // The gadget gets its update first, then the shift's parameter, then the leaves from the
    // inside out, and B's enter last. B's own statecode waits for the next frame, since no "C+ "
    // was printed in this one.
    EXPECT_EQ(probeLog(), "p.update p.shiftParams:5/1 p.leave:A11 p.leave:A1 p.leave:A p.enter:B ");

    ::testing::internal::CaptureStdout();
    runFrames(fixture().scene(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "C+ D+ ");
    EXPECT_TRUE(actor->isInState("D"));
    // D is a lone top-level state, yet the depth is 2: the count includes one level besides the
    // state itself.
    EXPECT_EQ(actor->activeDepth(), 2);
}

TEST_F(StateMachine, IsInStateMatchesTheActivePathLevelByLevel) {
    load(R"(
script Walker {
    state Main default {
        state Walk default {
        }
    }
}
scene {
    actor a Walker
}
)");
    startScene(fixture().scene());
    Actor* actor = fixture().actor("a");
    struct Row {
        const char* path;
        bool active;
    };
    // A path has to start at the outermost state and consist of whole names joined by a double
    // colon. It may stop early, so Main matches while Walk is the innermost state, but Walk alone,
    // a cut-off name or a trailing separator does not match.
    const Row rows[] = {
        {"Main", true},          {"Main::Walk", true}, {"Main::", false},    {"Mai", false},
        {"Main::Walk::", false}, {"Walk", false},      {"Main:Walk", false}, {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(actor->isInState(row.path), row.active) << row.path;
    // An actor that was given no script is in no state, and asking it must still work.
    eRef<Actor> scriptless(new Actor);
    EXPECT_FALSE(scriptless->isInState("Main"));
}

TEST_F(StateMachine, OneUpdateBlockRunsAndStatecodeRunsOneSlicePerFrame) {
    // The innermost update block is the one that runs. Outer's runs too because Inner's block
    // calls owner, and the script's stays silent because Outer's block does not.
    std::string out = run(R"(
script Slices {
    update {
        push_t "script-update "
        print_t
    }
    state Outer default {
        update {
            push_t "outer-update "
            print_t
        }
        state Inner default {
            update {
                push_t "inner-update "
                print_t
                owner
            }
            statecode {
                push_t "s1 "
                print_t
                yield
                push_t "s2 "
                print_t
                print_nl
            }
        }
    }
}
scene {
    actor a Slices
}
)",
                          3);
    // Frame 1 runs the statecode up to yield, frame 2 resumes after it and reaches the end, and
    // frame 3 has updates alone, so finished statecode does not start over.
    EXPECT_EQ(out, "inner-update outer-update s1 inner-update outer-update s2 \ninner-update outer-update ");
}

// Shifting from a state to its sub-state that is already active does nothing: the sub-state's
// statecode goes on where it was.
TEST_F(StateMachine, ShiftingToAnActiveSubStateChangesNothing) {
    // Main's update block asks for the shift in each frame. Sub counts in a local variable and
    // yields after each number, so a re-entry would show twice: as a second "sub+ " and as a count
    // that falls back to 1.
    std::string out = run(R"(
script Stay {
    state Main default {
        enter {
            push_t "main+ "
            print_t
        }
        update {
            shift Stay::Main::Sub(using Stay::Main)
        }
        state Sub default {
            enter {
                push_t "sub+ "
                print_t
            }
            statecode locals(int) {
                @again:
                load #0
                push_i1
                iadd
                dup
                store #0
                print_i
                yield
                bk @again
            }
        }
    }
}
scene {
    actor a Stay
}
)",
                          3);
    EXPECT_EQ(out, "main+ sub+ 123");
}

// A message to itself that makes the actor leave the state whose code is running abandons the
// rest of that code.
TEST_F(StateMachine, ASendThatShiftsTheSenderAbandonsItsCode) {
    // The string local still holds a value when the code is dropped, so abandoning also covers a
    // frame with a live string in it.
    std::string out = run(R"(
script Self {
    state A default {
        when me.go {
            shift Self::B(using Self)
        }
        statecode locals(str) {
            push_t "kept until abandoned"
            store_t #0
            push_t "before "
            print_t
            push_me
            send go()
            push_t "never"
            print_t
        }
    }
    state B {
        enter {
            push_t "B+ "
            print_t
        }
        statecode {
            push_t "B-code"
            print_t
        }
    }
}
scene {
    actor a Self
}
)",
                          2);
    // The shift happens inside the send, so "B+ " follows "before " in frame 1. B's statecode runs
    // in frame 2.
    EXPECT_EQ(out, "before B+ B-code");
}

// A function called on another actor that shifts it: the other actor shifts at once, the
// caller gets the default result and goes on.
TEST_F(StateMachine, AShiftInAFunctionCalledFromAnotherActor) {
    // jump is declared to return int but shifts before it pushes a result, so the caller prints
    // the default, 0. Caller has not left its own state, which is why its code continues.
    std::string out = run(R"(
script Target {
    state Idle default {
        function int jump() {
            shift Target::Away(using Target)
        }
    }
    state Away {
        enter {
            push_t "target away "
            print_t
        }
    }
}
script Caller {
    node target Target "../t"
    statecode {
        get_node #0
        fn_invoke jump #0 (0 cells, retType=int)
        print_i
        push_t " caller goes on"
        print_t
    }
}
scene {
    actor t Target
    actor c Caller
}
)",
                          1);
    EXPECT_EQ(out, "target away 0 caller goes on");
    EXPECT_TRUE(fixture().actor("t")->isInState("Away"));
}

TEST_F(StateMachine, SignalsRunTheirBlockOnceEveryLinkedSourceEmitted) {
    load(R"(
script Source {
    output ping
    statecode {
        signal ping()
    }
}
script Sink {
    signal ping from "../s1, ../s2" {
        push_t "both "
        print_t
    }
}
scene {
    actor s1 Source
    actor s2 Source
    actor sink Sink
}
)");
    // Installed just while the scene starts. The link is then reset to null, and the handleSignal
    // lines expected below are printed.
    struct Quiet final : eRuntimeLink {
        bool isLogOn() override { return false; }
    };
    static Quiet quiet;
    setRuntimeLink(&quiet);
    startScene(fixture().scene());
    Actor* sink = fixture().actor("sink");
    // An ASSERT, because signalCounter(0) must not be read if the script yielded no signal.
    ASSERT_EQ(sink->signalCount(), 1);
    // One reception is needed for each of the two nodes named in the signal's from list.
    EXPECT_EQ(sink->signalCounter(0).needed, 2);
    setRuntimeLink(nullptr);

    ::testing::internal::CaptureStdout();
    runFrames(fixture().scene(), 1);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "handleSignal 'ping': scene/sink/0: 1 of 2\nhandleSignal 'ping': scene/sink/0: 2 of 2\nboth ");
    // Running the block sets the count back to 0, so the next run again needs two receptions.
    EXPECT_EQ(sink->signalCounter(0).received, 0);

    // Receptions count, not sources: two from one source run the block again.
    ::testing::internal::CaptureStdout();
    fixture().actor("s1")->emitSignal(0);
    fixture().actor("s1")->emitSignal(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "handleSignal 'ping': scene/sink/0: 1 of 2\nhandleSignal 'ping': scene/sink/0: 2 of 2\nboth ");
}

TEST_F(StateMachine, AfterRunsItsBodyWhenTheDelayHasPassed) {
    // The code jumps on to @skip at once while the block after the after instruction waits, hence
    // "now " comes first. The end instruction closes that block; without it the delayed run would
    // go on into @skip and print "now " a second time.
    std::string out = run(R"(
script Later {
    statecode {
        push_f 2
        after @skip
        push_t "later "
        print_t
        end
        @skip:
        push_t "now "
        print_t
    }
}
scene {
    actor a Later
}
)",
                          4);
    // Posted in frame 1 (time 1) for time 3; due time is passed in frame 3's update at time 4.
    EXPECT_EQ(out, "now later ");
}

// On a client of a net game only the script's own gadgets that ask are updated.
TEST_F(StateMachine, APartialUpdateRunsOnlyGadgetsThatAsk) {
    struct Client final : eRuntimeLink {
        bool runsFullUpdate(const Actor*) override { return false; }
    };
    // Static because the runtime link keeps pointing at it after the test body returns.
    static Client client;
    setRuntimeLink(&client);
    // The gadgets asks and quiet differ in wantsUpdate alone. inner asks as well but belongs to
    // state Main, so it shows that asking does not help a state's gadget.
    std::string out = run(R"(
script Remote {
    gadget Probe asks
    gadget Probe quiet
    property asks.wantsUpdate = true
    state Main default {
        gadget Probe inner
        property inner.wantsUpdate = true
        update {
            push_t "never"
            print_t
        }
        statecode {
            push_t "never"
            print_t
        }
    }
}
scene {
    actor a Remote
}
)",
                          1);
    // Neither the update block nor the statecode ran.
    EXPECT_EQ(out, "");
    EXPECT_NE(probeLog().find("asks.update"), std::string::npos);
    EXPECT_EQ(probeLog().find("quiet.update"), std::string::npos);
    EXPECT_EQ(probeLog().find("inner.update"), std::string::npos);
}

} // namespace

namespace {

// super runs the inherited version of the running block or function, with the same arguments.
TEST_F(StateMachine, SuperRunsTheInheritedCode) {
    // No frames are needed, as it all happens in the enter block at start. Derived's Main is not
    // marked default itself, yet it is entered, since Base marks Main so. The 7 passed to greet is
    // what Base's version prints through load #-1, although Derived's super names no argument.
    std::string out = run(R"(
script Base {
    function void greet(int) {
        push_t "base greets "
        print_t
        load #-1
        print_i
        return
    }
    state Main default {
        enter {
            push_t "base-enter "
            print_t
        }
    }
}
script Derived extends Base {
    function void greet(int) {
        push_t "derived greets "
        print_t
        super
        return
    }
    state Main {
        enter {
            push_t "derived-enter "
            print_t
            super
            push_me
            push_i 7
            fn_invoke greet #0 (1 cells, retType=void)
        }
    }
}
scene {
    actor a Derived
}
)",
                          0);
    EXPECT_EQ(out, "derived-enter base-enter derived greets base greets 7");
}

} // namespace

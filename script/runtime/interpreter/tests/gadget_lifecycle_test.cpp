/*
 * Follows gadgets through their life: made when a script is bound to an actor, begun and ended
 * with the scene, searched for by type, and cloned with their actor. Probe gadgets append to a
 * shared log as they begin and end, while session blocks print to stdout, so the two orders are
 * compared separately. Some cases stop at beginScene() or never start the scene, because the state
 * before that point is what they check.
 */
#include "lang/cloner.h"
#include "script/runtime/actor/gadget_actions.h"
#include "script/runtime/gadgets/value_gadgets.h"
#include "script/runtime/interpreter/tests/probe_gadget.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

namespace {

class GadgetLifecycle : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        registerProbe();
        // The log is shared by all tests, so what an earlier one left must go.
        probeLog().clear();
    }
};

// Per state in pre-order at begin: defaults and listeners, properties, each gadget's begin,
// node references, the beginSession block; end runs endSession before the state's gadgets end.
TEST_F(GadgetLifecycle, BeginAndEndWalkTheTreeInOneOrder) {
    load(R"(
script Tree {
    gadget Probe root
    property root.answer = 3
    beginSession {
        push_t "root-session "
        print_t
    }
    endSession {
        push_t "root-end-session "
        print_t
    }
    state Never {
        gadget Probe hidden
        beginSession {
            push_t "never-session "
            print_t
        }
    }
}
scene {
    actor a Tree
}
)");
    ::testing::internal::CaptureStdout();
    beginScene(fixture().scene());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "root-session never-session ");
    // A gadget of a state never entered is begun too; the property applies before begin.
    EXPECT_EQ(probeLog(), "root.begin hidden.begin ");
    Actor* actor = fixture().actor("a");
    auto* root = static_cast<Probe*>(actor->gadget(0));
    EXPECT_EQ(root->answer, 3);
    // A probe installs two listeners, and both the root's and the hidden state's probe have been
    // begun: 2 x 2 = 4.
    EXPECT_EQ(actor->listenerCount(), 4);

    probeLog().clear();
    ::testing::internal::CaptureStdout();
    endScene(fixture().scene());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "root-end-session ");
    EXPECT_EQ(probeLog(), "root.end hidden.end ");
}

TEST_F(GadgetLifecycle, DefaultsWithoutStorageWriteNothing) {
    eRef<Probe> probe(new Probe);
    probe->answer = 42;
    eRef<Actor> owner(new Actor);
    PropBeginCompleteAndInstallListenersEnumMsg visitor(probe, owner);
    // The visitor lives on the stack; the extra reference keeps its count above zero while send()
    // passes it around.
    visitor.addRef();
    // Offsets -1, 0 and 1 stand for no storage, so the default 7 must not reach the probe and
    // answer stays 42.
    visitor.enumIntProp("none", -1, 7);
    visitor.enumIntProp("zero", 0, 7);
    visitor.enumIntProp("one", 1, 7);
    EXPECT_EQ(probe->answer, 42);
    probe->send(probe, &visitor);
    EXPECT_EQ(probe->answer, -1); // the declared default, at its offset
    EXPECT_EQ(owner->listenerCount(), 2);
}

TEST_F(GadgetLifecycle, FindGadgetSearchesOutwardAndUninitialisedMatchesAreFatal) {
    load(R"(
script Finder {
    gadget Probe outer
    state Inner default {
        gadget Timer timer
    }
}
scene {
    actor a Finder
}
)");
    Actor* actor = fixture().actor("a");
    Script* script = actor->script();
    State* inner = script->state(1);
    Gadget* timer = actor->gadget(1);
    // Before startScene() the gadgets have no owner yet, and the search gives null instead of a
    // report.
    EXPECT_EQ(timer->findGadget(inner, &Probe::typeInfo), nullptr); // an unowned gadget serves nobody
    startScene(fixture().scene());
    EXPECT_EQ(timer->findGadget(inner, &Probe::typeInfo), actor->gadget(0));
    // Ending the outer probe while the scene runs leaves a match that is not initialised. The
    // report names Finder as the state, since the script itself holds that gadget.
    actor->gadget(0)->end(actor, script);
    EXPECT_EQ(fatalMessage([&] { timer->findGadget(inner, &Probe::typeInfo); }),
              "Gadget not initialized correctly. Check hierarchy! State: Finder. Gadget: Probe.");
    actor->gadget(0)->begin(actor, script);
    // A base type matches too, and the innermost state is searched first, so the timer finds
    // itself. Starting from the script, the search does not go down into Inner.
    EXPECT_EQ(timer->findGadget(inner, &Gadget::typeInfo), timer);
    EXPECT_EQ(timer->findGadget(script, &Timer::typeInfo), nullptr);
    EXPECT_EQ(actor->findGadget(&Timer::typeInfo), timer);
    EXPECT_EQ(Actor::findGadgetOfType(actor, &Probe::typeInfo), 0);
    EXPECT_EQ(Actor::indexOfGadget(actor, timer), 1);
    EXPECT_EQ(Actor::indexOfGadget(nullptr, timer), -1);
}

TEST_F(GadgetLifecycle, AClassThatCannotBeMadeIsFatalAtBinding) {
    load("script Empty {\n}\n");
    eRef<Script> script(new Script(eString("Abstract")));
    // Declaring an abstract class is accepted; the failure comes in setScript(), where the gadget
    // would be made.
    script->declareGadget(script, eString("g"), &Gadget::typeInfo);
    eRef<Actor> actor(new Actor);
    EXPECT_EQ(fatalMessage([&] { actor->setScript(script); }), "Class Gadget cannot be instantiated.");
}

TEST_F(GadgetLifecycle, ACloneGetsFreshGadgetsButSharesSharableOnes) {
    load(R"(
script Twin {
    gadget Probe probe
    gadget Key key
}
scene {
    actor a Twin
}
)");
    Actor* source = fixture().actor("a");
    eCloner cloner;
    eRef<Actor> copy(static_cast<Actor*>(source->clone(cloner)));
    ASSERT_EQ(copy->gadgetCount(), 2);
    EXPECT_NE(copy->gadget(0), source->gadget(0));
    EXPECT_EQ(copy->gadget(0)->name(), "probe");
    EXPECT_EQ(copy->gadget(1), source->gadget(1));
    // The source was never started and Twin declares no fields, so the copy has neither listeners
    // nor field words.
    EXPECT_EQ(copy->listenerCount(), 0);
    EXPECT_EQ(copy->fieldWordCount(), 0);
    EXPECT_EQ(copy->script(), source->script());
}

} // namespace

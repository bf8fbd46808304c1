/*
 * Checks the order in which a scene traversal reaches gadgets through the installed actor state
 * walk. The probe gadget appends its name and the current actor to a shared log, and the test
 * compares that log with one string. SetUp must register the probe type before the script is
 * loaded, since the script text names it.
 */
#include "engine/scene/core/traverse_action2.h"
#include "script/runtime/actor/actor_state_walk.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <string>

namespace {

// The static outlives a test, so SetUp has to clear it.
std::string& heardLog() {
    static std::string log;
    return log;
}

// A gadget that writes down the "traverse" messages it receives and the actor walked then.
class TraverseProbe : public Gadget {
    E_CLASS(TraverseProbe)

    static int meta(eObject* object, eMsg* msg) {
        if (object && msg->name() == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo)) {
            eTraverseAction2* action = static_cast<eTraverseMsg*>(msg)->action;
            heardLog() +=
                std::string(static_cast<Gadget*>(object)->name().c_str()) + "@" +
                (action && action->currentActor ? action->currentActor->getName().c_str() : "none") + " ";
            return 1;
        }
        return Gadget::typeInfo.handler()(object, msg);
    }
};

inline eTypeInfo TraverseProbe::typeInfo{"TraverseProbe",        eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                                         eCreate<TraverseProbe>, TraverseProbe::meta,    0};
inline std::uint32_t TraverseProbe::classId = 0;

class Walker : public eTraverseAction2 {};

class ActorStateWalk : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Looked up by name first, so that a second SetUp in one process does not register the
        // type twice.
        if (!TypeInfo::getTypeInfoByName("TraverseProbe"))
            Object::registerTypeInfo(&TraverseProbe::typeInfo);
        heardLog().clear();
        installActorStateWalk();
    }
    void TearDown() override {
        setActorStateLink(nullptr);
        RuntimeTest::TearDown();
    }
};

TEST_F(ActorStateWalk, EveryStatesGadgetsHearTheActionWithTheirActorCurrent) {
    load(R"(
script Walked {
    gadget TraverseProbe first
    gadget TraverseProbe second
    state Inner {
        gadget TraverseProbe inner
    }
}
scene {
    actor a Walked
    actor b Walked
}
)");
    Walker walker;
    fixture().scene()->traverse(walker);
    // For actor a the script's own gadgets come first in declared order, then the gadget of Inner,
    // though the test never starts the scene or enters a state; b repeats this.
    EXPECT_EQ(heardLog(), "first@a second@a inner@a first@b second@b inner@b ");
    EXPECT_EQ(walker.currentActor, nullptr);
}

} // namespace

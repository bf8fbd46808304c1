/*
 * Checks three gadgets by calling them from C++: an int array, a dumper that prints another
 * gadget's properties, and the smallest Anim. The array is made directly with new. The other two
 * come from a script given as text and are fetched from the actor by index, which follows the
 * order of the gadget declarations, once startScene() has applied their properties.
 */
#include "script/runtime/gadgets/anim.h"
#include "script/runtime/gadgets/debug_gadgets.h"
#include "script/runtime/interpreter/tests/probe_gadget.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

namespace {

using DebugGadgets = RuntimeTest;

TEST_F(DebugGadgets, IntArraysGrowAndForgetWhenTheirStateEnds) {
    eRef<eIntArray> ints(new eIntArray);
    // set() grows the array to index + 1, so set(5, 9) gives a count of 6 with zeros in the gaps.
    // Reads outside the range give 0, and the write at -1 is dropped.
    ints->set(5, 9);
    EXPECT_EQ(ints->count(), 6);
    EXPECT_EQ(ints->get(5), 9);
    EXPECT_EQ(ints->get(2), 0);
    EXPECT_EQ(ints->get(6), 0);
    ints->set(-1, 3);
    EXPECT_EQ(ints->get(-1), 0);
    ints->end(nullptr, nullptr);
    EXPECT_EQ(ints->get(5), 0);
}

TEST_F(DebugGadgets, PropDumperPrintsTheDeclaredPropertiesOfAGadget) {
    registerProbe();
    Fixture& fixture = load(R"(
script Dumped {
    gadget Probe probe
    gadget PropDumper dumper
    property probe.answer = 12
    state Main default {
    }
}
scene {
    actor a Dumped
}
)");
    startScene(fixture.scene());
    Actor* actor = fixture.actor("a");
    // Gadget 0 is the probe to be dumped and gadget 1 the dumper, so the request has to carry its
    // target.
    eRef<eRefMsg> request(new eRefMsg(eString("dumpProps"), actor->gadget(0)));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(actor->gadget(1)->handleMsg(request), 1);
    const char* rule = "// ----------------------------------------------------------------------------\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string(rule) +
                  "dumping props for Probe probe\nactor state: Dumped::Main\n\n   int answer = 12\n  bool "
                  "wantsUpdate = false\n" +
                  rule);
    // Nothing for a gadget without an owner, still answered.
    eRef<Probe> loose(new Probe);
    eRef<eRefMsg> looseRequest(new eRefMsg(eString("dumpProps"), loose));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(actor->gadget(1)->handleMsg(looseRequest), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The least Anim: its script interface, no track for any state, statuses false, natives 0.
TEST_F(DebugGadgets, TheLeastAnimDeclaresItsInterfaceAndPlaysNothing) {
    Fixture& fixture = load(R"(
script Animated {
    gadget Anim anim
    property anim.blendTime = 4
    state Walk default {
        anim "loop walk"
    }
}
scene {
    actor a Animated
}
)");
    startScene(fixture.scene());
    Actor* actor = fixture.actor("a");
    auto* anim = static_cast<Anim*>(actor->gadget(0));
    EXPECT_EQ(anim->name(), "anim");
    EXPECT_EQ(anim->blendTime, 4.0f);
    EXPECT_EQ(anim->endFrame, -1.0f);
    // A script is its own state 0, so index 1 is Walk.
    EXPECT_EQ(actor->script()->state(1)->animIndex, -1);
    EXPECT_EQ(actor->script()->state(1)->animLoop, 1);
    EXPECT_FALSE(anim->status(eString("isFinished"), nullptr));
    EXPECT_FALSE(anim->status(eString("isBlending"), nullptr));
    EXPECT_EQ(anim->getFrame(), 0.0f);
    eRef<eRefMsg> rate(new eRefMsg(eString("setRate"), new eString2(eString("x"))));
    // setRate refuses an eString2 parameter, and fatalMessage() hands back the report's text so
    // that the test can compare it.
    EXPECT_EQ(fatalMessage([&] { anim->handleMsg(rate); }), "Anim::setRate(): unknown msg type eString2.");
}

} // namespace

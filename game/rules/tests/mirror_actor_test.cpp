/*
 * Checks a gadget that draws its actor a second time, reflected in the plane y = 240. The fixture
 * declares it in a script, and begin() places a draw proxy beside the actor which points back at
 * the gadget. Drawing the proxy runs the gadget's draw(), and end() cuts that connection.
 */
#include "engine/scene/nodes/recording_draw.h"
#include "game/rules/mirror_actor.h"
#include "game/rules/tests/gadget_test_support.h"

namespace {

class Mirror : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        script = new Script(eString("rider"));
        int slot = script->declareGadget(script, eString("mirror"), &eMirrorActor::typeInfo);
        // The siblings on both sides make the order matter: a proxy merely appended to the parent
        // would land behind "after" and fail the index check.
        place("before", 0.0f, 0.0f);
        actor = makeActor(script, "rider");
        place("after", 0.0f, 0.0f);
        mirror = static_cast<eMirrorActor*>(actor->gadget(slot));
        mirror->begin(actor, script);
    }
    void TearDown() override {
        // A test may have ended the mirror already; it then has no owner and must not be ended
        // twice.
        if (mirror->owner())
            mirror->end(actor, script);
        SceneFixture::TearDown();
    }

    eRef<Script> script;
    EventActor* actor = nullptr;
    eMirrorActor* mirror = nullptr;
};

TEST_F(Mirror, ItsProxyFollowsTheActorInItsParent) {
    eDrawProxy* proxy = mirror->proxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(scene->indexOfChild(proxy), scene->indexOfChild(actor) + 1);
    EXPECT_EQ(std::string(proxy->getName().c_str()), "eMirrorActor drawProxy");
    EXPECT_EQ(proxy->getTarget(), static_cast<eDrawProxyTarget*>(mirror));
    EXPECT_TRUE(proxy->hasFlags(eMirrorActor::PROXY_DRAW_PASSES));
    // This reference keeps the proxy alive past end(), so that its target can still be read.
    eRef<eDrawProxy> kept = proxy;
    mirror->end(actor, script);
    EXPECT_EQ(kept->getTarget(), nullptr) << "an ended mirror is not drawn through";
}

TEST_F(Mirror, TheCopyIsReflectedInTheMirrorPlane) {
    // For an actor that only turns about the vertical, every point of the copy is the reflection
    // of the actor's point in the plane y = 240.
    auto apply = [](const eSRP& srp, const ePoint3& v) {
        return srp.position + srp.rotation.rotate(v * srp.scale);
    };
    for (float heading : {0.0f, 30.0f, -100.0f, 180.0f}) {
        SCOPED_TRACE(heading);
        const eSRP world(2.0f, turn(degrees(heading)), ePoint3(10.0f, 100.0f, 5.0f));
        const eSRP m = eMirrorActor::mirrored(world);
        // A negative uniform scale flips all three axes, so the rotation has to turn x and z back.
        EXPECT_EQ(m.scale, -2.0f);
        for (const ePoint3& v : {ePoint3(0.0f, 0.0f, 0.0f), ePoint3(1.0f, 0.0f, 0.0f),
                                 ePoint3(0.0f, 3.0f, 0.0f), ePoint3(-2.0f, 1.0f, 4.0f)}) {
            const ePoint3 original = apply(world, v);
            const ePoint3 copy = apply(m, v);
            EXPECT_NEAR(copy.x, original.x, 1e-4f);
            // 480 is twice 240: the actor's origin at y = 100 is copied to 380, 140 away from the
            // plane on either side.
            EXPECT_NEAR(copy.y, 480.0f - original.y, 1e-4f);
            EXPECT_NEAR(copy.z, original.z, 1e-4f);
        }
    }
}

TEST_F(Mirror, DrawsWithCullingInvertedFromTheView) {
    eRecordingDraw draw;
    mirror->draw(draw);
    const std::vector<std::string>& calls = draw.entries();
    ASSERT_GE(calls.size(), 5u);
    // Mirroring reverses the winding of the triangles. Culling must therefore be inverted before
    // the first draw and restored after the last, or later objects would show their back faces.
    EXPECT_EQ(calls[0], "invert culling on");
    EXPECT_EQ(calls[1], "push");
    EXPECT_EQ(calls[2], "load bottom");
    EXPECT_EQ(calls[3].rfind("multiply s=-1", 0), 0u) << calls[3];
    EXPECT_EQ(calls[calls.size() - 2], "pop");
    EXPECT_EQ(calls.back(), "invert culling off");
    EXPECT_EQ(draw.depth(), 0);
}

} // namespace

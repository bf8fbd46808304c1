/*
 * Checks the gadgets that tie one scene node to another: the link that makes an actor follow a
 * node, the copy of one transform to another, and the linker that hangs a prop on its owner. The
 * fixture puts the actor and a turned cart under one level, and each test moves nodes by hand and
 * then steps the gadget with call or update. Requests such as attachAndHide and unlinkObject take
 * effect only at the linker's next update, so the order of these calls matters. Links and linkers
 * are closed with end or left to go with the test.
 */
#include "engine/scene/core/transform.h"
#include "gadgets/actor/attachments.h"
#include "gadgets/hero/riding_parent.h"
#include "lang/math/geometry.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float PI = 3.14159265f;

void expectPoint(const ePoint3& a, const ePoint3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// The angle of the turn from one rotation to the other. The absolute value is needed because q and
// -q are the same rotation, and the cap at 1 keeps rounding from giving acos an argument outside
// its range. Rotations 90 degrees apart have a dot product of about 0.707; acos gives 45 degrees
// and doubling restores 90.
float degreesBetween(const eQuat& a, const eQuat& b) {
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::fmin(1.0f, d)) * 180.0f / PI;
}

// An actor under a level group and a cart under the same group to follow.
class Attachments : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        level = new eTransform(eString("level"));
        actor = new Actor;
        actor->setName(eString("rider"));
        level->attachChild(actor);
        // Set here so that the tests can see the link clear the flag and put it back.
        actor->setFlags(eNode::INHERIT_SRP, true);
        setPlace(actor, eSRP(2.0f, eQuat::identity(), ePoint3(0, 0, 0)));
        cart = new eTransform(eString("cart"), level);
        setPlace(cart, eSRP(1.0f, cartRotation, ePoint3(100, 0, 0)));
    }
    // Writes the same value to the local and the world transform, so a gadget that reads either
    // finds it without the test running a hierarchy update.
    static void setPlace(eTransform* node, const eSRP& srp) {
        node->setSRP(srp);
        node->setWorldSRP(srp);
    }

    const eQuat cartRotation = eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2.0f);
    eRef<eTransform> level;
    eRef<Actor> actor;
    eRef<eTransform> cart;
};

TEST_F(Attachments, WithoutBlendTimeTheLinkSnapsAndUnlinksInPlace) {
    eRef<eLinkToObject> link(new eLinkToObject);
    // The offset lies along z, the axis the cart is turned about, so the expected point is (100,
    // 0, 10) whether or not the offset turns with the cart.
    link->posOffset = ePoint3(0, 0, 10);
    link->begin(actor, nullptr);
    link->linkTo(cart);
    EXPECT_FALSE(actor->hasFlags(eNode::INHERIT_SRP));
    link->call();
    expectPoint(actor->getLocalSRP().position, ePoint3(100, 0, 10), "snapped");
    EXPECT_LT(degreesBetween(actor->getLocalSRP().rotation, cartRotation), 0.1f) << "rotation at once";
    EXPECT_FLOAT_EQ(actor->getLocalSRP().scale, 2.0f) << "the owner's scale";
    // With no blend time the given place is not travelled to: the link ends at once and the actor
    // stays at (100, 0, 10), not at the origin.
    link->interpolateToAndUnlink(ePoint3(0, 0, 0), eQuat::identity());
    EXPECT_EQ(link->target, nullptr);
    EXPECT_TRUE(actor->hasFlags(eNode::INHERIT_SRP));
    expectPoint(actor->getLocalSRP().position, ePoint3(100, 0, 10), "left in place");
    link->end(actor, nullptr);
}

// A decelerating blend: weight 1 - (1 - u)^2 at u = step / 10, exactly on the target at the tenth.
TEST_F(Attachments, TheBlendInDeceleratesAndEndsExactlyOnTheTarget) {
    eRef<eLinkToObject> link(new eLinkToObject);
    link->interpolationTime = 10.0f;
    link->begin(actor, nullptr);
    link->linkTo(cart);
    for (int step = 1; step <= 10; ++step) {
        link->call();
        const float u = float(step) / 10.0f;
        // The first step already covers 0.19 of the way, x = 19; the fifth has u = 0.5 and weight
        // 0.75, x = 75; the ninth reaches 99.
        const float weight = 1.0f - (1.0f - u) * (1.0f - u);
        EXPECT_NEAR(actor->getLocalSRP().position.x, 100.0f * weight, 1e-3f) << step;
    }
    // Compared with == instead of a tolerance, since the last step has to land on the cart's own
    // position without rounding drift.
    EXPECT_EQ(actor->getLocalSRP().position, cart->getWorldSRP().position);
    link->end(actor, nullptr);
}

TEST_F(Attachments, RotationFollowsAtOnceUnlessIgnoredOrBlended) {
    const eQuat own = eQuat::fromAxisAngle(ePoint3(1, 0, 0), 0.5f);
    // A negative rotationMaxInterpTime means no rotation blend. A negative expectedDegreesFromCart
    // is a marker for the test itself: that case is compared with a slerp instead of an angle from
    // the cart.
    struct Case {
        const char* what;
        bool ignoreRotation;
        float rotationMaxInterpTime;
        float expectedDegreesFromCart;
    } cases[] = {
        {"default", false, -1.0f, 0.0f},
        {"ignored", true, -1.0f, degreesBetween(own, cartRotation)},
        {"blended over 4 frames, 1 done", false, 4.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // The link of the previous case left the actor at the cart, so each case starts again from
        // its own rotation at the origin.
        setPlace(actor, eSRP(2.0f, own, ePoint3(0, 0, 0)));
        eRef<eLinkToObject> link(new eLinkToObject);
        link->ignoreRotation = c.ignoreRotation;
        link->rotationMaxInterpTime = c.rotationMaxInterpTime;
        link->begin(actor, nullptr);
        link->linkTo(cart);
        link->call();
        const eQuat r = actor->getLocalSRP().rotation;
        // One of four frames is done in the blended case, so the rotation should be a quarter of
        // the way, slerp weight 0.25, from the actor's own to the cart's.
        if (c.expectedDegreesFromCart >= 0.0f)
            EXPECT_NEAR(degreesBetween(r, cartRotation), c.expectedDegreesFromCart, 0.1f) << c.what;
        else
            EXPECT_LT(degreesBetween(r, quatSlerp(own, cartRotation, 0.25f)), 0.1f) << c.what;
        EXPECT_FLOAT_EQ(actor->getLocalSRP().scale, 2.0f) << c.what;
        link->end(actor, nullptr);
    }
}

// A followed node taken out of the scene ends the link; it is never read afterwards.
TEST_F(Attachments, AFollowedNodeLeavingTheSceneEndsTheLink) {
    eRef<eLinkToObject> link(new eLinkToObject);
    link->begin(actor, nullptr);
    link->linkTo(cart);
    link->call();
    cart->detach();
    // Drops the fixture's own reference too, so the next call has to cope with a node that may no
    // longer exist.
    cart = nullptr;
    link->call();
    EXPECT_EQ(link->target, nullptr);
    EXPECT_TRUE(actor->hasFlags(eNode::INHERIT_SRP));
    link->end(actor, nullptr);
}

TEST_F(Attachments, CopyIsIdleUntilStartedAndStopsWithALostNode) {
    eRef<eCopyXform> copy(new eCopyXform);
    eRef<eTransform> follower(new eTransform(eString("follower"), level));
    setPlace(follower, eSRP(3.0f, eQuat::identity(), ePoint3(0, 0, 0)));
    // Both nodes are set directly and begin is not called, so no name lookup takes part in this
    // test.
    copy->source = cart;
    copy->target = follower;
    copy->call();
    expectPoint(follower->getWorldSRP().position, ePoint3(0, 0, 0), "idle");
    copy->restart();
    copy->call();
    expectPoint(follower->getWorldSRP().position, ePoint3(100, 0, 0), "copied");
    EXPECT_FLOAT_EQ(follower->getWorldSRP().scale, 3.0f) << "scale kept";
    // The fixture still holds the cart here; leaving the scene is enough to stop the copy.
    cart->detach();
    copy->call();
    EXPECT_FALSE(copy->active);
}

// On a horse that carries a rider, paths from the root start at the rider, so the horse can copy a
// bone of its rider; "silent:" still applies, and relative paths stay the horse's own. Without a
// child the root is the scene, where the rider's bone is not found.
TEST_F(Attachments, ACarriedChildIsTheCopysSearchRoot) {
    eRef<Script> script(new Script(eString("horse")));
    // The slot is declared with the type eHeroParent, which is what makes the static_cast of the
    // actor's gadget valid below.
    const int parentSlot = script->declareGadget(script, eString("parent"), &eHeroParent::typeInfo);
    actor->setScript(script);
    eRef<Actor> rider(new Actor);
    rider->setName(eString("rider"));
    level->attachChild(rider);
    eRef<eTransform> hand(new eTransform(eString("hand"), rider));
    eRef<eTransform> saddle(new eTransform(eString("saddle"), actor));
    struct Case {
        bool carried;
        const char* source;
        const char* target;
        eTransform* wantSource;
        eTransform* wantTarget;
    } cases[] = {
        {true, "/hand", "saddle", hand, saddle},
        {true, "silent:/hand", "saddle", hand, saddle},
        {true, "/", "silent:/nothing", rider, nullptr},
        {false, "silent:/hand", "saddle", nullptr, saddle},
    };
    for (const Case& c : cases) {
        static_cast<eHeroParent*>(actor->gadget(parentSlot))->setChild(c.carried ? rider.get() : nullptr);
        eRef<eCopyXform> copy(new eCopyXform);
        copy->sourceName = eString(c.source);
        copy->targetName = eString(c.target);
        copy->begin(actor, nullptr);
        EXPECT_EQ(copy->source.get(), c.wantSource) << c.source;
        EXPECT_EQ(copy->target.get(), c.wantTarget) << c.target;
        copy->end(actor, nullptr);
    }
    // The fixture's actor outlives the local references of this test, so it must not keep the
    // rider as its child, whichever case ran last.
    static_cast<eHeroParent*>(actor->gadget(parentSlot))->setChild(nullptr);
}

// A prop hung under the owner itself keeps its size; put down, it stands where the owner stands.
TEST_F(Attachments, APropHangsUnderTheBoneAndIsPutDownInPlace) {
    eRef<eTransform> table(new eTransform(eString("table"), level));
    setPlace(table, eSRP(1.0f, eQuat::identity(), ePoint3(50, 0, 0)));
    eRef<eTransform> prop(new eTransform(eString("prop"), table));
    setPlace(prop, eSRP(1.0f, eQuat::identity(), ePoint3(50, 0, 80)));
    eRef<eObjectLinker> linker(new eObjectLinker);
    linker->begin(actor, nullptr);
    linker->unlinkObject();
    EXPECT_TRUE(linker->unlinkRequested) << "only the request with nothing held";
    linker->update(nullptr);
    // The earlier request to unlink must not undo this attachment, which is why unlinkRequested is
    // checked again after the update.
    linker->attachAndHide(prop);
    linker->update(nullptr);
    ASSERT_TRUE(linker->attached);
    EXPECT_FALSE(linker->unlinkRequested);
    EXPECT_EQ(prop->getParent(), actor.get());
    // The owner's scale is 2, so a local scale of 0.5 keeps the prop at its world size of 1.
    EXPECT_FLOAT_EQ(prop->getLocalSRP().scale, 0.5f);
    EXPECT_EQ(prop->getNoCollideFlags(), 255);

    setPlace(actor, eSRP(2.0f, eQuat::identity(), ePoint3(20, 30, 0)));
    linker->unlinkObject();
    linker->update(nullptr);
    EXPECT_FALSE(linker->attached);
    EXPECT_EQ(prop->getParent(), table.get());
    // The owner stands at (20, 30, 0) and the table at (50, 0, 0), which gives (-30, 30, 0) under
    // the table.
    expectPoint(prop->getLocalSRP().position, ePoint3(-30, 30, 0), "at the owner, in the table's frame");
    EXPECT_FLOAT_EQ(prop->getLocalSRP().scale, 1.0f);
}

TEST_F(Attachments, AMissingBoneNeverAttachesAndWarnsOnce) {
    eRef<eTransform> prop(new eTransform(eString("prop"), level));
    eRef<eObjectLinker> linker(new eObjectLinker);
    linker->boneName = eString("Hand");
    linker->begin(actor, nullptr);
    linker->attachAndHide(prop);
    std::string errors;
    // The warning may go to either stream, so both are joined. The string errors is passed to + by
    // reference and read only after the captures have filled it.
    const std::string said = stdoutOf([&] {
                                 errors = stderrOf([&] {
                                     linker->update(nullptr);
                                     linker->update(nullptr);
                                 });
                             }) +
                             errors;
    EXPECT_FALSE(linker->attached);
    EXPECT_EQ(prop->getParent(), level.get());
    EXPECT_NE(said.find("Hand"), std::string::npos) << said;
    // The first and the last match coincide only for a single mention, or for none, which the
    // check before this one rules out.
    EXPECT_EQ(said.find("Hand"), said.rfind("Hand")) << "once";
}

} // namespace

/*
 * These tests check how a hero takes hold of a pushable object, pushes, pulls or walks around it,
 * and lets go. A fake crate plays the object: it offers handles, turns the hero's motion into a
 * proposed pose and takes on whatever pose it is given. Most tests attach it directly with
 * tryAttach, run one frame to bring the hero to the handle, then set the stick and run more
 * frames. One goes through the hero's list of pushables instead and lets a walk into a wall do the
 * attaching.
 */
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/push_physics.h"
#include "gadgets/hero/tests/movement_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.1415927f;

// A crate that slides wherever the hero's motion takes it and is never blocked.
class Crate : public ePushable {
public:
    eSRP worldSRP() const override { return srp; }
    int handleCount() const override { return handles; }
    float handleOffset(int index) const override { return offsets[index]; }
    float handleTolerance() const override { return 20.0f; }
    void selectHandle(int index) override { selected = index; }
    int selectedHandle() const override { return selected; }
    // Adds to the hold offset of 60, so the hero stands 110 from the crate's centre.
    float reach() const override { return 50.0f; }
    float extraOffset() const override { return 0.0f; }
    bool allowsPush() const override { return push; }
    bool allowsPull() const override { return pull; }
    bool isRotatable() const override { return rotatable; }
    bool isLocked() const override { return false; }
    bool isBusy() const override { return false; }
    bool canDetachByJumping() const override { return true; }
    bool autoContinues() const override { return false; }
    bool hasLimitedPath() const override { return false; }
    float remainingDistance() const override { return 0.0f; }
    void markAtEnd() override {}
    eNode* indicator() const override { return nullptr; }
    eNode* node() const override { return nullptr; }
    bool accepts(Actor*) override { return true; }
    void link(Actor*) override {}
    void release(Actor*) override { ++releases; }
    bool pushStarted() override { return false; }
    float friction() const override { return 0.05f; }
    // Only proposes a pose and leaves the crate where it is; the crate moves when takePose is
    // called.
    eSRP poseFor(const ePoint3& heroMotion, Actor*) override {
        eSRP pose = srp;
        pose.position = pose.position + heroMotion;
        return pose;
    }
    bool isBlocked(const eSRP&) override { return false; }
    void takePose(const eSRP& pose) override { srp = pose; }
    void stop() override {}

    // Straight ahead of a hero at the origin, whose forward is -y.
    eSRP srp = eSRP(1.0f, eQuat::identity(), ePoint3(0, -150, 0));
    int handles = 2;
    float offsets[2] = {0.0f, 40.0f};
    // -1 until a handle has been selected.
    int selected = -1;
    bool push = true;
    bool pull = true;
    bool rotatable = false;
    int releases = 0;
};

// A crate that is a gadget, as the objects of a hero's pushable list are.
class ListedCrate : public Gadget, public Crate {
public:
    using Crate::release;
    using Gadget::release;
    // Replaces the empty link of the plain crate, so that a test can tell one taking of hold from
    // a repeated one.
    void link(Actor*) override { ++links; }
    int links = 0;
};

class Pushing : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        addFloor(0.0f);
    }
    ePushPhysics* startAt(const ePoint3& at) {
        auto* push = start(new ePushPhysics, at);
        // tryAttach may be called before any frame has run, so the world pose is matched to the
        // local one here.
        actor->setWorldSRP(actor->getLocalSRP());
        return push;
    }
    ePoint3 forward() const { return actor->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0)); }
    // A member and not a local, so it still exists when TearDown runs with the hero holding it.
    Crate crate;
};

TEST_F(Pushing, TheHeroTakesHoldOnlyFacingTheObjectAndNearItsHeight) {
    struct Case {
        ePoint3 centre;
        bool taken;
        const char* what;
    };
    const Case cases[] = {
        {{0, -150, 0}, true, "straight ahead"},      {{60, -150, 0}, true, "22 degrees aside"},
        {{150, -150, 0}, false, "45 degrees aside"}, {{0, 150, 0}, false, "behind"},
        {{0, -150, 60}, false, "too high"},
    };
    auto* push = startAt(ePoint3(0, 0, 0));
    for (const Case& c : cases) {
        crate.srp.position = c.centre;
        // Cancels the crate's shift, so the first handle stays at x = 0 in front of the hero. For
        // a centre at 150 the offset is -150, and the refusal comes from the angle alone.
        crate.offsets[0] = c.centre.x * -1.0f;
        EXPECT_EQ(push->tryAttach(&crate), c.taken) << c.what;
        // Empties the hold by hand, since a case that took hold would otherwise carry over into
        // the next.
        push->object = nullptr;
    }
}

// Walking into something with nothing held takes hold of the first listed object the hero faces,
// once; an object behind the hero is passed over.
TEST_F(Pushing, WalkingIntoAWallTakesHoldOfTheFirstListedObjectTheHeroFaces) {
    eRef<ListedCrate> behind(new ListedCrate), ahead(new ListedCrate);
    behind->srp.position = ePoint3(0, 150, 0);
    ahead->srp.position = ePoint3(0, -100, 0);
    auto* push = startAt(ePoint3(0, 0, 0));
    ePushableList* list = heroItemServices().pushables(actor);
    ASSERT_NE(list, nullptr);
    // The object behind is listed first, so simply taking the first entry would fail the test.
    list->addPushable(behind.get());
    list->addPushable(ahead.get());
    addWallFacingPlusY(-60.0f);
    // Being listed and near is not enough: with the stick idle nothing may be taken.
    frames(5);
    EXPECT_EQ(push->heldObject(), nullptr) << "not walking into anything";
    pad->setLeftStick(0.0f, -1.0f);
    frames(20);
    // The crate has several bases, so the cast picks the one whose address the physics keeps.
    EXPECT_EQ(push->heldObject(), static_cast<ePushable*>(ahead.get()));
    EXPECT_EQ(ahead->links, 1);
    EXPECT_EQ(behind->links, 0);
    // The list is not the test's own, so the crates are taken out before their references go.
    list->removePushable(behind.get());
    list->removePushable(ahead.get());
}

TEST_F(Pushing, WithoutCorrectionTimeTheHeroSnapsToTheHandleInTheFirstFrame) {
    auto* push = startAt(ePoint3(10, -20, 0));
    ASSERT_TRUE(push->tryAttach(&crate));
    EXPECT_EQ(crate.selected, 0) << "10 off the first handle, 30 off the second";
    frames(1);
    // Reach 50 plus the hold offset 60 in front of the crate's face.
    EXPECT_NEAR(position().x, 0.0f, 1e-3f);
    // The crate's centre at -150 plus 110 gives -40, so the hero is moved back from -20 as well as
    // sideways from 10.
    EXPECT_NEAR(position().y, -40.0f, 1e-3f);
    EXPECT_LT(forward().y, -0.999f) << "facing the crate";
}

TEST_F(Pushing, PushingMovesTheCrateWithTheHero) {
    // Already at the hold distance, so later changes come from pushing and not from the snap to
    // the handle.
    auto* push = startAt(ePoint3(0, -40, 0));
    ASSERT_TRUE(push->tryAttach(&crate));
    frames(1);
    pad->setLeftStick(0.0f, -1.0f);
    frames(30);
    EXPECT_LT(crate.srp.position.y, -160.0f) << "pushed away";
    // The distance at the start, -150 - (-40) = -110, must survive the 30 frames, or one of the
    // two has run ahead.
    EXPECT_NEAR(crate.srp.position.y - position().y, -110.0f, 1.0f) << "the hero stays at the handle";
    EXPECT_GT(push->getLocalLinearVel(), 0.0f);
}

TEST_F(Pushing, PullingWhatCannotBePulledDetachesAfterTheFrame) {
    crate.pull = false;
    auto* push = startAt(ePoint3(0, -40, 0));
    ASSERT_TRUE(push->tryAttach(&crate));
    frames(1);
    pad->setLeftStick(0.0f, 1.0f);
    // A single frame has to do it all: notice the forbidden pull, release the crate once and tell
    // the actor.
    frames(1);
    EXPECT_EQ(push->heldObject(), nullptr);
    EXPECT_EQ(crate.releases, 1);
    EXPECT_NE(std::find(actor->received.begin(), actor->received.end(), "pushableObjectDetached"),
              actor->received.end());
    EXPECT_NEAR(crate.srp.position.y, -150.0f, 1e-3f) << "the crate stays";
}

TEST_F(Pushing, WalkingAroundARotatableObjectTurnsAtMostTwoDegreesAFrame) {
    crate.rotatable = true;
    auto* push = startAt(ePoint3(0, -40, 0));
    ASSERT_TRUE(push->tryAttach(&crate));
    frames(1);
    pad->setLeftStick(1.0f, 0.0f);
    float yaw = quatYaw(actor->getLocalSRP().rotation);
    for (int i = 0; i < 20; ++i) {
        frames(1);
        float now = quatYaw(actor->getLocalSRP().rotation);
        // The remainder takes the shorter way round. A step from 3.13 to -3.13 differs by -6.26,
        // which becomes about 0.02 instead of nearly a full turn.
        float turn = std::fabs(std::remainder(now - yaw, 2.0f * PI));
        EXPECT_LE(turn, ePushPhysics::MAX_ORBIT_STEP + 1e-4f) << "frame " << i;
        yaw = now;
    }
    ePoint3 fromCentre = position() - crate.srp.position;
    // Walking round must neither spiral in nor drift out: the distance stays at the reach of 50
    // plus the hold offset of 60.
    EXPECT_NEAR(std::hypot(fromCentre.x, fromCentre.y), 110.0f, 0.5f) << "on the hold circle";
}

} // namespace

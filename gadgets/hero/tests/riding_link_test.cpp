// The riding link on a small stage: a horse named "$hero" with a link bone 150 above its origin and
// a rider beside it, each with a script declaring its Anim gadget and its side of the link (the
// rider optionally with a motion history).
#include "engine/anim/track.h"
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/riding_child.h"
#include "gadgets/hero/riding_parent.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/anim.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Keeps the names of the messages it receives instead of running a script.
class RidingActor : public Actor {
public:
    // The name is stored before the hook runs, so a hook that sends further messages finds this
    // one already in heard. The answer is 1 for whatever arrives.
    int handleMsg(eMsg* msg) override {
        heard.push_back(std::string(msg->name().c_str()));
        if (onMessage)
            onMessage(msg->name().c_str());
        return 1;
    }
    std::vector<std::string> heard;
    // Optional and empty by default. A test sets it to play the part of a script that answers a
    // message, and it runs inside the delivery of that message.
    std::function<void(const std::string&)> onMessage;
};

using Heard = std::vector<std::string>;

// The bone's local offset, which is also its world position as long as the horse stands unrotated
// at the origin. Tests that move the horse cannot compare against it.
const ePoint3 BONE(0.0f, 0.0f, 150.0f);
// The place beside the horse on its +X side, at the height of the horse's origin and not of the
// bone.
const ePoint3 LEFT_SPOT(eParentListener::SPOT_OFFSET, 0.0f, 0.0f);

// Compares component by component within 0.001, so a failure shows which axis is off and what
// names the check.
void expectNear(const ePoint3& actual, const ePoint3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

class RidingLink : public FatalReportTest {
protected:
    // With a step of 1 a call of update is one frame, so durations in frames can be counted in
    // calls. The queue of parents waiting for their check is static and outlives a test, so it is
    // emptied here for queuedCount() to start from 0.
    void SetUp() override {
        scene = new eScene;
        scene->step = 1.0f;
        eHeroParent::checkAllQueued();
    }
    // A gadget is ended only if it still has an owner, because some tests end the parent
    // themselves or clear the pointers before this runs. The queue is drained once more so that no
    // parent of this test is left waiting in it.
    void TearDown() override {
        if (parent && parent->owner())
            parent->end(horse, horseScript);
        if (history && history->owner())
            history->end(rider, riderScript);
        if (rider)
            rider->setALBox(nullptr);
        eHeroParent::checkAllQueued();
    }

    // The horse's tracks and, for each name in usedTracks, a state that plays it.
    void makeHorse(std::initializer_list<const char*> tracks, std::initializer_list<const char*> usedTracks) {
        horseScript = new Script(eString("horse"));
        horseStates.clear();
        for (const char* used : usedTracks) {
            // The state and the animation it plays share one name. horseStates keeps the order of
            // usedTracks, so index 0 is the state of the first name.
            horseStates.push_back(horseScript->addNewState(eString(used)));
            horseStates.back()->setAnimClause(eString(used), 0, 0);
        }
        // The slots returned here are the indices by which the gadgets are fetched once the horse
        // has its script, so both declarations come before setScript.
        const int animSlot = horseScript->declareGadget(horseScript, eString("anim"), &Anim::typeInfo);
        const int parentSlot =
            horseScript->declareGadget(horseScript, eString("link"), &eHeroParent::typeInfo);
        // Replaces the horse of an earlier call, and the gadget pointers below are then fetched
        // anew. A test that loops over cases has to end the old parent first.
        horse = new RidingActor;
        horse->setName(eString("$hero"));
        horse->setScript(horseScript);
        for (const char* name : tracks)
            horse->animation()->addTrack(new eTrack(eString(name), 0.0f, 30.0f, LOOP_REPEAT));
        // Tests that leave linkBone alone link to this bone. It hangs below the horse, so its
        // offset is relative to the horse's origin.
        auto* bone = new eTransform(eString("+zub"), horse.get());
        bone->setSRP(eSRP(1.0f, eQuat::identity(), BONE));
        horseAnim = static_cast<Anim*>(horse->gadget(animSlot));
        parent = static_cast<eHeroParent*>(horse->gadget(parentSlot));
    }

    void makeRider(bool withHistory,
                   std::initializer_list<const char*> tracks = {"idle", "mount", "dismount"}) {
        // The listener is declared whether or not there is a history. Without one historySlot
        // stays -1, and the rest of the fixture counts on gadget(-1) giving null, which is how
        // stage() and TearDown() know to skip it.
        riderScript = new Script(eString("rider"));
        const int animSlot = riderScript->declareGadget(riderScript, eString("anim"), &Anim::typeInfo);
        const int historySlot =
            withHistory ? riderScript->declareGadget(riderScript, eString("history"), &eHistory::typeInfo)
                        : -1;
        const int listenerSlot =
            riderScript->declareGadget(riderScript, eString("link"), &eParentListener::typeInfo);
        rider = new RidingActor;
        rider->setName(eString("rider"));
        rider->setScript(riderScript);
        // Minimum corner first, then maximum: a box 60 wide and deep and 100 high, standing on the
        // rider's origin. The ground test adds its floor to the colliders of this box.
        const float bounds[6] = {-30, -30, 0, 30, 30, 100};
        new eALBox(rider.get(), bounds);
        for (const char* name : tracks)
            rider->animation()->addTrack(new eTrack(eString(name), 0.0f, 60.0f, LOOP_SINGLE));
        // These tracks last 60 and play once while the horse's last 30 and repeat. A name given to
        // both actors therefore differs in range and in loop type, which the consistency check
        // reports.
        riderAnim = static_cast<Anim*>(rider->gadget(animSlot));
        history = static_cast<eHistory*>(rider->gadget(historySlot));
        listener = static_cast<eParentListener*>(rider->gadget(listenerSlot));
    }

    // Both actors in the scene (horse first unless asked otherwise), every gadget begun.
    void stage(bool riderFirst = false) {
        // The order of attaching sets the order among the scene's children. The parent's check
        // demands the horse before the rider, so riderFirst exists to provoke its failure.
        if (riderFirst)
            scene->attachChild(rider, -1);
        scene->attachChild(horse, -1);
        if (!riderFirst)
            scene->attachChild(rider, -1);
        horseAnim->begin(horse, horseScript);
        riderAnim->begin(rider, riderScript);
        // The history is begun and restarted ahead of the listener, whose behaviour depends on it:
        // with a history the rider can blend and is swept, without one it snaps to the bone.
        if (history) {
            history->begin(rider, riderScript);
            history->restart();
        }
        listener->begin(rider, riderScript);
        listener->restart();
        // The child must be known before the parent begins, because begin looks for a listener in
        // the child's script and is fatal if there is none.
        parent->setChild(rider);
        parent->begin(horse, horseScript);
        parent->restart();
    }

    // A rider at the given place, linked to the horse; what it heard is cleared.
    void linkFrom(const ePoint3& at) {
        // Local and world placement are both written by hand, since nothing in this fixture runs a
        // scene update that would derive one from the other.
        rider->setSRP(eSRP(1.0f, eQuat::identity(), at));
        rider->setWorldSRP(eSRP(1.0f, eQuat::identity(), at));
        sendToParent("linkToMe");
        // Linking makes the rider hear "linkToParent". Dropping it lets a test compare heard with
        // exactly the messages that its own steps cause.
        rider->heard.clear();
    }
    void frames(int count) {
        // The horse's side runs before the rider's, as their order in the scene asks. The Anim
        // gadgets are not updated here, so a track stays at the frame a test has put it on.
        for (int i = 0; i < count; ++i) {
            parent->update(nullptr);
            listener->update(nullptr);
        }
    }
    void riderPlays(const char* track, float elapsed) {
        // The track is started first and its elapsed time written afterwards, on head(), which is
        // the animation just started. This puts the rider in the middle of a mount or dismount
        // without playing up to it.
        riderAnim->play(0, rider->animation()->findTrack(eString(track)), 0.0f, 0.0f, 0.0f, 0.0f);
        rider->animation()->head().elapsed = elapsed;
    }
    int sendToParent(const char* name) {
        eMsg msg(name);
        // Returns the parent's own answer, so a test can check both whether the message was taken
        // and what it caused.
        return parent->handleMsg(&msg);
    }
    ePoint3 riderAt() const { return rider->getWorldSRP().position; }

    eRef<eScene> scene;
    eRef<Script> horseScript;
    eRef<Script> riderScript;
    eRef<RidingActor> horse;
    eRef<RidingActor> rider;
    // Plain pointers to gadgets held by the two actors. They are good only while horse and rider
    // are the actors they were fetched from, so whoever drops an actor must clear them too.
    Anim* horseAnim = nullptr;
    Anim* riderAnim = nullptr;
    eHeroParent* parent = nullptr;
    eParentListener* listener = nullptr;
    eHistory* history = nullptr;
    std::vector<State*> horseStates;
};

TEST_F(RidingLink, ARiderWithoutHistorySnapsToTheBoneAndIsNeverSwept) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    // Any place with a positive x would do for leftSide. This one is far from the bone, so that
    // reaching it in a single frame can only be a jump.
    rider->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(300, 40, 0)));
    EXPECT_EQ(sendToParent("linkToMe"), 1);
    EXPECT_EQ(rider->heard, Heard{"linkToParent"});
    EXPECT_TRUE(listener->linked);
    // A link time of zero means there is nothing to blend over, and the first frame puts the rider
    // on the bone.
    EXPECT_EQ(listener->linkDuration, 0.0f);
    EXPECT_TRUE(listener->leftSide) << "the rider stood on the bone's +X side";
    frames(1);
    expectNear(riderAt(), BONE, "on the bone after one frame");
    EXPECT_EQ(listener->sweepsLastFrame(), 0);
    EXPECT_EQ(rider->motionVector, ePoint3(0, 0, 0)) << "no history: no motion vector is derived";
}

TEST_F(RidingLink, TheLinkBlendReachesTheBoneInFifteenFrames) {
    makeHorse({"idle"}, {});
    makeRider(true);
    // Blending takes both this flag and a rider with a history, which is why this test asks for
    // one.
    parent->lnkInterpEnabled = true;
    stage();
    const ePoint3 start(100.0f, 0.0f, 0.0f);
    linkFrom(start);
    EXPECT_EQ(listener->linkDuration, eParentListener::LINK_FRAMES);
    frames(1);
    // After one frame 1/15 of the time has passed, but the share of the way is the eased value of
    // it. The same easing gives exactly 1 at 15/15, so the last check needs no formula.
    const float a = easeInOut(1.0f / 15.0f, 0.5f, 0.5f);
    expectNear(riderAt(), start + (BONE - start) * a, "eased start");
    // One frame has run already, so these bring the count to 14, the last one at which the rider
    // must still be short of the bone.
    frames(13);
    EXPECT_GT((riderAt() - BONE).length(), 0.01f) << "still blending after 14 frames";
    frames(1);
    expectNear(riderAt(), BONE, "on the bone after 15 frames");
}

TEST_F(RidingLink, ARiderHeldInPlaceJumpsOnceReleased) {
    makeHorse({"idle"}, {});
    makeRider(true);
    parent->lnkInterpEnabled = true;
    stage();
    // The first flag holds the rider where it is while linked, the second turns its release into a
    // jump. Both are set before the link is made.
    listener->stayInPoint = true;
    listener->jumpOnBiped = true;
    const ePoint3 start(100.0f, 0.0f, 0.0f);
    linkFrom(start);
    // The rider is unrotated and faces -y, so the 3 along x is sideways motion and has to vanish
    // while it is held.
    rider->motionVector = ePoint3(3.0f, 4.0f, 0.0f);
    frames(3);
    EXPECT_EQ(listener->linkTime, 0.0f) << "held: the link does not progress";
    EXPECT_TRUE(listener->jumpPending);
    EXPECT_NEAR(rider->motionVector.x, 0.0f, 1e-5f) << "only the rider's own forward part is kept";
    // Read from the rider and not taken from start, because the motion it keeps along its facing
    // may have moved it during the held frames.
    const ePoint3 held = riderAt();
    listener->stayInPoint = false;
    frames(1);
    const ePoint3 d = BONE - held;
    // The jump must cover d in 15 frames under a gravity of 5 a frame. The even part is d / 15,
    // and the extra rise is half of what gravity takes away in that time, 5 * 15 / 2 = 37.5. The
    // final 5 is the gravity of the frame that has just run.
    const ePoint3 launched(d.x / 15.0f, d.y / 15.0f, d.z / 15.0f + 37.5f - 5.0f);
    expectNear(rider->motionVector, launched, "launched, one frame of gravity");
    expectNear(riderAt(), held + launched, "moved by it");
    EXPECT_FALSE(listener->jumpPending);
    // With the launching frame this makes 15, the whole link time. From then on the rider is
    // placed on the bone, wherever the arc has left it.
    frames(14);
    expectNear(riderAt(), BONE, "riding once the link time is over");
}

// One moment of the mount: the frame its track stands at, the mount time gathered before the
// update, and the share of the way from spot to bone expected after it. The update adds its own
// step of 1, so 6.5 gathered becomes 7.5 of 15, a share of 0.5.
struct MountCase {
    float animFrame;
    float accumulated;
    float expectedShare;
};

TEST_F(RidingLink, TheMountMovesTheRiderOnlyBetweenItsFrames) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    linkFrom(ePoint3(60, 0, 0));
    const MountCase cases[] = {
        {20.0f, 10.0f, 0.0f}, // before mountStart: kept at the spot
        {37.5f, 6.5f, 0.5f},  // 7.5 of 15 frames: halfway
        {50.0f, 0.0f, 1.0f},  // after mountStop: held on the bone
        {45.0f, 15.0f, 1.0f}, // on mountStop with a frame more accumulated: on the bone, not past it
    };
    for (const MountCase& c : cases) {
        // The spot is found anew for each case, so that a case does not depend on what the mount
        // before it left behind.
        listener->findDismountSpot();
        expectNear(listener->spotPos, LEFT_SPOT, "the left spot");
        riderPlays("mount", c.animFrame);
        // Outside the mounting frames this value must not matter: 10 gathered at frame 20 still
        // gives no movement, and 0 gathered at frame 50 still gives the whole way. On the last
        // frame 15 + 1 is more than the 15 available and has to be limited to a share of 1.
        listener->mountTime = c.accumulated;
        frames(1);
        expectNear(riderAt(), LEFT_SPOT + (BONE - LEFT_SPOT) * c.expectedShare,
                   ("mount frame " + std::to_string(c.animFrame)).c_str());
    }
}

TEST_F(RidingLink, TheDismountLeavesTheBoneForTheRightSpot) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    linkFrom(ePoint3(60, 0, 0));
    // The rider was linked from x = 60, the left side, so the other spot is the one at negative x.
    listener->findOtherDismountSpot();
    expectNear(listener->spotPos, ePoint3(-eParentListener::SPOT_OFFSET, 0, 0), "the right spot");
    riderPlays("dismount", 40.0f);
    frames(1);
    expectNear(riderAt(), ePoint3(-eParentListener::SPOT_OFFSET, 0, 0), "past dismountStop: at the spot");
    // Turning the forward vector (0, -1, 0) by both rotations compares where they face. Comparing
    // the quaternions directly could fail for equal rotations, since q and -q stand for the same
    // one.
    expectNear(rider->getWorldSRP().rotation.rotate(ePoint3(0, -1, 0)),
               listener->dismountEndRot.rotate(ePoint3(0, -1, 0)), "facing as the dismount ends");
}

TEST_F(RidingLink, TheSpotLandsOnTheGroundBelowIt) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    linkFrom(ePoint3(60, 0, 0));
    // A floor 20 below the horse's feet, among the rider's colliders.
    eRef<eTransform> ground(new eTransform(eString("ground"), nullptr));
    ground->setWorldSRP(eSRP::identity());
    eRef<eMaterial> material(new eMaterial());
    // The box of 500 each way encloses the floor that is built below, which reaches 400 to the
    // sides and lies at z = -20.
    auto* mesh = new eTriMesh(eString("floor"), ground, material, -500, -500, -500, 500, 500, 500);
    eRef<eGeoSet> set(new eGeoSet);
    // Two triangles that share a diagonal and together make a square of 800 by 800, wide enough to
    // lie under the spot beside the horse.
    const ePoint3 corners[6] = {{-400, -400, -20}, {400, -400, -20}, {400, 400, -20},
                                {-400, -400, -20}, {400, 400, -20},  {-400, 400, -20}};
    set->numVertices = 6;
    auto* points = new e3fXArray(6);
    for (int i = 0; i < 6; ++i)
        points->data[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 0.0f);
    set->points[0] = points;
    // The tree is built from the points, so they must be in the set by now, and the mesh gets the
    // set when both are ready.
    set->buildAABBTree();
    mesh->setGeoSet(set);
    rider->getALBox()->addCollider(mesh->getALBox());
    listener->findDismountSpot();
    expectNear(listener->spotPos, LEFT_SPOT - ePoint3(0, 0, 20), "on the floor");
    // The rider and its box last until TearDown, while the references to the floor end with this
    // test. The collider is therefore taken out before they go.
    rider->getALBox()->removeCollider(mesh->getALBox());
}

TEST_F(RidingLink, ThePreMountingWalkEndsAtTheSpotAndTellsTheHorse) {
    makeHorse({"idle"}, {});
    // A history is needed for the check of motionVector below to mean something, because a rider
    // without one has no motion vector derived at all.
    makeRider(true);
    stage();
    linkFrom(BONE);
    frames(1);
    parent->enterPreMounting();
    EXPECT_TRUE(listener->preMounting);
    // The walk covers 10 units a frame, so its length in frames is the distance from bone to spot
    // divided by 10, about 15.95 here.
    const float duration = (LEFT_SPOT - BONE).length() / 10.0f;
    EXPECT_NEAR(listener->preMountDuration, duration, 1e-4f);
    frames(1);
    expectNear(riderAt(), BONE + (LEFT_SPOT - BONE) * (1.0f / duration),
               "a step of the walk; no ground below");
    EXPECT_EQ(rider->motionVector, ePoint3(0, 0, 0));
    // int(15.95) - 1 is 14, which with the step above makes 15 frames. The walk is then 0.95 short
    // of its end, so the horse must not have been told yet. The next frame passes the end and is
    // limited to the spot.
    frames(int(duration) - 1);
    EXPECT_TRUE(horse->heard.empty()) << "15 of 15.95 frames";
    frames(1);
    expectNear(riderAt(), LEFT_SPOT, "at the spot");
    EXPECT_FALSE(listener->preMounting);
    EXPECT_EQ(horse->heard, Heard{"isAccess"});
}

// In a game for two the first player's horse "$hero" stands elsewhere in the scene: a rider linked
// to another player's hero walks to the spot beside that hero and tells it, not "$hero"; a carrier
// that is no player's hero still takes its spots from "$hero".
TEST_F(RidingLink, ThePreMountingWalkGoesToThePlayersOwnHero) {
    const ePoint3 firstAt(500.0f, 0.0f, 0.0f);
    struct Case {
        const char* carrier;
        bool ownSpot;
    } cases[] = {{"$hero-2", true}, {"$hero-3", true}, {"cart", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        // This hero is attached ahead of the pair under test, so a search of the scene for "$hero"
        // has something to find that is not the carrier.
        eRef<RidingActor> first(new RidingActor);
        first->setName(eString("$hero"));
        first->setSRP(eSRP(1.0f, eQuat::identity(), firstAt));
        first->setWorldSRP(eSRP(1.0f, eQuat::identity(), firstAt));
        scene->attachChild(first, -1);
        makeHorse({"idle"}, {});
        // Done after makeHorse, which names its horse "$hero", and before stage, so that the link
        // begins under the new name.
        horse->setName(eString(c.carrier));
        makeRider(true);
        stage();
        linkFrom(BONE);
        frames(1);
        parent->enterPreMounting();
        // The duration depends on which spot was chosen, since the one beside the first hero is
        // much farther away. Cutting off the fraction and adding one frame passes the end in both
        // cases.
        frames(int(listener->preMountDuration) + 1);
        const ePoint3 spot = c.ownSpot ? LEFT_SPOT : firstAt + LEFT_SPOT;
        expectNear(riderAt(), spot, "at the spot");
        EXPECT_EQ(horse->heard, c.ownSpot ? Heard{"isAccess"} : Heard{});
        EXPECT_EQ(first->heard, c.ownSpot ? Heard{} : Heard{"isAccess"});
        // Ends the gadgets of this case by hand. The new scene needs its step set again, as SetUp
        // does not run between cases.
        TearDown();
        scene = new eScene;
        scene->step = 1.0f;
        // The actors are about to be released and these pointers would be left dangling. With them
        // null the TearDown after the test has nothing to end a second time.
        parent = nullptr;
        history = nullptr;
        horse = rider = nullptr;
    }
}

TEST_F(RidingLink, TheSweepIsSplitByDistance) {
    struct Case {
        float distance;
        int sweeps;
    };
    makeHorse({"idle"}, {});
    makeRider(true);
    stage();
    linkFrom(BONE);
    for (const Case& c : {Case{3.0f, 1}, Case{37.0f, 3}, Case{200.0f, 5}}) {
        // The rider is set back along x by the distance wanted, so that the one frame which
        // returns it to the bone covers exactly that much. With a step of 1 the motion per frame
        // equals the distance.
        const ePoint3 from = BONE - ePoint3(c.distance, 0.0f, 0.0f);
        rider->setWorldSRP(eSRP(1.0f, eQuat::identity(), from));
        frames(1);
        EXPECT_EQ(listener->sweepsLastFrame(), c.sweeps) << c.distance;
        EXPECT_NEAR(rider->motionVector.x, c.distance, 1e-3f) << "riding: the bone's motion per frame";
    }
    parent->checkPowerUps = false;
    // The link is made again after the flag has changed and before the frame that has to show its
    // effect.
    sendToParent("linkToMe");
    frames(1);
    EXPECT_EQ(listener->sweepsLastFrame(), 0) << "a parent that turns the sweep off";
}

TEST_F(RidingLink, SteeringMessagesGoOnToTheScript) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    listener->pressOtoUseEnabled = true;
    // The parent has no answer of its own here: it depends on the listener's pressOtoUseEnabled
    // together with its steeringEnabled, so switching off the steering is enough to turn it false.
    EXPECT_TRUE(parent->status(eString("pressOToUse"), nullptr));
    eMsg disable("disableSteering");
    // The answer -1 leaves the message to other receivers although the listener has acted on it.
    // An answer of 1 would keep it from the script.
    EXPECT_EQ(listener->handleMsg(&disable), -1);
    EXPECT_FALSE(listener->steeringEnabled);
    EXPECT_FALSE(parent->status(eString("pressOToUse"), nullptr));
    eMsg enable("enableSteering");
    EXPECT_EQ(listener->handleMsg(&enable), -1);
    EXPECT_TRUE(listener->steeringEnabled);
}

TEST_F(RidingLink, AfterUnlinkingTheTiltDecaysInFifteenFramesKeepingTheHeading) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    linkFrom(ePoint3(60, 0, 0));
    const float heading = 1.0f;
    // A tilt of 0.4 about X combined with a heading of 1 about Z. After the unlinking the first
    // must fade while the second stays.
    const eQuat tilted =
        eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, 0.4f) * eQuat::fromAxisAngle(0, 0, 1, heading);
    rider->setSRP(eSRP(1.0f, tilted, ePoint3(60, 0, 0)));
    EXPECT_EQ(sendToParent("detachFromMe"), 1);
    EXPECT_EQ(rider->heard, Heard{"unlink"});
    EXPECT_FALSE(listener->linked);
    const eQuat upright = eQuat::fromAxisAngle(0, 0, 1, heading);
    for (int frame = 1; frame <= 15; ++frame) {
        frames(1);
        const eQuat now = rider->getLocalSRP().rotation;
        EXPECT_NEAR(quatYaw(now), heading, 1e-4f) << frame;
        // The comparison has to be false for frames 1 to 14 and true at 15, so a tilt that is
        // dropped at once fails as surely as one that lasts too long.
        EXPECT_EQ(now.equals(upright, 1e-5f), frame == 15) << frame;
    }
}

TEST_F(RidingLink, TheHorsesAnimationsAreCheckedAndMirroredOnTheRider) {
    makeHorse({"idle", "gallop", "trot", "rear"}, {"gallop", "trot"});
    makeRider(false, {"idle", "mount", "dismount", "gallop"});
    stage();
    // Beginning the parent only queues it, and the comparison of tracks happens in this call. That
    // is why its output is captured here and not around stage().
    const std::string said = stderrOf([] { eHeroParent::checkAllQueued(); });
    for (const char* warning : {"Inconsistent anim range in anim \"gallop\". parent:[30.00], child:[60.00] ",
                                "Inconsistent loop type in anim \"gallop\". parent: R, child: S.",
                                "no animation trot in actor rider."})
        EXPECT_NE(said.find(warning), std::string::npos) << warning << "\n" << said;
    EXPECT_EQ(said.find("rear"), std::string::npos) << "no state plays it";
    linkFrom(BONE);
    State* gallop = horseStates[0];
    // The Anim gadget enters the state first and the link second, the order in which the horse's
    // own track is started before it is mirrored.
    horseAnim->onStateEnter(gallop);
    parent->onStateEnter(gallop);
    frames(1);
    // Tracks are matched by name and not by index: "gallop" is track 1 of the horse but track 3 of
    // the rider.
    const int riderGallop = rider->animation()->findTrack(eString("gallop"));
    EXPECT_EQ(rider->animation()->head().trackIndex, riderGallop) << "the horse's track mirrored";
    // Takes the rider off the mirrored track, so that the message has something to bring back. It
    // leaves a request in pendingAnim, with the message's value as the blend.
    riderPlays("idle", 0.0f);
    eFloatMsg again("playParentAnim", 4.0f);
    EXPECT_EQ(listener->handleMsg(&again), 1);
    EXPECT_EQ(listener->pendingAnim.track, riderGallop);
    EXPECT_EQ(listener->pendingAnim.blend, 4.0f);
    EXPECT_EQ(listener->pendingAnim.latency, 0.0f);
}

// The number of missing animations that is tolerated, the tracks the rider does have, and the
// start of the fatal message, empty if the check has to pass.
struct MissingCase {
    int expect;
    std::vector<const char*> riderTracks;
    std::string fatal;
};

TEST_F(RidingLink, MissingRequiredAnimationsAreCountedAgainstExpect) {
    // The horse's states play a, b, c and d. A rider with a alone misses 3, more than 2, and is
    // fatal; with a and b it misses 2, which is just allowed; with all four even 0 is kept.
    const MissingCase cases[] = {
        {2,
         {"a"},
         "More than 2 animation(s) not found in actor 'rider'.\nMissing animation(s) list:\n\n1: b\n2: c\n3: "
         "d\n"},
        {2, {"a", "b"}, ""},
        {0, {"a", "b", "c", "d"}, ""},
    };
    for (const MissingCase& c : cases) {
        makeHorse({"a", "b", "c", "d", "unused"}, {"a", "b", "c", "d"});
        makeRider(false, {});
        // Given the horse's range and loop type, unlike the tracks makeRider would add, so that
        // missing tracks are the only difference to report.
        for (const char* name : c.riderTracks)
            rider->animation()->addTrack(new eTrack(eString(name), 0.0f, 30.0f, LOOP_REPEAT));
        parent->expect = c.expect;
        stage();
        EXPECT_EQ(eHeroParent::queuedCount(), 1);
        if (c.fatal.empty()) {
            eHeroParent::checkAllQueued();
            // The map has one entry for each track of the horse, including those no state plays.
            // "unused" is the fifth, and -1 marks that the rider has no such track.
            EXPECT_EQ(parent->trackMap.count(), 5);
            EXPECT_EQ(parent->trackMap[4], -1) << "an unused track is mapped but never reported";
        } else {
            std::string message = fatalMessage([] { eHeroParent::checkAllQueued(); });
            EXPECT_EQ(message.substr(0, c.fatal.size()), c.fatal);
        }
        // Holds after the fatal case as well: the parent must leave the queue even if its check
        // fails, or it would be checked again later.
        EXPECT_EQ(eHeroParent::queuedCount(), 0);
        // The next case makes new actors. The old pair is ended and detached first, so that it
        // neither stays active nor takes up places among the scene's children.
        parent->end(horse, horseScript);
        scene->detachChild(horse);
        scene->detachChild(rider);
    }
}

TEST_F(RidingLink, AChildThatBeginsBeforeItsParentIsFatal) {
    makeHorse({"a"}, {"a"});
    makeRider(false, {"a"});
    // The rider becomes child 0 of the scene and the horse child 1. Beginning them goes through,
    // and the wrong order comes out in the queued check.
    stage(true);
    std::string message = fatalMessage([] { eHeroParent::checkAllQueued(); });
    EXPECT_NE(message.find("childIdx=0, parentIdx=1, commonParent="), std::string::npos) << message;
}

TEST_F(RidingLink, DeathTypesGoToTheChildBeforeItsEnergy) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    struct Case {
        const char* name;
        int type;
        bool unknown = false;
    };
    // An unknown name falls back to 1, the same value as DEATH_NORMAL, so what tells the two apart
    // is the message on stderr.
    const Case cases[] = {{"DEATH_NORMAL", 1},        {"DEATH_HURT_GROUND", 2}, {"DEATH_LAVA", 3},
                          {"DEATH_WATER", 4},         {"DEATH_PRECIPICE", 5},   {"DEATH_SNOWBOARD", 7},
                          {"DEATH_SQUASHED", 1, true}};
    for (const Case& c : cases) {
        // 6 is not the result of any case, so a message that leaves the type unchanged cannot pass
        // by accident.
        parent->dieType = 6;
        eStringMsg set("setDieType", eString(c.name));
        const std::string said = stderrOf([&] { EXPECT_EQ(parent->handleMsg(&set), 1); });
        EXPECT_EQ(parent->dieType, c.type) << c.name;
        EXPECT_EQ(said.find("unknown death type") != std::string::npos, c.unknown) << said;
    }
    rider->heard.clear();
    eFloatMsg hurt("decreaseEnergy", 2.7f);
    // The rider is never linked in this test: the energy message goes to the child as such, and
    // the type of death is sent ahead of it so that the child knows it if the loss kills.
    parent->handleMsg(&hurt);
    EXPECT_EQ(rider->heard, (Heard{"death_type", "decrease_energy"}));
}

TEST_F(RidingLink, KillReachesOnlyAChildThatRidesThisParent) {
    makeHorse({"idle"}, {});
    makeRider(false);
    stage();
    RidingActor other;
    linkFrom(BONE);
    // Makes the rider appear to ride someone else while it stays this parent's child. It is
    // pointed back at the horse before other goes out of scope.
    listener->parentActor = &other;
    sendToParent("kill");
    EXPECT_TRUE(rider->heard.empty()) << "the child rides another parent";
    listener->parentActor = horse.get();
    sendToParent("kill");
    EXPECT_EQ(rider->heard, (Heard{"death_type", "getKilled"}));
}

TEST_F(RidingLink, ARiderCommittedOnTheHorseIsPutBackWithoutBlending) {
    makeHorse({"idle"}, {});
    makeRider(true);
    parent->lnkInterpEnabled = true;
    stage();
    linkFrom(ePoint3(100, 0, 0));
    EXPECT_TRUE(listener->linkInterp);
    // The commit notes that the rider is on the horse. The restarts then undo the link itself, so
    // it takes the note to bring the rider back.
    parent->commit();
    EXPECT_TRUE(parent->reattachOnRestart);
    parent->restart();
    listener->restart();
    EXPECT_FALSE(listener->linked);
    // The horse's script answers "startRide" by linking its rider again.
    horse->onMessage = [this](const std::string& name) {
        if (name == "startRide")
            sendToParent("linkToMe");
    };
    // The frame sends "startRide", and the hook above links the rider while that message is being
    // delivered, so the link stands when the frame is over.
    frames(1);
    EXPECT_EQ(horse->heard, Heard{"startRide"});
    EXPECT_TRUE(listener->linked);
    EXPECT_FALSE(listener->linkInterp) << "a reattached rider is not blended";
    frames(1);
    EXPECT_EQ(horse->heard, Heard{"startRide"}) << "sent once";

    // The rider is off the horse at this commit, so nothing is noted for the restart. The list of
    // heard messages was not cleared, hence a single entry proves that no second one came.
    listener->unlink();
    parent->commit();
    parent->restart();
    frames(1);
    EXPECT_EQ(horse->heard, Heard{"startRide"}) << "a rider that had left stays off";
}

TEST_F(RidingLink, AnEmptyLinkBoneLinksToTheHorsesOrigin) {
    makeHorse({"idle"}, {});
    makeRider(false);
    // Set before stage(), since the parent looks up its bone when it begins. An empty name picks
    // the horse itself, so the rider ends at height 0 and not at 150.
    parent->linkBone = eString();
    horse->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(500, 20, 0)));
    stage();
    EXPECT_EQ(parent->boneNode, horse.get());
    linkFrom(ePoint3(0, 0, 0));
    frames(1);
    expectNear(riderAt(), ePoint3(500, 20, 0), "the horse's origin");
}

TEST_F(RidingLink, NavigationJumpsAimAtTheBoneOrTheHorsesPoint) {
    makeHorse({"idle"}, {});
    makeRider(false);
    auto* point = new eNaviPoint;
    // Attached before stage(), so that the parent finds the point when it begins and sets
    // hasNaviPoint.
    horse->attachChild(point, -1);
    point->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(10, 20, 0)));
    parent->enableNoCollide = true;
    stage();
    ASSERT_TRUE(parent->hasNaviPoint);
    EXPECT_EQ(sendToParent("enableOutNavi"), 1);
    EXPECT_EQ(rider->heard, Heard{"jumpToParentNavi"});
    EXPECT_TRUE(listener->status(eString("jumpToNavi"), nullptr));
    expectNear(listener->naviJumpPos, ePoint3(10, 20, 0), "the horse's navigation point");
    EXPECT_EQ(listener->naviJumpNode, horse.get()) << "with enableNoCollide the horse goes along";
    // Ends the jump and clears the node, which shows that the null after "enableInNavi" below is
    // not merely left over from a jump that never had one.
    sendToParent("disableNavi");
    EXPECT_FALSE(listener->jumpToNavi);
    EXPECT_EQ(listener->naviJumpNode, nullptr);
    parent->enableNoCollide = false;
    // A jump in aims at the link bone even though the horse has a navigation point, which serves
    // for the jump out.
    sendToParent("enableInNavi");
    expectNear(listener->naviJumpPos, BONE, "the link bone");
    EXPECT_EQ(listener->naviJumpNode, nullptr);
}

TEST_F(RidingLink, MissingPartsAreFatal) {
    makeHorse({"idle"}, {});
    parent->linkBone = eString("saddle");
    // stage() is not used because the parent's begin is meant to fail, so what it needs is begun
    // by hand.
    scene->attachChild(horse, -1);
    horseAnim->begin(horse, horseScript);
    // rfind with position 0 can only match at the start of the string, so a result of 0 means that
    // the message begins with this text.
    EXPECT_EQ(
        fatalMessage([&] { parent->begin(horse, horseScript); }).rfind("no bone named 'saddle' found.", 0),
        0u);
    // Ended after the failed begin, so that the same parent can be begun again below with another
    // fault.
    parent->end(horse, horseScript);

    // A child whose script has no listener, and a listener in a script without an Anim gadget.
    eRef<Script> bare(new Script(eString("walker")));
    const int slot = bare->declareGadget(bare, eString("link"), &eParentListener::typeInfo);
    eRef<RidingActor> walker(new RidingActor);
    walker->setScript(bare);
    eRef<RidingActor> stranger(new RidingActor);
    // The horse's script serves as one that has an Anim gadget and a link but no listener.
    stranger->setScript(horseScript);
    parent->linkBone = eString("+zub");
    parent->setChild(stranger);
    EXPECT_EQ(fatalMessage([&] {
                  parent->begin(horse, horseScript);
              }).rfind("no parentListener in child: 'hero'.", 0),
              0u);
    parent->end(horse, horseScript);
    Gadget* lonely = walker->gadget(slot);
    // The listener looks for the Anim gadget when it begins, and the walker's script declares
    // none.
    EXPECT_EQ(fatalMessage([&] {
                  lonely->begin(walker, bare);
              }).rfind("confused: no anim gadget found in actor.", 0),
              0u);
    lonely->end(walker, bare);
}

} // namespace

/*
 * Tests collision gadgets through small scripts that print a word for each message they receive. A
 * test loads a scene, starts it with the output swallowed, then marks hits or sends messages and
 * compares what is printed, the gadget's status or the owner's nodes. Gadgets look up their bone
 * and change their owner during begin, so nodes and boxes have to be attached before the scene
 * starts. Failures of begin are provoked on an actor taken out of the scene.
 */
#include "engine/scene/nodes/isect_actions.h"
#include "engine/world/al_box.h"
#include "lang/boxes.h"
#include "script/runtime/gadgets/collision_gadgets.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <string>

namespace {

using CollisionGadgets = RuntimeTest;

// The sphere is the first gadget, which sphereOf relies on, and its radius of 2 is what the later
// distances and sums start from.
const char* const GUARD = R"(
script Guard {
    gadget eCollisionSphere hit
    property hit.r = 2.0
    when hit.heroTouch {
        push_t "touch "
        print_t
    }
    when hit.heroUntouch {
        push_t "untouch "
        print_t
    }
}
script Hero {
    when me.death_type {
        push_t "death "
        print_t
    }
    when me.decrease_energy_position {
        push_t "position "
        print_t
    }
    when me.decrease_energy {
        push_t "energy "
        print_t
    }
}
scene {
    actor guard Guard
    actor hero Hero
}
)";

// Unchecked cast: valid only for actors whose script declares an eCollisionSphere as its first
// gadget.
eCollisionSphere* sphereOf(Actor* actor) {
    return static_cast<eCollisionSphere*>(actor->gadget(0));
}

// Wraps the value in an eFloat object, the form in which these tests pass a number along with a
// message.
void sendBoxed(Gadget* gadget, const char* name, float value) {
    eRef<eRefMsg> msg(new eRefMsg(eString(name), eRef<eFloat>(new eFloat(value))));
    gadget->handleMsg(msg);
}

TEST_F(CollisionGadgets, HitsOfAFrameBecomeTouchAndUntouchAtItsUpdate) {
    load(GUARD);
    ::testing::internal::CaptureStdout();
    // Start-up output is captured and dropped, so that the comparisons below see the frames' words
    // alone.
    startScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
    Actor* guard = fixture().actor("guard");
    eCollisionSphere* hit = sphereOf(guard);
    ASSERT_EQ(guard->collisionGadgetCount(), 1);
    ASSERT_TRUE(hit->isActive());

    struct Frame {
        std::uint8_t kinds;
        const char* printed;
        // The statuses during the frame, before its update.
        bool normal;
        bool attack;
    };
    // Hits are gathered during a frame and compared with the previous frame's at the update. A
    // status answers true for a kind in either: in the sixth row 0x02 is marked, but normal is
    // still true from the 0x03 before. In the last row nothing is marked, and attack alone remains
    // from 0x02.
    const Frame frames[] = {
        {0x01, "touch ", true, false},
        // No hit: untouch at the update, yet until then the previous frame's hit counts.
        {0x00, "untouch ", true, false},
        {0x01, "touch ", true, false},
        // A change of kinds touches again.
        {0x03, "touch ", true, true},
        {0x03, "", true, true},
        {0x02, "touch ", true, true},
        {0x00, "untouch ", false, true},
    };
    eRef<Actor> hero(fixture().actor("hero"));
    for (const Frame& frame : frames) {
        SCOPED_TRACE(int(frame.kinds));
        // A frame without a hit is one in which markHit is not called at all.
        if (frame.kinds)
            hit->markHit(frame.kinds, hero);
        EXPECT_EQ(hit->status(eString("isNormalCollision"), nullptr), frame.normal);
        EXPECT_EQ(hit->status(eString("isAttackCollision"), nullptr), frame.attack);
        ::testing::internal::CaptureStdout();
        runFrames(fixture().scene(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), frame.printed);
    }
    // The last update saw no hit, so the gadget has let go of the hero.
    EXPECT_EQ(hit->hitter(), nullptr);
}

TEST_F(CollisionGadgets, ADisabledGadgetAnswersNoHitsAndTheRadiusStaysAtOrAboveZero) {
    load(GUARD);
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    eCollisionSphere* hit = sphereOf(fixture().actor("guard"));
    hit->handleMsg(eRef<eMsg>(new eMsg("setDisabled")));
    // Marked while disabled, yet the normal hit shows once the gadget is enabled again: disabling
    // hides the answer and does not drop the record.
    hit->markHit(eCollision::HIT_NORMAL | eCollision::HIT_ATTACK, nullptr);
    EXPECT_FALSE(hit->status(eString("isNormalCollision"), nullptr));
    EXPECT_FALSE(hit->status(eString("isAttackCollision"), nullptr));
    hit->handleMsg(eRef<eMsg>(new eMsg("setEnabled")));
    EXPECT_TRUE(hit->status(eString("isNormalCollision"), nullptr));
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(hit->r, 2.0f);
    // 2 - 5 would be -3 and is held at 0, so the increase that follows gives 1.5 and not -1.5.
    sendBoxed(hit, "decrease", 5.0f);
    EXPECT_EQ(hit->r, 0.0f);
    sendBoxed(hit, "increase", 1.5f);
    EXPECT_EQ(hit->r, 1.5f);
    sendBoxed(hit, "setR", 4.0f);
    EXPECT_EQ(hit->r, 4.0f);
}

TEST_F(CollisionGadgets, HitHeroTellsTheHitterElseTheCurrentHero) {
    load(GUARD);
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
    eCollisionSphere* hit = sphereOf(fixture().actor("guard"));
    ::testing::internal::CaptureStdout();
    // No hit was marked on the guard, so there is no hitter, and no runtime link has been set by
    // this test yet.
    sendBoxed(hit, "hitHero", 3.7f);
    // No hitter and no hero: nobody to tell.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    struct HeroOfTheGame final : eRuntimeLink {
        Actor* hero = nullptr;
        Actor* currentHero() override { return hero; }
    };
    // Static, so the pointer given to setRuntimeLink stays valid after the test body returns.
    static HeroOfTheGame game;
    game.hero = fixture().actor("hero");
    setRuntimeLink(&game);
    ::testing::internal::CaptureStdout();
    sendBoxed(hit, "hitHero", 3.7f);
    // A single hitHero reaches the hero as three messages, and the order of the words fixes the
    // order in which they are sent.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "death position energy ");
}

TEST_F(CollisionGadgets, ABoneSitsOnItsNodeOrOnTheOwnerWhenKolizjaIsMissing) {
    load(R"(
script OnBone {
    gadget eCollisionCylinder hit
    property hit.bone = "arm"
    property hit.offsetX = 1.0
}
script OnOwner {
    gadget eCollisionSphere hit
}
script Missing {
    gadget eCollisionSphere hit
    property hit.bone = "leg"
}
scene {
    actor a OnBone
    actor b OnOwner
    actor c Missing
}
)");
    eRef<ePivot> arm(new ePivot);
    // The name has to equal the script's hit.bone, and the node has to be attached before the
    // start, as the bone is looked up at begin.
    arm->setName(eString("arm"));
    eSRP place = eSRP::identity();
    place.position = ePoint3(0.0f, 5.0f, 0.0f);
    arm->setSRP(place);
    arm->setInitialSRP(place);
    fixture().actor("a")->attachChild(arm);
    // Kept out of the scene: its begin is fatal.
    eRef<Actor> missing(fixture().actor("c"));
    // The reference above is taken before detaching, so the actor survives leaving the scene.
    missing->detach();
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
    // Brings the bone's world placement up to date before the gadget's position is read from it.
    arm->updateWorldSRP();
    auto* onBone = static_cast<eCollisionCylinder*>(fixture().actor("a")->gadget(0));
    auto* onOwner = sphereOf(fixture().actor("b"));
    EXPECT_EQ(onBone->bone(), arm.get());
    // The bone at (0, 5, 0) plus the script's offsetX of 1; the offset left unset adds nothing.
    EXPECT_EQ(onBone->getPosition(), ePoint3(1.0f, 5.0f, 0.0f));
    EXPECT_EQ(onOwner->bone(), fixture().actor("b"));

    // Registering runs the begin that was avoided above. The message is compared by its beginning,
    // so text after it may vary.
    std::string message = fatalMessage([&] { missing->registerObject(); });
    EXPECT_EQ(message.rfind("no bone or dummy named 'leg'.", 0), 0u) << message;
}

TEST_F(CollisionGadgets, QueriesReachTheShapeThroughItsActor) {
    load(GUARD);
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
    Actor* guard = fixture().actor("guard");
    // The radii add up to 2 + 1.5 = 3.5: a centre 3 away overlaps, one 10 away does not.
    eSphereIsectAction near(ePoint3(3.0f, 0.0f, 0.0f), 1.5f);
    EXPECT_EQ(guard->accept(near), 1);
    EXPECT_TRUE(near.hasHit());
    eSphereIsectAction far(ePoint3(10.0f, 0.0f, 0.0f), 1.5f);
    EXPECT_EQ(guard->accept(far), 0);
    EXPECT_FALSE(far.hasHit());

    // The shape's own world test needs the owner's box.
    eCollisionSphere* hit = sphereOf(guard);
    // The guard was given no box, so the gadget's own test stops with an error instead of
    // searching the world.
    std::string message = fatalMessage([&] { hit->handleMsg(eRef<eMsg>(new eMsg("isect"))); });
    EXPECT_EQ(message.rfind(".isect(): alBox required.", 0), 0u) << message;
}

TEST_F(CollisionGadgets, FlagGadgetsChangeTheOwnersNodesAtBegin) {
    load(R"(
script Ghost {
    gadget eSetCollisionFlags flags
    property flags.flags = 32
}
script Shell {
    gadget eTurnCollisionOff off
}
scene {
    actor ghost Ghost
    actor shell Shell
}
)");
    Actor* shell = fixture().actor("shell");
    eRef<eGroup> part(new eGroup(eString("part")));
    const float bounds[6] = {0, 0, 0, 1, 1, 1};
    eScene::setCurrent(fixture().scene());
    // The part gets its box before the start, so that its absence afterwards is the work of the
    // gadget's begin.
    eALBox::setUp(part, bounds, eALBox::DYNAMIC);
    shell->attachChild(part);
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
    // The script's 32 is the value of NO_COLLIDE_HERO and arrives unchanged on the owner.
    EXPECT_EQ(fixture().actor("ghost")->getNoCollideFlags(), eNode::NO_COLLIDE_HERO);
    EXPECT_EQ(part->getALBox(), nullptr);
    EXPECT_FALSE(part->isCollidable());
}

} // namespace

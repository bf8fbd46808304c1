/*
 * Checks how a motion history turns the ground, ceiling and environment flags written during a
 * frame into messages and statuses, and how it plays landing sounds and carries the hero on a
 * moving platform. Most of the surface checks go through the fixture's frame(), which runs the
 * update, then the writes, then the events pass; a write made before the update could be cleared
 * by it. The carrying tests name last frame's ground, then this frame's, and then let
 * carryWithGround move a pose and send the stepping messages. Hero and platforms share one log, so
 * the order across actors can be compared.
 */
#include "engine/scene/core/transform.h"
#include "gadgets/hero/tests/history_test_support.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"

#include <cmath>

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr std::int32_t HURT_LAVA = 0x2000000D;
constexpr std::int32_t KILL_WATER = 0x30000009;

// An empty list gives an empty string, so a frame that expects "" expects no message at all.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " ") + line;
    return text;
}

TEST_F(HistoryTest, SurfaceChangesBecomeMessagesOncePerChangeAndHurtingGroundEveryFrame) {
    struct Frame {
        // The kinds and flags are what the movement writes in this one frame; expected holds the
        // messages in sending order, separated by single spaces.
        std::int32_t ground;
        std::int32_t ceiling;
        std::uint32_t flags;
        const char* expected;
    };
    struct Case {
        const char* what;
        // With true, kill water underfoot is announced in every frame; with false, only when the
        // hero arrives on it.
        bool skipWater;
        std::vector<Frame> frames;
    };
    const std::int32_t DESTROYABLE = eHistory::DESTROYABLE;
    // Each frame is judged against the one before it, and the first against the state after
    // restart, where the ground is 0. In the last case, flags 2, 1 and 8 send three messages for
    // entering; then 2 stays and is silent, 4 is new, and 1 and 8 go without a message; at last 2
    // and 4 are gone and each sends its message for leaving.
    const Case cases[] = {
        {"plain ground after restart, then leaving it",
         true,
         {{0, 0, 0, ""},
          {-1, 0, 0, "hero:ground_noGround"},
          {-1, 0, 0, ""},
          {0, 0, 0, "hero:ground_normal"}}},
        {"the held no-ground value has no message", true, {{-5, 0, 0, ""}, {-5, 0, 0, ""}}},
        {"hurt lava underfoot is announced in every frame",
         true,
         {{HURT_LAVA, 0, 0, "hero:ground_hurtLava"},
          {HURT_LAVA, 0, 0, "hero:ground_hurtLava"},
          {HURT_LAVA, 0, 0, "hero:ground_hurtLava"},
          // The update forgot the lava, so normal ground after it is no change.
          {0, 0, 0, ""}}},
        {"kill water again in every frame while water is skipped",
         true,
         {{KILL_WATER, 0, 0, "hero:ground_killWater"}, {KILL_WATER, 0, 0, "hero:ground_killWater"}}},
        {"kill water only on arrival when water is not skipped",
         false,
         {{KILL_WATER, 0, 0, "hero:ground_killWater"}, {KILL_WATER, 0, 0, ""}, {KILL_WATER, 0, 0, ""}}},
        {"destroyable ground arrives as normal ground",
         true,
         {{-1, 0, 0, "hero:ground_noGround"}, {DESTROYABLE, 0, 0, "hero:ground_normal"}}},
        {"ceilings have their own messages, no ground above included",
         true,
         {{0, 1, 0, "hero:ceil_ice"}, {0, -1, 0, "hero:ceil_noGround"}, {0, -1, 0, ""}}},
        {"a wall flag raised in consecutive frames is announced in each",
         true,
         {{0, 0, 1024, "hero:wall_hurtLava"},
          {0, 0, 1024, "hero:wall_hurtLava"},
          {0, 0, 0, ""},
          {0, 0, 2048 | 512, "hero:wall_killObject hero:wall_hurtObject"}}},
        {"water flags in and out, in the order of the flags",
         true,
         {{0, 0, 2 | 1 | 8, "hero:intoGiraffeWaterFall hero:intoKillingWaterFall hero:intoPrecipiceFall"},
          {0, 0, 2 | 4, "hero:intoWaterFall"},
          {0, 0, 0, "hero:outofGiraffeWater hero:outofWaterFall"}}},
    };
    for (const Case& c : cases) {
        history->restart();
        // A restart keeps the ceiling, so it is cleared by hand. Otherwise the -1 left by the
        // ceiling case would meet the 0 of the next case and count as a change.
        history->ceilType = history->ceilTypePrev = 0;
        history->skipWater = c.skipWater;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& f = c.frames[i];
            std::vector<std::string> sent = frame([&] {
                history->setGroundKind(f.ground);
                history->setCeilingKind(f.ceiling);
                // Flags are added, not assigned, and the update at the start of the next frame
                // drops them. That is why a frame with flags 0 can report that the hero has left
                // the water.
                history->addEnvFlags(f.flags);
            });
            EXPECT_EQ(joined(sent), f.expected) << c.what << ", frame " << i;
        }
    }
}

// Writing a kind or a flag does not change what a status answers; the events pass takes the
// written values over. No update runs between the writes and the questions, so the lava is not
// forgotten here.
TEST_F(HistoryTest, StatusesReadTheStateOfTheLastEventsPass) {
    history->setGroundKind(HURT_LAVA);
    history->setCeilingKind(-1);
    history->addEnvFlags(eHistory::ENV_EDGE | eHistory::ENV_KILL_WATER);
    EXPECT_FALSE(history->status(eString("ground_hurtLava"), nullptr)) << "not before the events pass";
    history->emitSurfaceEvents();
    EXPECT_TRUE(history->status(eString("ground_hurtLava"), nullptr));
    EXPECT_FALSE(history->status(eString("ground_normal"), nullptr));
    EXPECT_TRUE(history->status(eString("ceil_noGround"), nullptr));
    EXPECT_TRUE(history->status(eString("edge"), nullptr));
    EXPECT_TRUE(history->status(eString("isUnderKillWater"), nullptr));
    EXPECT_FALSE(history->status(eString("isUnderGiraffeWater"), nullptr));
    EXPECT_FALSE(history->status(eString("isLinked"), nullptr));
    EXPECT_TRUE(history->isEnvFlagSet(eHistory::ENV_EDGE));
}

TEST_F(HistoryTest, LandingPlaysItsSoundBeforeTheGroundMessage) {
    // The emitter and the sample names come before begin in a level; here they are set directly.
    history->end(actor.get(), nullptr);
    auto* emitter = new eSndEmiter(eString("steps"));
    actor->attachChild(emitter, -1);
    history->begin(actor.get(), nullptr);
    history->landingSounds[0] = eString("land.wav");

    std::vector<std::string> order;
    // Hears each message at the moment it is sent and notes whether a landing has been recorded by
    // then. The prefix "sound " therefore proves that the sound came first, which a look at the
    // counters after the frame could not show.
    struct Watch : public Gadget {
        std::vector<std::string>* order;
        eHistory* history;
        static int hear(eObject* gadget, eMsg* msg) {
            auto* self = static_cast<Watch*>(gadget);
            bool played = self->history->lastLanding(0).count > 0;
            self->order->push_back(std::string(played ? "sound " : "") + msg->name().c_str());
            return -1;
        }
    };
    eRef<Watch> watch(new Watch);
    watch->order = &order;
    watch->history = history.get();
    actor->addListener(watch.get(), &Watch::hear, nullptr, nullptr);

    // An id of -1 chooses no landing sound, and 0 chooses landingSounds[0]. The silent pass comes
    // first, while no landing has been counted yet.
    for (int id : {-1, 0}) {
        history->landingSoundID = id;
        // The hero has to leave the ground first, since only a change of kind is a landing. The
        // message this sends is dropped by order.clear() below.
        frame([&] { history->setGroundKind(-1); });
        actor->motionVector = ePoint3(0.0f, 0.0f, -20.0f);
        order.clear();
        frame([&] { history->setGroundKind(0); });
        if (id < 0) {
            EXPECT_EQ(history->lastLanding(0).count, 0) << "no landing sound chosen";
            EXPECT_EQ(order, std::vector<std::string>{"ground_normal"});
        } else {
            ASSERT_EQ(history->lastLanding(0).count, 1);
            EXPECT_EQ(order, std::vector<std::string>{"sound ground_normal"});
            // The volume grows with the speed of the fall: 20 of 35 gives 0.3 + 0.7 * 20 / 35 =
            // 0.7.
            EXPECT_NEAR(history->lastLanding(0).volume, 0.3f + 0.7f * 20.0f / 35.0f, 1e-6f);
            // The pitch is checked as a range, from 0.9 up to but not including 1.1, because no
            // single value is expected.
            EXPECT_GE(history->lastLanding(0).pitch, 0.9f);
            EXPECT_LT(history->lastLanding(0).pitch, 1.1f);
        }
    }
}

TEST_F(HistoryTest, UpdateTracksTheGroundsVelocityAndDecaysItInTheAir) {
    eRef<eTransform> platform(new eTransform(eString("platform")));
    platform->setPrevWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 0)));
    // The platform goes from the origin to (3, 0, -1) within one frame, so the same numbers are
    // its velocity per frame.
    platform->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(3, 0, -1)));
    history->setGroundNode(platform.get());
    history->update(nullptr);
    // Without a current scene the frame step is one frame.
    EXPECT_EQ(history->parentVelocity, ePoint3(3, 0, -1));
    history->setGroundNode(nullptr);
    history->update(nullptr);
    // Off the ground, one frame multiplies the velocity by exp(-0.02), so 3 becomes about 2.9406
    // instead of dropping to zero at once.
    EXPECT_NEAR(history->parentVelocity.x, 3.0f * std::exp(-0.02f), 1e-6f);
}

TEST_F(HistoryTest, TheSlopeTimerIsIdleUntilStartedThenCountsDownToMinusOne) {
    EXPECT_FLOAT_EQ(history->slopeTimer, 60.0f);
    history->update(nullptr);
    EXPECT_FLOAT_EQ(history->slopeTimer, 60.0f) << "twice the maximum means idle";
    history->slopeTimer = 1.5f;
    history->update(nullptr);
    EXPECT_FLOAT_EQ(history->slopeTimer, 0.5f);
    history->update(nullptr);
    // One more frame would take 0.5 to -0.5, but a timer that runs out is set to exactly -1.
    EXPECT_FLOAT_EQ(history->slopeTimer, -1.0f);
}

// A platform actor with a mesh-like child the hero stands on.
struct Platform {
    eRef<Actor> actor;
    // The hero stands on this node, not on the actor itself; the history finds the actor above it.
    // The pointer is plain and holds only while the actor keeps its child.
    eNode* floor;
};

class HistoryCarry : public HistoryTest {
protected:
    Platform platform(const char* name) {
        Platform p{makeActor(name), nullptr};
        p.floor = new eNode(eString("floor"), p.actor.get());
        // The platform's messages go into the shared log under its own name, so "raft:" and
        // "barge:" can be told apart.
        listen(p.actor.get());
        return p;
    }
};

TEST_F(HistoryCarry, APlatformTurningAQuarterAboutZTurnsTheHeroWithItsOffset) {
    Platform p = platform("lift");
    p.actor->setPrevWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(10, 0, 0)));
    const eQuat quarter = eQuat::fromAxisAngle(0, 0, 1, HALF_PI);
    p.actor->setWorldSRP(eSRP(1.0f, quarter, ePoint3(10, 0, 0)));
    // The same node is given as last frame's ground and as this frame's, so the hero counts as
    // already standing on the lift and is moved by the difference between its two poses.
    history->beginGroundFrame(p.floor);
    history->setGroundNode(p.floor);
    EXPECT_EQ(history->getGroundActor(), p.actor.get());

    eSRP hero(1.0f, eQuat::identity(), ePoint3(110, 0, 5));
    history->carryWithGround(hero);
    // The hero is (100, 0, 5) away from the pivot. The quarter turn swings the 100 onto the y axis
    // and leaves the height, so x ends at 10 and z at 5.
    ePoint3 expected = ePoint3(10, 0, 0) + quarter.rotate(ePoint3(100, 0, 5));
    EXPECT_NEAR(hero.position.x, expected.x, 1e-3f);
    EXPECT_NEAR(hero.position.y, expected.y, 1e-3f);
    EXPECT_NEAR(hero.position.z, 5.0f, 1e-4f);
    // The hero faces where the platform's quarter turn sends it.
    ePoint3 forward = hero.rotation.rotate(ePoint3(1, 0, 0));
    ePoint3 platformForward = quarter.rotate(ePoint3(1, 0, 0));
    EXPECT_NEAR(forward.x, platformForward.x, 1e-3f);
    EXPECT_NEAR(forward.y, platformForward.y, 1e-3f);
}

TEST_F(HistoryCarry, ATiltAboutXStillTurnsTheHeroAQuarterAboutZ) {
    Platform p = platform("seesaw");
    p.actor->setPrevWorldSRP(eSRP::identity());
    // The heading is read off (1, 1, 1): this tilt takes it to (1, -1, 1), a quarter turn away (the
    // opposite tilt keeps its heading).
    p.actor->setWorldSRP(eSRP(1.0f, eQuat::fromAxisAngle(1, 0, 0, -HALF_PI), ePoint3(0, 0, 0)));
    history->beginGroundFrame(p.floor);
    history->setGroundNode(p.floor);
    eSRP hero = eSRP::identity();
    history->carryWithGround(hero);
    ePoint3 forward = hero.rotation.rotate(ePoint3(1, 0, 0));
    // Only the size is compared, so a quarter turn in either direction passes.
    EXPECT_NEAR(std::fabs(forward.y), 1.0f, 1e-3f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-4f) << "the turn is about Z only";
}

TEST_F(HistoryCarry, SteppingFromOnePlatformToAnotherLeavesTheFirstBeforeEnteringTheSecond) {
    Platform a = platform("raft");
    Platform b = platform("barge");
    actor->motionVector = ePoint3(0, 0, -2);
    // Starting with no ground means that there is no platform to leave, and only the message for
    // entering is sent.
    history->beginGroundFrame(nullptr);
    history->setGroundNode(a.floor);
    eSRP hero = eSRP::identity();
    log.clear();
    history->carryWithGround(hero);
    EXPECT_EQ(log, std::vector<std::string>{"raft:merek_stepped_onto"});

    history->beginGroundFrame(history->getGroundNode());
    history->setGroundNode(b.floor);
    log.clear();
    history->carryWithGround(hero);
    EXPECT_EQ(log, (std::vector<std::string>{"raft:merek_stepped_out", "barge:merek_stepped_onto"}));

    // The frame starts from the current ground, and without a call to setGroundNode that ground
    // stays, so there is no change to report.
    history->beginGroundFrame(history->getGroundNode());
    log.clear();
    history->carryWithGround(hero);
    EXPECT_TRUE(log.empty()) << "standing still on the same platform says nothing";

    log.clear();
    // Unlinking sends the leaving message at once, without waiting for carryWithGround, and
    // forgets both the current ground and the previous actor.
    history->unlinkFromParent();
    EXPECT_EQ(log, std::vector<std::string>{"barge:merek_stepped_out"});
    EXPECT_EQ(history->getGroundNode(), nullptr);
    EXPECT_EQ(history->getGroundActorPrev(), nullptr);
}

TEST_F(HistoryTest, RestartClearsMotionButKeepsTheCeiling) {
    history->setGroundKind(HURT_LAVA);
    history->setCeilingKind(3);
    history->addEnvFlags(4);
    history->yawRate = 2.0f;
    history->dirty = true;
    actor->motionVector = ePoint3(1, 2, 3);
    actor->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(7, 8, 9)));
    history->restart();
    EXPECT_EQ(history->groundType, 0);
    EXPECT_EQ(history->ceilType, 3);
    EXPECT_EQ(history->envState, 0u);
    EXPECT_EQ(history->yawRate, 0.0f);
    EXPECT_FALSE(history->dirty);
    EXPECT_EQ(actor->motionVector, ePoint3(0, 0, 0));
    // The saved position is taken from where the actor stands at the restart, not set to the
    // origin.
    EXPECT_EQ(history->savedPos, ePoint3(7, 8, 9));
}

} // namespace

/*
 * Tests how eHistory places the hero and answers landings: the volume of landing sounds, the
 * traces for ground and ceiling, putting the actor down, start points, and the messages that move
 * it or send it to a jump point. The fixture adds a level frame and stands the actor at (5, 5,
 * 100). Floors are meshes made colliders of the actor's box, where the traces find them. Tests
 * then read the actor's placement, the gadget's fields or the message log, and conditions that
 * must stop the game are checked by their fatal text.
 */
#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "gadgets/hero/history_link.h"
#include "gadgets/hero/tests/history_test_support.h"
#include "lang/boxes.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"

#include <cmath>

namespace {

class HistoryPlacement : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        level = new eTransform(eString("level"));
        level->setWorldSRP(eSRP::identity());
        actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(5, 5, 100)));
        // The world placement is set along with the local one, so both agree before the first
        // trace.
        actor->setWorldSRP(actor->getLocalSRP());
    }

    // A boxed square of the surface kind at height z, a collider of the hero's box.
    eTriMesh* floorAt(float z, std::uint32_t kind = 0) {
        // The box is a slab from z - 1 to z + 1, because a flat floor has no thickness of its own.
        auto* mesh = new eTriMesh(eString("floor"), level.get(), nullptr, -200, -200, z - 1, 200, 200, z + 1);
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = 4;
        set->points[0] = pointArray({{-200, -200, z}, {200, -200, z}, {200, 200, z}, {-200, 200, z}});
        // Four points serve two triangles that share the diagonal from corner 0 to corner 2.
        set->indices = ushortArray({0, 1, 2, 0, 2, 3});
        set->buildAABBTree();
        mesh->setGeoSet(set.get());
        eRef<eMaterial> material(new eMaterial);
        material->surface.kind = kind;
        mesh->setMaterial(material.get());
        mesh->setNoCollideFlags(0);
        actor->getALBox()->addCollider(mesh->getALBox());
        meshes.push_back(mesh);
        return mesh;
    }
    void TearDown() override {
        // The level still holds the meshes at this point, so their boxes, which are colliders of
        // the actor's box, are dropped before the base class takes the actor down.
        for (eTriMesh* mesh : meshes)
            mesh->setALBox(nullptr);
        HistoryTest::TearDown();
    }

    // The hero carries an emitter and sample names for its three landing sounds.
    void withLandingSounds() {
        // The gadget is ended and begun again around the attachment, so that the emitter is
        // already among the actor's children when begin runs.
        history->end(actor.get(), nullptr);
        actor->attachChild(new eSndEmiter(eString("steps")), -1);
        history->begin(actor.get(), nullptr);
        history->landingSounds[0] = eString("land0.wav");
        history->landingSounds[1] = eString("land1.wav");
        // Index 2 is the sound for water; 0 and 1 are the ones for solid ground.
        history->landingSounds[2] = eString("splash.wav");
    }

    eRef<eTransform> level;
    // Plain pointers, valid as long as level holds the meshes as its children.
    std::vector<eTriMesh*> meshes;
};

TEST_F(HistoryPlacement, LandingVolumeGrowsWithTheFallAndTinySpeedsPlayNothing) {
    withLandingSounds();
    struct Case {
        float vertical;
        float volume;
    };
    // The volume is 0.3 + 0.7 * fall speed / 35, with 1 as the ceiling. A fall of 3.5 gives 0.3 +
    // 0.07 = 0.37 and one of 17.5 gives 0.65, while 80 stays at 1. Moving up at 0.5 counts as no
    // fall and gets the bare 0.3.
    const Case cases[] = {{-35.0f, 1.0f}, {-80.0f, 1.0f}, {-3.5f, 0.37f}, {-17.5f, 0.65f}, {0.5f, 0.3f}};
    for (const Case& c : cases) {
        actor->motionVector = ePoint3(0, 0, c.vertical);
        history->playLandingSoundBySpeed(1);
        // The count is read after a first call, so the check also shows that repeating a landing
        // at the same speed plays it again.
        int before = history->lastLanding(1).count;
        history->playLandingSoundBySpeed(1);
        ASSERT_EQ(history->lastLanding(1).count, before + 1) << c.vertical;
        EXPECT_NEAR(history->lastLanding(1).volume, c.volume, 1e-6f) << c.vertical;
    }
    const int played = history->lastLanding(1).count;
    // Speeds of this size are silent in both directions, though 0.5 upward above still played.
    for (float still : {0.0f, 0.009f, -0.009f}) {
        actor->motionVector = ePoint3(0, 0, still);
        history->playLandingSoundBySpeed(1);
        EXPECT_EQ(history->lastLanding(1).count, played) << still << " plays nothing";
    }
}

TEST_F(HistoryPlacement, AReplicatedLandingCarriesTheSoundInItsWholePartAndHalfTheVolume) {
    withLandingSounds();
    // One float carries both values: 1.35 is sound 1, and the fraction 0.35 doubled is the volume
    // 0.7. Halving keeps a full volume of 1 from spilling into the whole part.
    eRef<eFloat> call(new eFloat(1.35f));
    EXPECT_EQ(history->replicatedCall(1, call.get()), 1);
    ASSERT_EQ(history->lastLanding(1).count, 1);
    EXPECT_NEAR(history->lastLanding(1).volume, 0.7f, 1e-5f);
    EXPECT_EQ(history->lastLanding(0).count, 0);
    // Call number 2 and a missing argument are both answered with -1.
    EXPECT_EQ(history->replicatedCall(2, call.get()), -1);
    EXPECT_EQ(history->replicatedCall(1, nullptr), -1);
}

TEST_F(HistoryPlacement, FallingIntoWaterPlaysTheWaterSoundBeforeItsMessage) {
    withLandingSounds();
    // A fall at 35 is the speed at which the volume reaches 1.
    actor->motionVector = ePoint3(0, 0, -35.0f);
    frame([&] { history->addEnvFlags(eHistory::ENV_WATER); });
    EXPECT_EQ(log, std::vector<std::string>{"hero:intoWaterFall"});
    ASSERT_EQ(history->lastLanding(2).count, 1);
    EXPECT_FLOAT_EQ(history->lastLanding(2).volume, 1.0f);
}

TEST_F(HistoryPlacement, TheGroundTraceSplitsAtTheCeilingHeightAndReachesFurtherWhenDirty) {
    // The floor at 40 lies below the start but must lose to the one at 160, which is above the
    // start and still under the split.
    floorAt(40.0f, 0x2000000D);
    floorAt(160.0f, 2);
    floorAt(200.0f, 1);
    eHistory::TraceResult t = history->traceGroundAndCeiling(ePoint3(0, 0, 100), nullptr);
    EXPECT_EQ(t.ceilKind, 1) << "200 is above the split at 100 + 70";
    EXPECT_FLOAT_EQ(t.ceilPoint.z, 200.0f);
    EXPECT_EQ(t.groundKind, 2) << "160 is below the split: the ground nearest to it";
    EXPECT_FLOAT_EQ(t.groundPoint.z, 160.0f);
    EXPECT_NE(t.groundMesh, nullptr);

    // From 3000 the trace ends at 500. Without a hit the ground point is that end, with an upward
    // normal, no mesh and triangle -1, so callers must look at the kind and not at the point.
    eHistory::TraceResult high = history->traceGroundAndCeiling(ePoint3(0, 0, 3000), nullptr);
    EXPECT_EQ(high.groundKind, -1) << "200 is more than 2500 below";
    EXPECT_FLOAT_EQ(high.groundPoint.z, 500.0f);
    EXPECT_EQ(high.groundNormal, ePoint3(0, 0, 1));
    EXPECT_EQ(high.groundMesh, nullptr);
    EXPECT_EQ(high.groundTri, -1);
    // The floor is 2800 below the start, out of the usual reach of 2500, and is found once dirty
    // is set.
    history->dirty = true;
    EXPECT_FLOAT_EQ(history->traceGroundAndCeiling(ePoint3(0, 0, 3000), nullptr).groundPoint.z, 200.0f);

    eHistory::UpDown around = history->traceUpDown(ePoint3(0, 0, 0));
    EXPECT_FLOAT_EQ(around.lowerPoint.z, 40.0f) << "split at 70";
    // The upper side takes the hit nearest to the split, so 160 wins over 200.
    EXPECT_FLOAT_EQ(around.upperPoint.z, 160.0f);
    // The nearest floor is 4800 below, out of reach even with dirty still set. Here a miss gives
    // back the start, unlike the ground trace, which gives the end of its reach.
    eHistory::UpDown nothing = history->traceUpDown(ePoint3(0, 0, 5000));
    EXPECT_EQ(nothing.lowerKind, -1);
    EXPECT_EQ(nothing.lowerPoint, ePoint3(0, 0, 5000)) << "no hit answers the position itself";
}

// Without ground neither the position nor the motion changes and a log line names the actor. With
// ground both the local and the world placement move, and the motion is cleared.
TEST_F(HistoryPlacement, PuttingDownLandsOnTheGroundOrLeavesTheActorWhereItIs) {
    actor->motionVector = ePoint3(1, 1, -9);
    // The log is sent to stderr for this test, so that stderrOf can catch the message.
    ScopedEnvironment logged("QUILL_LOG", std::string("stderr"));
    std::string said = stderrOf([&] { history->putOnTracePoint(); });
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(5, 5, 100)) << "no ground: unchanged";
    EXPECT_EQ(actor->motionVector, ePoint3(1, 1, -9));
    EXPECT_NE(said.find("putOnTracePoint: no ground under 'hero'"), std::string::npos) << said;

    floorAt(20.0f);
    history->putOnTracePoint();
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(5, 5, 20));
    EXPECT_EQ(actor->getWorldSRP().position, ePoint3(5, 5, 20));
    EXPECT_EQ(actor->motionVector, ePoint3(0, 0, 0));

    actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(5, 5, 100)));
    // With the flag off the floor at 20 is ignored, although it was used a moment ago.
    history->putOnTracePointEnabled = false;
    history->putOnTracePoint();
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(5, 5, 100)) << "disabled";
}

TEST_F(HistoryPlacement, SetPosWithoutANodeIsAnsweredAndChangesNothing) {
    floorAt(20.0f);
    eRef<eTransform> target(new eTransform(eString("target")));
    const eQuat turned = eQuat::fromAxisAngle(0, 0, 1, 1.0f);
    // The target stands 40 above the floor, so the final height tells the plain placing from the
    // putting down: 60 if only placed, 20 if put down as well.
    target->setWorldSRP(eSRP(1.0f, turned, ePoint3(-50, 30, 60)));
    eRef<eTransform> sender(new eTransform(eString("sender")));

    // The cast gives the null a type, so this is a message with an empty argument. It is answered
    // with 1, and no further message follows.
    EXPECT_EQ(sender->sendMsg(actor.get(), "setPos", static_cast<eRefCounter*>(nullptr)), 1);
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(5, 5, 100));
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(sender->sendMsg(actor.get(), "setPos", target.get()), 1);
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(-50, 30, 20)) << "placed, then put on the ground";
    EXPECT_TRUE(actor->getLocalSRP().rotation.equals(turned, 1e-6f));
    EXPECT_NE(std::find(log.begin(), log.end(), "hero:forceStandbyState"), log.end());

    // The gadget answers it too, and "disablePuttingOnTracePoint" turns the putting down off.
    EXPECT_EQ(sender->sendMsg(history.get(), "disablePuttingOnTracePoint"), 1);
    // The floor at 20 is still below this place, so staying at 70 shows that the putting down is
    // off.
    target->setWorldSRP(eSRP(1.0f, turned, ePoint3(0, 0, 70)));
    EXPECT_EQ(sender->sendMsg(history.get(), "setPos", target.get()), 1);
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(0, 0, 70));
}

TEST_F(HistoryPlacement, NoticeTakesTheGroundOnlyNearTheResetPlace) {
    floorAt(20.0f);
    struct Case {
        float resetZ;
        float placedZ;
    };
    // The floor lies 80 below the first reset place and is taken. It lies 580 below the second,
    // which is too far, so the actor stays at 600.
    for (const Case& c : {Case{100.0f, 20.0f}, Case{600.0f, 600.0f}}) {
        actor->setInitialSRP(eSRP(1.0f, eQuat::identity(), ePoint3(1, 2, c.resetZ)));
        history->notice();
        EXPECT_EQ(actor->getLocalSRP().position, ePoint3(1, 2, c.placedZ)) << c.resetZ;
    }
}

// Answers the player index a test sets and knows a single start point, "zub02". It keeps the last
// name asked for, so a test can see how the name was built.
class StartPoints : public eHeroWorldLink {
public:
    int playerIdxByHero(const Actor*) override { return player; }
    eNode* findStartPoint(const eString& name) override {
        asked = name.c_str();
        return name == "zub02" ? point.get() : nullptr;
    }
    int player = -1;
    std::string asked;
    eRef<eTransform> point{new eTransform(eString("zub02"))};
};

TEST_F(HistoryPlacement, AHeroGoesToItsPlayersStartPointAndAMissingOneIsFatal) {
    StartPoints link;
    // The link is a local installed by its address, so it is taken out again before the test
    // returns.
    setHeroWorldLink(&link);
    const eQuat facing = eQuat::fromAxisAngle(0, 0, 1, 2.0f);
    link.point->setWorldSRP(eSRP(1.0f, facing, ePoint3(300, -20, 7)));
    // The name is "zub" and the player index plus one in two digits: player 1 asks for "zub02",
    // and -1, for no player, asks for "zub00".
    link.player = 1;
    history->moveToStartPoint();
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(300, -20, 7));
    EXPECT_EQ(actor->getWorldSRP().position, ePoint3(300, -20, 7));
    EXPECT_TRUE(actor->getWorldSRP().rotation.equals(facing, 1e-6f));

    link.player = -1;
    std::string message = fatalMessage([&] { history->moveToStartPoint(); });
    EXPECT_EQ(link.asked, "zub00") << "no player's hero";
    // Searching backwards from position 0 matches only at the start, so more text may follow the
    // message.
    EXPECT_EQ(message.rfind("startPoint 'zub00' not found.", 0), 0u) << message;
    setHeroWorldLink(nullptr);
}

// With a point as argument the gadget keeps both the point and the sender. Without one the sender
// must be a zone, below which a point is looked for, and either failure is fatal.
TEST_F(HistoryPlacement, JumpToNaviPointKeepsThePointForTheJumpAndPassesTheMessageOn) {
    eRef<eNaviPoint> point(new eNaviPoint);
    point->setName(eString("np"));
    eRef<eTransform> sender(new eTransform(eString("trigger")));
    sender->sendMsg(actor.get(), "jumpToNaviPoint", point.get());
    EXPECT_EQ(history->naviJumpPoint, point.get());
    EXPECT_EQ(history->naviJumpSender, sender.get());
    EXPECT_NE(std::find(log.begin(), log.end(), "hero:jumpToNaviPoint"), log.end()) << "passed on";

    // The sender is a plain transform, so with no point given there is nowhere to search.
    std::string notZone = fatalMessage(
        [&] { sender->sendMsg(actor.get(), "jumpToNaviPoint", static_cast<eRefCounter*>(nullptr)); });
    EXPECT_EQ(notZone.rfind("jumpToNaviPoint: sender not a 'eBoxZone' (got 'eTransform').", 0), 0u)
        << notZone;
    // Zones are leaves, so a zone's subtree never holds a point.
    eRef<eBoxZone> empty(new eBoxZone);
    empty->setName(eString("bare"));
    std::string noPoint = fatalMessage(
        [&] { empty->sendMsg(actor.get(), "jumpToNaviPoint", static_cast<eRefCounter*>(nullptr)); });
    EXPECT_EQ(noPoint.rfind("jumpToNaviPoint: eNaviPoint not found bellow eBoxZone 'bare'.", 0), 0u)
        << noPoint;
}

TEST_F(HistoryPlacement, BeginNeedsACollisionBoxAndTheNamedWaterTop) {
    // This actor has no collision box, which begin refuses before anything else is set up for the
    // test.
    eRef<Actor> bare = makeActor("bare");
    eRef<eHistory> other(new eHistory);
    std::string noBox = fatalMessage([&] { other->begin(bare.get(), nullptr); });
    EXPECT_EQ(noBox.rfind("Need eALBox. use 'prop misc.radius = 300'", 0), 0u) << noBox;

    // The fixture has already begun the gadget, so it is ended before begin runs again with a
    // water top name.
    history->end(actor.get(), nullptr);
    history->waterPointName = eString("waterline");
    std::string noWater = fatalMessage([&] { history->begin(actor.get(), nullptr); });
    EXPECT_EQ(noWater.rfind(" no water top xform named: 'waterline'", 0), 0u) << noWater;
    history->waterPointName = eString();
    history->end(actor.get(), nullptr);
    // The transform is made a child of the actor, which is where begin finds the name.
    new eTransform(eString("waterline"), actor.get());
    history->waterPointName = eString("waterline");
    history->begin(actor.get(), nullptr);
    EXPECT_NE(history->waterTop, nullptr);
}

} // namespace

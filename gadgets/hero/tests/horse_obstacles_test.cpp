/*
 * Checks the table that turns a level's obstacle actors into the records horses jump by: sizes
 * read from names, distance zones, order along the course, combinations and bodies in the physics
 * world. Data runs one way: addObstacle makes an actor and a source, build turns the sources into
 * records, buildGeoms gives the records bodies, and updateGeoms then follows the actors'
 * visibility. updateZones recomputes the zones of records already built. The physics world is
 * acquired before geoms are added and released at the end.
 */
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/horse_obstacles.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Obstacle actors placed in the world, with the sources the table is built from.
class ObstacleTableTest : public ::testing::Test {
protected:
    // The order of these calls is the order in which build sees the obstacles. The script string
    // serves as both the actor's name and the source's script name, and the returned pointer stays
    // good because actors holds a reference.
    Actor* addObstacle(const char* script, ePoint3 at, eQuat rotation = eQuat::identity()) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString(script));
        actor->setWorldSRP(eSRP(1.0f, rotation, at));
        actor->setVisible(true);
        actors.push_back(actor);
        sources.push_back({actor.get(), actor->getFullName(), eString(script)});
        return actor.get();
    }

    QuietFatalReports quiet;
    // Members are destroyed in reverse order, so the table goes before the actors its records
    // point to.
    std::vector<eRef<Actor>> actors;
    std::vector<eObstacleSource> sources;
    // build and updateZones take these settings by reference and may correct them in place, so a
    // test can find them changed after a call.
    eHorseZoneSettings zones;
    eHorseObstacleTable table;
};

TEST(ObstacleName, TheWholeNameMustCarryThreeNumbers) {
    // The gpobjects prefix is required, in either case of letters. Three numbers must follow, and
    // after the third comes the end, an underscore or a path: 30_oxer passes, 30x does not. A
    // minus sign, a missing number or one as large as 2000000 makes the name invalid.
    struct Case {
        const char* name;
        eObstacleNameKind kind;
        eObstacleSize size;
    } cases[] = {
        {"gpobjects\\obstacle_120_200_30", eObstacleNameKind::SIZED, {120, 200, 30}},
        {"gpobjects\\obstacle_100_200_30_oxer\\_scripts\\przeszkoda.def",
         eObstacleNameKind::SIZED,
         {100, 200, 30}},
        {"gpObjects\\Obstacle_140_350_25\\_scripts\\Przeszkoda.def",
         eObstacleNameKind::SIZED,
         {140, 350, 25}},
        {"gpobjects\\obstacle_invisible\\_scripts\\przeszkoda.def", eObstacleNameKind::INVISIBLE, {}},
        {"gpobjects\\obstacle_120_200", eObstacleNameKind::INVALID, {}},
        {"gpobjects\\obstacle_120_200_", eObstacleNameKind::INVALID, {}},
        {"gpobjects\\obstacle_120_200_30x", eObstacleNameKind::INVALID, {}},
        {"gpobjects\\obstacle_120_-200_30", eObstacleNameKind::INVALID, {}},
        {"gpobjects\\obstacle_120_2000000_30", eObstacleNameKind::INVALID, {}},
        {"gpobjects\\obstacle_oxer", eObstacleNameKind::INVALID, {}},
        {"gpobjects\\obstacle", eObstacleNameKind::INVALID, {}},
        {"obstacle_120_200_30", eObstacleNameKind::INVALID, {}},
    };
    for (const Case& c : cases) {
        // For names that are not SIZED the kind alone is checked; what size then holds is left
        // open.
        eObstacleSize size;
        EXPECT_EQ(parseObstacleName(c.name, size), c.kind) << c.name;
        if (c.kind == eObstacleNameKind::SIZED) {
            EXPECT_EQ(size.height, c.size.height) << c.name;
            EXPECT_EQ(size.width, c.size.width) << c.name;
            EXPECT_EQ(size.depth, c.size.depth) << c.name;
        }
    }
}

TEST(ObstacleName, InvisibleHeightsFallIntoClasses) {
    // A limit belongs to the class above it: 135 gives 140 and 134 gives 130, 125 gives 130 and
    // 124.9 gives 120, 110 gives 120 and 109 gives 100.
    const std::pair<float, int> cases[] = {{134, 130}, {135, 140}, {125, 130}, {124.9f, 120},
                                           {110, 120}, {109, 100}, {100, 100}};
    for (auto [height, heightClass] : cases)
        EXPECT_EQ(heightClassOfGizmo(height), heightClass) << height;
}

TEST_F(ObstacleTableTest, ZonesFollowTheHeightClassAndTheHorseSettings) {
    addObstacle("gpobjects\\obstacle_120_200_30", {0, 0, 0});
    table.build(sources, nullptr, zones, false, "course01");
    ASSERT_EQ(table.count(), 1);
    const eHorseObstacle& o = table[0];
    // The name gives height 120, width 200 and depth 30; the width is stored halved.
    EXPECT_EQ(o.halfWidth, 100.0f);
    EXPECT_EQ(o.depth, 30.0f);
    EXPECT_EQ(o.heightClass, 120);
    EXPECT_NEAR(o.zoneStart, 238.5f, 1e-3f);
    EXPECT_NEAR(o.zoneEnd, 603.0f, 1e-3f);
    // The zone from 238.5 to 603 is 364.5 long with its middle at 420.75. The success part covers
    // half of it, 91.125 to either side: 329.625 to 511.875.
    EXPECT_NEAR(o.successStart, 329.625f, 1e-3f);
    EXPECT_NEAR(o.successEnd, 511.875f, 1e-3f);

    // The update applies the fit; off a flat course the success part spans the whole zone.
    zones.fitJump = 0.5f;
    // The fit scales the success part about the same middle: half of 91.125 is 45.5625, which
    // gives 375.1875 to 466.3125.
    table.updateZones(zones, false);
    EXPECT_NEAR(table[0].successStart, 375.1875f, 1e-3f);
    EXPECT_NEAR(table[0].successEnd, 466.3125f, 1e-3f);
    zones.fitJump = 1.0f;
    zones.checkifIsPlane = false;
    table.updateZones(zones, false);
    // The whole-zone share is written back into the caller's settings, not merely used for the
    // records.
    EXPECT_EQ(zones.succesPercentZone, 1.0f);
    EXPECT_NEAR(table[0].successStart, 238.5f, 1e-3f);
    EXPECT_NEAR(table[0].successEnd, 603.0f, 1e-3f);

    // A horse that follows "$hero" takes every obstacle as 120 high for its own zones, but the
    // record keeps the level's class for the hero and the script accessors.
    eHorseZoneSettings other;
    eHorseObstacleTable::setZoneBases(other, true);
    // The record now says 140, yet the start comes out at 238.5 as for class 120 above. With both
    // flags true the zone ends at 1503, 900 beyond the 603 of the first build.
    table[0].heightClass = 140;
    // An int will do as the owner, because zonesOwner hands the pointer back and the address is
    // what is compared.
    int follower = 0;
    table.updateZones(other, true, &follower);
    EXPECT_EQ(table[0].heightClass, 140);
    EXPECT_EQ(table.zonesOwner(), &follower);
    EXPECT_NEAR(table[0].zoneStart, 238.5f, 1e-3f);
    EXPECT_NEAR(table[0].zoneEnd, 1503.0f, 1e-3f);
}

TEST_F(ObstacleTableTest, FreeJumpingStretchesTheZoneAndOutOfRangeSettingsAreClamped) {
    addObstacle("gpobjects\\obstacle_100_200_30", {0, 0, 0});
    // A share above the whole zone is cut to 1.0 in the settings themselves. The success part then
    // begins where the zone does, at 265.
    zones.succesPercentZone = 3.0f;
    table.build(sources, nullptr, zones, true, "course01");
    EXPECT_EQ(zones.succesPercentZone, 1.0f);
    EXPECT_NEAR(table[0].zoneEnd, 1670.0f, 1e-3f);
    EXPECT_NEAR(table[0].successStart, 265.0f, 1e-3f);
}

TEST_F(ObstacleTableTest, OrderedAlongTheCourseWithCombinationsInLine) {
    // Obstacles face +y; the course runs along -y through them. Listed out of course order.
    addObstacle("gpobjects\\obstacle_120_200_30_c", {0, -2000, 0});
    addObstacle("gpobjects\\obstacle_120_200_30_a", {0, 0, 0});
    addObstacle("gpobjects\\obstacle_120_200_30_b", {0, -1000, 0});
    addObstacle("gpobjects\\obstacle_120_200_30_d", {0, -6000, 0});
    eRef<eSpline3D> spline(new eSpline3D);
    // The course starts at y 1000 and ends at -7000, so it passes a, b, c and d in that order.
    spline->addKnot({0, 1000, 0}, {0, 1000, 0}, {0, -1000, 0}, eString());
    spline->addKnot({0, -7000, 0}, {0, -5000, 0}, {0, -7000, 0}, eString());
    spline->computeLength();
    eSplineList course;
    course.push(spline);
    table.build(sources, &course, zones, false, "course01");

    const char* order[] = {"_a", "_b", "_c", "_d"};
    // Positions count from 1 within a combination, and 0 means none. b and c lie 1000 and 2000
    // from a and join it; d is 4000 beyond c and stands alone.
    const int positions[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        std::string name = table[i].actor->getName().c_str();
        EXPECT_EQ(name.substr(name.size() - 2), order[i]) << i;
        EXPECT_EQ(table[i].combinationPosition, positions[i]) << i;
        EXPECT_EQ(table[i].inCombination, positions[i] != 0) << i;
        if (i > 0) {
            EXPECT_GT(table[i].courseParam, table[i - 1].courseParam);
        }
    }
}

TEST_F(ObstacleTableTest, ATripleNeedsItsThirdObstacleTwiceAsFar) {
    addObstacle("gpobjects\\obstacle_120_200_30", {0, 0, 0});
    addObstacle("gpobjects\\obstacle_120_200_30", {0, -1000, 0});
    // This one is 1050 from the first, far short of twice the 1000 between the first two, so it
    // stays single although the second is just 50 away.
    addObstacle("gpobjects\\obstacle_120_200_30", {0, -1050, 0});
    table.build(sources, nullptr, zones, false, "course01");
    EXPECT_EQ(table[0].combinationPosition, 1);
    EXPECT_EQ(table[1].combinationPosition, 2);
    EXPECT_EQ(table[2].combinationPosition, 0);
    EXPECT_FALSE(table[2].inCombination);

    // Turned away from each other, a pair at 1000 is two single obstacles.
    table.clear();
    // The sources have to go as well, or the next build would take in the three old entries again.
    sources.clear();
    addObstacle("gpobjects\\obstacle_120_200_30", {0, 0, 0});
    // One radian is about 57 degrees about the vertical. The distance still fits a pair, so the
    // angle alone breaks it.
    addObstacle("gpobjects\\obstacle_120_200_30", {0, -1000, 0},
                eQuat::fromAxisAngle(ePoint3(0, 0, 1), 1.0f));
    table.build(sources, nullptr, zones, false, "course01");
    EXPECT_EQ(table[0].combinationPosition, 0);
    EXPECT_EQ(table[1].combinationPosition, 0);
}

TEST_F(ObstacleTableTest, BadCoursesAreReportedNamingWhatIsWrong) {
    // fatalMessage runs the build and returns the report's text, so the test goes on after a
    // refusal.
    std::string misnamed = fatalMessage([&] {
        addObstacle("gpobjects\\obstacle_oxer", {0, 0, 0});
        table.build(sources, nullptr, zones, false, "course01");
    });
    EXPECT_NE(misnamed.find("'gpobjects\\obstacle_oxer' nie zawiera"), std::string::npos) << misnamed;
    EXPECT_NE(misnamed.find("gpobjects\\obstacle_(h)_(w)_(r)"), std::string::npos) << misnamed;

    // 257 is one over the limit. These sources have no actor, so build has to cope with null ones.
    // The same table then takes the 256 left by the resize, so a refusal does not spoil it.
    std::vector<eObstacleSource> many(
        257, eObstacleSource{nullptr, eString("x"), eString("gpobjects\\obstacle_100_200_30")});
    std::string tooMany = fatalMessage([&] { table.build(many, nullptr, zones, false, "course01"); });
    EXPECT_NE(tooMany.find("course01"), std::string::npos) << tooMany;
    EXPECT_NE(tooMany.find("257"), std::string::npos) << tooMany;
    many.resize(256);
    table.build(many, nullptr, zones, false, "course01");
    EXPECT_EQ(table.count(), 256);
}

TEST_F(ObstacleTableTest, AccessorsOutsideTheTableAnswerNothing) {
    EXPECT_EQ(table.checkIfIsMulti(0), 0) << "an empty table";
    Actor* first = addObstacle("gpobjects\\obstacle_120_200_30", {0, 0, 0});
    Actor* second = addObstacle("gpobjects\\obstacle_130_200_30", {0, -1000, 0});
    table.build(sources, nullptr, zones, false, "course01");

    EXPECT_EQ(table.getHeightObstacle(1), 130);
    // Two obstacles 1000 apart form a combination, and the answer is the position in it, 2 for the
    // second.
    EXPECT_EQ(table.checkIfIsMulti(1), 2);
    EXPECT_EQ(table.checkIfIsMulti(2), 2) << "all done: the last obstacle's";
    EXPECT_EQ(table.getActiveObstacle(0), first);
    // Here -1 falls back on the first obstacle, whereas the height and transform accessors below
    // answer 0 and null for it.
    EXPECT_EQ(table.getCurrentObstacle(-1), first);
    EXPECT_EQ(table.getCurrentObstacle(1), second);
    EXPECT_EQ(table.getIthObstacleTransform(1), second);
    for (int outside : {-1, 2, 1000}) {
        EXPECT_EQ(table.getHeightObstacle(outside), 0) << outside;
        EXPECT_EQ(table.getIthObstacleTransform(outside), nullptr) << outside;
    }
    // 2 is one past the last index, the state with every obstacle done. These two give null there,
    // while checkIfIsMulti(2) still answers for the last obstacle.
    EXPECT_EQ(table.getActiveObstacle(2), nullptr);
    EXPECT_EQ(table.getCurrentObstacle(2), nullptr);
}

TEST_F(ObstacleTableTest, PostsAndBarStandInTheWorldWhileTheObstacleShows) {
    const float PI = 3.1415927f;
    const eQuat quarter = eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2);
    Actor* shown = addObstacle("gpobjects\\obstacle_120_200_30", {100, 50, 0}, quarter);
    addObstacle("gpobjects\\obstacle_invisible\\_scripts\\przeszkoda.def", {0, -3000, 0});
    table.build(sources, nullptr, zones, false, "course01");

    eOdeWorld& world = theOdeWorld();
    world.acquire();
    // Counting starts from what the world already holds, so the new geoms sit at this index and
    // the three after it.
    int before = world.geomCount();
    table.buildGeoms(world);
    ASSERT_EQ(world.geomCount(), before + 4) << "two posts and a bar, then the invisible one's bar";
    EXPECT_EQ(world.geomEntry(before).name, "geomSlupL");
    EXPECT_EQ(world.geomEntry(before + 1).name, "geomSlupR");
    EXPECT_EQ(world.geomEntry(before + 2).name, "_obst[0]");
    EXPECT_EQ(world.geomEntry(before + 3).name, "_obst[1]");
    // Half the width plus the post's radius out along the obstacle's own x axis, turned with it.
    ePoint3 left = getOdeGeomPosition(table[0].postLeft);
    // Half the width, 100, plus the post's radius, 30, is 130. The quarter turn carries (130, 0,
    // 0) to (0, 130, 0), so the left post stands at (100, 180, 0).
    ePoint3 expected = ePoint3(100, 50, 0) + quarter.rotate(ePoint3(130, 0, 0));
    EXPECT_NEAR(left.x, expected.x, 1e-3f);
    EXPECT_NEAR(left.y, expected.y, 1e-3f);
    EXPECT_NEAR(std::fabs(left.y - 50.0f), 130.0f, 1e-3f) << "the obstacle's x axis is the world's y";
    EXPECT_EQ(table[1].postLeft, nullptr);
    EXPECT_EQ(table.findByBar(table[1].barGeom), 1);
    EXPECT_EQ(table.findByPost(table[0].postRight), 0);
    // The lookups keep the kinds apart: a bar is not found among the posts and gives -1, not its
    // obstacle's index.
    EXPECT_EQ(table.findByPost(table[0].barGeom), -1);
    dxGeom* bar = table[0].barGeom;
    // Building again must keep the geoms already there. The count alone would not show a swap, so
    // the bar's pointer is compared too.
    table.buildGeoms(world);
    EXPECT_EQ(world.geomCount(), before + 4) << "a second horse's bodies add no second set";
    EXPECT_EQ(table[0].barGeom, bar);

    table.updateGeoms();
    EXPECT_EQ(odeGeomGetFlags(table[0].barGeom), ODE_SWAMP_SLOW);
    EXPECT_EQ(odeGeomGetFlags(table[0].postLeft), ODE_SWAMP_SLOW);
    EXPECT_EQ(odeGeomGetFlags(table[1].barGeom), ODE_NO_RESPONSE) << "an invisible obstacle only senses";
    // The updateGeoms that follows brings the geoms in line with the actor: they are disabled, and
    // the bar's flags also change to no response. Showing the actor again enables them.
    shown->setVisible(false);
    table.updateGeoms();
    EXPECT_FALSE(isOdeGeomEnabled(table[0].barGeom));
    EXPECT_FALSE(isOdeGeomEnabled(table[0].postRight));
    EXPECT_EQ(odeGeomGetFlags(table[0].barGeom), ODE_NO_RESPONSE);
    shown->setVisible(true);
    table.updateGeoms();
    EXPECT_TRUE(isOdeGeomEnabled(table[0].barGeom));
    EXPECT_TRUE(isOdeGeomEnabled(table[0].postLeft));
    world.release();
}

} // namespace

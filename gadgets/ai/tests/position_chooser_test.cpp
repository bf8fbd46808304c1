#include "engine/world/al_box.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/math/geometry.h"
#include "lang/random.h"

#include <cmath>

namespace {

// The hero at the origin looks along +x (no observer): the view is the 50-degree cone from 470
// behind it. Mesh a holds every point with x below the split, mesh b the rest.
class PositionChooserTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        theGroupManager.setPositionChooser(nullptr);
        navigation.split = 1500.0f;
        savedLeader = theLeaderLocation;
        theLeaderLocation.mesh = navigation.a.get();
    }
    void TearDown() override {
        theLeaderLocation = savedLeader;
        theGroupManager.setSideOfEnemy(nullptr);
        GroupFixture::TearDown();
    }

    static bool inView(const ePoint3& k) {
        ePoint3 to(k.x + 470.0f, k.y, 0.0f);
        return to.x / to.length() >= std::cos(50.0f * 3.14159265f / 180.0f) - 1e-5f;
    }
    // The point lies within radius of segment a-k with its foot strictly inside.
    static bool nearPath(const ePoint3& p, const ePoint3& a, const ePoint3& k, float radius) {
        ePoint3 v = k - a;
        float t = (p - a).dot(v) / v.dot(v);
        return t > 0.0f && t < 1.0f && (p - (a + v * t)).length() < radius;
    }
    static float distance(const ePoint3& a, const ePoint3& b) { return (a - b).length(); }

    eLeaderLocation savedLeader;
};

// Every accepted place passes every test asked for; the enemy's own radii replace the defaults
// only with "findGoodShotPos".
TEST_F(PositionChooserTest, PlacesAroundTheHeroPassEveryTestAskedFor) {
    EnemyActor* e = addEnemy(ePoint3(400, 300, 0));
    EnemyActor* other = addEnemy(ePoint3(700, -200, 0));
    step();
    // Inside the outer radius: places beyond x 700 are on the mesh but without room.
    navigation.split = 900.0f;
    const unsigned options = eGroupManager::AROUND_HERO | eGroupManager::CROWD_SCORE |
                             eGroupManager::CLEARANCE | eGroupManager::RING_LIMIT;
    struct Case {
        bool goodShot;
        float inner, outer;
    } cases[] = {{false, 220.0f, 1020.0f}, {true, 600.0f, 700.0f}};
    e->info()->closeZone = 600.0f;
    e->info()->surroundZone = 700.0f;
    for (const Case& c : cases) {
        e->info()->findGoodShotPos = c.goodShot;
        int found = 0;
        float farthest = 0.0f;
        for (int i = 0; i < 200; ++i) {
            ePoint3 k;
            if (!theGroupManager.findNewPos(e, k, options))
                continue;
            ++found;
            const ePoint3 a = e->getWorldSRP().position;
            float dH = k.length();
            farthest = std::max(farthest, dH);
            EXPECT_GT(dH, c.inner);
            EXPECT_LT(dH, c.outer);
            EXPECT_TRUE(inView(k)) << k.x << ", " << k.y;
            EXPECT_LT(k.x + 200.0f, navigation.split) << "a clearance point off the mesh";
            EXPECT_FALSE(nearPath(ePoint3(0, 0, 0), a, k, 320.0f)) << "the hero on the path";
            const ePoint3 o = other->getWorldSRP().position;
            EXPECT_GE(distance(o, k), 320.0f) << "another enemy at the place";
            EXPECT_FALSE(nearPath(o, a, k, 320.0f)) << "another enemy on the path";
        }
        EXPECT_GT(found, 100) << "goodShot " << c.goodShot;
        if (!c.goodShot) {
            EXPECT_GT(farthest, 700.0f) << "the enemy's radii were used without findGoodShotPos";
        }
    }
}

// Nothing passes: 50 attempts draw twice each (angle and radius, or angle and step), then the
// answer is false and the place is left alone.
TEST_F(PositionChooserTest, FiftyRefusedAttemptsLeaveThePlaceUnchanged) {
    EnemyActor* e = addEnemy(ePoint3(400, 300, 0));
    navigation.offMesh = true;
    for (unsigned options : {unsigned(eGroupManager::AROUND_HERO), unsigned(eGroupManager::AROUND_SELF)}) {
        std::uint32_t expected = randomSeed;
        {
            const std::uint32_t start = randomSeed;
            for (int i = 0; i < 100; ++i)
                randFloat();
            expected = randomSeed;
            randomSeed = start;
        }
        ePoint3 k(1, 2, 3);
        EXPECT_FALSE(theGroupManager.findNewPos(e, k, options));
        EXPECT_EQ(k.x, 1.0f);
        EXPECT_EQ(k.z, 3.0f);
        EXPECT_EQ(randomSeed, expected) << "options " << options;
    }
}

// A step away from the enemy stays within its length limits, also for an enemy standing on the
// hero, where the direction to the hero is a zero vector.
TEST_F(PositionChooserTest, StepsAwayFromTheEnemyKeepTheirLength) {
    for (const ePoint3& at : {ePoint3(-100, 500, 0), ePoint3(0, 0, 0)}) {
        EnemyActor* e = addEnemy(at);
        int found = 0;
        for (int i = 0; i < 100; ++i) {
            ePoint3 k;
            if (!theGroupManager.findNewPos(e, k, eGroupManager::AROUND_SELF | eGroupManager::AWAY_FROM_HERO))
                continue;
            ++found;
            ASSERT_TRUE(std::isfinite(k.x) && std::isfinite(k.y));
            float step = distance(k, at);
            EXPECT_GT(step, 320.0f);
            EXPECT_LT(step, 620.0f);
        }
        EXPECT_GT(found, 10) << at.x << ", " << at.y;
    }
}

// Places straight ahead of or behind the enemy are refused with "sides only"; an enemy whose
// flock gadget is missing (side 0) takes places in any direction.
TEST_F(PositionChooserTest, SidesOnlyRefusesPlacesAheadAndBehind) {
    EnemyActor* e = addEnemy(ePoint3(400, 300, 0));
    const unsigned options = eGroupManager::AROUND_HERO | eGroupManager::SIDES_ONLY;
    static int side = 0;
    theGroupManager.setSideOfEnemy([](Actor*, const ePoint3&) { return side; });
    struct Case {
        int side;
        bool found;
    } cases[] = {{4, false}, {8, false}, {1, true}, {2, true}, {0, true}};
    for (const Case& c : cases) {
        side = c.side;
        ePoint3 k;
        EXPECT_EQ(theGroupManager.findNewPos(e, k, options), c.found) << "side " << c.side;
    }
    side = 4;
    ePoint3 k;
    EXPECT_TRUE(theGroupManager.findNewPos(e, k, eGroupManager::AROUND_HERO)) << "not asked for";
}

class OwnerBoxTest : public PositionChooserTest {
protected:
    // An owner 400 x 400 x 100 at (1000, 0, 0), turned by the given angle about z.
    EnemyActor* ownedEnemy(float degrees = 0.0f) {
        owner = addPlain("owner", ePoint3(1000, 0, 0));
        float half = degrees * 3.14159265f / 360.0f;
        owner->setSRP(eSRP(1.0f, eQuat(0.0f, 0.0f, std::sin(half), std::cos(half)), ePoint3(1000, 0, 0)));
        owner->updateWorldSRP();
        const float bounds[6] = {-200, -200, -50, 200, 200, 50};
        new eALBox(owner.get(), bounds);
        EnemyActor* e = addEnemy(ePoint3(1000, 0, 0));
        e->setOwner(owner.get(), 0);
        return e;
    }
    eRef<Actor> owner;
};

TEST_F(OwnerBoxTest, PointsArePulledIntoTheOwnersBoxInItsOwnFrame) {
    EnemyActor* e = ownedEnemy();
    struct Case {
        ePoint3 point;
        float margin;
        bool moved;
        ePoint3 expected;
    } cases[] = {
        {{1100, 50, 0}, 0.0f, false, {1100, 50, 0}},
        {{1200, -200, 50}, 0.0f, false, {1200, -200, 50}}, // on the edges counts as inside
        {{1500, 0, 40}, 0.0f, true, {1200, 0, 40}},
        {{1500, -900, 300}, 0.0f, true, {1200, -200, 300}}, // z is never clamped
        {{1100, 50, 0}, 200.0f, true, {1000, 0, 0}},
        {{1000, 0, 0}, 300.0f, false, {1000, 0, 0}}, // a margin past the centre pulls onto it
        {{1050, 0, 0}, 300.0f, true, {1000, 0, 0}},
    };
    for (const Case& c : cases) {
        ePoint3 p = c.point;
        EXPECT_EQ(theGroupManager.clampIntoOwnerBox(e, p, c.margin), c.moved)
            << c.point.x << ", " << c.point.y;
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-3f);
    }
    EnemyActor* free = addEnemy(ePoint3(0, 0, 0));
    ePoint3 p(5000, 0, 0);
    EXPECT_FALSE(theGroupManager.clampIntoOwnerBox(free, p, 0.0f));
    EXPECT_EQ(p.x, 5000.0f);
}

TEST_F(OwnerBoxTest, ATurnedBoxClampsAlongItsOwnAxes) {
    EnemyActor* e = ownedEnemy(45.0f);
    ePoint3 p(1500, 0, 0);
    EXPECT_TRUE(theGroupManager.clampIntoOwnerBox(e, p, 0.0f));
    // (500, 0) in the box's frame is (353.6, -353.6), clamped to (200, -200): back at (1282.8, 0).
    EXPECT_NEAR(p.x, 1000.0f + 200.0f * std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(p.y, 0.0f, 1e-2f);
}

// The hero outside the owner's box: places are pulled 200 inside its x and y edges, and no ring
// test is made, so they may lie nearer than the inner radius would allow.
TEST_F(OwnerBoxTest, WithTheHeroOutsideTheBoxPlacesStayWellInside) {
    EnemyActor* e = ownedEnemy();
    services.heroes = {hero.get()};
    int found = 0;
    for (int i = 0; i < 50; ++i) {
        ePoint3 k;
        if (!theGroupManager.findNewPos(e, k, eGroupManager::AROUND_HERO | eGroupManager::RING_LIMIT))
            continue;
        ++found;
        EXPECT_NEAR(k.x, 1000.0f, 1e-3f);
        EXPECT_NEAR(k.y, 0.0f, 1e-3f);
    }
    EXPECT_GT(found, 0);
}

} // namespace

/*
 * Checks how eBoids moves a swarm: the clamp to its box, the neighbour search, the flight from the
 * hero and the floor kept by run2D, and also which model names its member script accepts.
 * addMembers attaches the children before it calls begin, so begin finds them there, and
 * properties are set ahead of it. Tests then write and read places in the swarm's local space and
 * step the swarm with update.
 */
#include "engine/anim/animate.h"
#include "gadgets/ai/boids.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/random.h"

#include <cmath>

namespace {

// A swarm over members the test places itself (no prototype to clone).
class BoidsTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        place(hero.get(), ePoint3(5000, 5000, 0));
        boids->numBoids = 0;
        boids->wrap = false;
        boids->minX = boids->minY = boids->minZ = -500.0f;
        boids->maxX = boids->maxY = boids->maxZ = 500.0f;
        animation.setFrameStep(1.0f);
    }
    void addMembers(int count) {
        swarm = addPlain("swarm", ePoint3(0, 0, 0));
        for (int i = 0; i < count; ++i) {
            eRef<Actor> fish(new Actor);
            swarm->attachChild(fish.get(), -1);
        }
        randomSeed = 5;
        boids->begin(swarm.get(), nullptr);
    }
    void putAt(int i, const ePoint3& at) {
        Actor* node = boids->members[std::size_t(i)].node.get();
        eSRP srp = node->getLocalSRP();
        srp.position = at;
        node->setSRP(srp);
    }
    ePoint3 at(int i) { return boids->members[std::size_t(i)].node->getLocalSRP().position; }

    eRef<Actor> swarm;
    eRef<eBoids> boids{new eBoids};
    eAnimate animation;
};

TEST_F(BoidsTest, OneMemberOrNoHeroMovesNothing) {
    addMembers(1);
    ePoint3 before = at(0);
    boids->update(&animation);
    EXPECT_EQ(at(0).x, before.x);
    // A fresh swarm lacks the settings made in SetUp, so numBoids is put to 0 again before begin.
    boids = new eBoids;
    boids->numBoids = 0;
    addMembers(3);
    link.hero = nullptr;
    before = at(1);
    boids->update(&animation);
    EXPECT_EQ(at(1).y, before.y);
}

TEST_F(BoidsTest, AZeroBoxKeepsTheMembersAtTheOwnerClampedInside) {
    // With both limits at 0 the lower clamp gives 1 and the upper one then -1, so the order of the
    // two decides the result.
    boids->minX = boids->minY = boids->minZ = boids->maxX = boids->maxY = boids->maxZ = 0.0f;
    addMembers(3);
    for (int frame = 0; frame < 5; ++frame)
        boids->update(&animation);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).x, -1.0f) << "clamped to minimum + 1, then maximum - 1";
        EXPECT_EQ(at(i).z, -1.0f);
    }
}

TEST_F(BoidsTest, NeighboursAreStrictlyInsideAndTheFirstEight) {
    addMembers(11);
    for (int i = 0; i < 11; ++i)
        putAt(i, ePoint3(float(i), 0, 0));
    putAt(1, ePoint3(512, 0, 0));
    // Members 2 to 10 are in range, nine in all; the list stops at eight, so it ends with 9 and
    // leaves 10 out.
    EXPECT_EQ(boids->findNeighbours(0), 8);
    EXPECT_EQ(boids->neighbours[0], 2) << "512 away is not a neighbour";
    EXPECT_EQ(boids->neighbours[7], 9);
}

TEST_F(BoidsTest, FleeingGainsSpeedByDistanceAndRun2DKeepsTheFloor) {
    boids->run2D = true;
    addMembers(2);
    putAt(0, ePoint3(0, 0, -500));
    putAt(1, ePoint3(300, 300, -500));
    struct Case {
        float distance;
        float gain;
    };
    // The expected speeds are 1 + 1 = 2, which is also the cap, and 1 + 0.5 = 1.5. Place, speed
    // and heading are set anew for each case since an update changes them.
    for (const Case& c : {Case{16.0f, 1.0f}, Case{64.0f, 0.5f}}) {
        place(hero.get(), ePoint3(c.distance, 0, -500));
        boids->members[0].speed = 1.0f;
        boids->members[0].heading = ePoint3(0, -1, 0);
        boids->update(&animation);
        // The wall term lowers the speed by 0.01 or not; the flight adds the gain; a turn adds little.
        EXPECT_NEAR(boids->members[0].speed, std::min(1.0f + c.gain, 2.0f), 0.05f) << c.distance;
        EXPECT_EQ(boids->members[0].heading.z, 0.0f);
        // z starts on minZ, and the clamp lifts it to -500 + 1.
        EXPECT_EQ(at(0).z, -499.0f) << "the floor, inside the clamp";
        putAt(0, ePoint3(0, 0, -500));
    }
}

TEST_F(BoidsTest, AModelNameCannotBreakOutOfTheMemberScript) {
    eString text;
    // The name is put between quotes in script text, where a quote, a line break or a backslash
    // would change what the script says.
    ASSERT_TRUE(eBoids::memberScript(eString("fish\\small"), text) == false);
    for (const char* bad : {"a\"b", "a\nb", "a\rb", "x\\y"})
        EXPECT_FALSE(eBoids::memberScript(eString(bad), text)) << bad;
    ASSERT_TRUE(eBoids::memberScript(eString("models/fish"), text));
    EXPECT_STREQ(text.c_str(),
                 "?simulated actor rybeczka { prop misc.mesh = \"models/fish\" prop misc.xref = true }");
}

} // namespace

/*
 * Runs the shared physics world through its life: it appears with the first registered step
 * client, steps in sub-steps that call every client before and after, and goes with the last
 * client. Other tests cover the scratch memory used during a step, the tags packed into a geom's
 * data word, and the contact rules for rays, bodies and level meshes. Since world, scratch and
 * digest are global, each test must unregister its clients, and bodies must be destroyed before
 * that happens.
 */
#include "engine/world/ode_world.h"
#include "engine/world/physics_world.h"
#include "lang/digest_file.h"
#include "platform/memory.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Logs the length handed over in each sub-step, so the number of entries is the number of
// sub-steps and both logs must match.
class Recorder : public ePhysicsStepClient {
public:
    void beforeStep(float frames, eOdeWorldBase* world) override {
        before.push_back(frames);
        worlds.push_back(world);
    }
    void afterStep(float frames, eOdeWorldBase*) override { after.push_back(frames); }
    void worldHook(eOdeWorldBase*) override { ++hooks; }
    bool needsStaticTriMeshes() override { return false; }

    std::vector<float> before;
    std::vector<float> after;
    std::vector<eOdeWorldBase*> worlds;
    int hooks = 0;
};

// Scratch memory the library asks for during a step: a client that takes it in its own hook.
class ScratchEater : public Recorder {
public:
    void beforeStep(float frames, eOdeWorldBase* world) override {
        Recorder::beforeStep(frames, world);
        // The block is given back at once. What stays is the high-water mark, and that is what the
        // step reports on.
        void* block = OdeMem(need);
        odeMemRelease(block);
    }
    std::size_t need = 0;
};

// The world is shared by all tests in the program, so a client left registered would keep it alive
// with its geoms into the next one; the check names the test that did it. The high-water mark is
// cleared because a peak from an earlier test would hide a later rise.
class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override { odeMemResetHighWater(); }
    void TearDown() override { ASSERT_EQ(theOdeWorld().userCount(), 0) << "a test left a user behind"; }
};

TEST_F(PhysicsWorldTest, SubStepsKeepEachStepAtASixtiethFromSixtyToFifteenAndSwitchAtTheExactRates) {
    struct Case {
        float dt;
        int subSteps;
    };
    // The count changes between rates of 48 and 47 per second, 23 and 22.9, and 17.5 and 17.4; the
    // pairs on both sides pin those limits. The last case, 11.5 per second, shows that four still
    // holds below fifteen.
    const Case cases[] = {
        {1.0f / 60.0f, 1}, {1.0f / 30.0f, 2}, {1.0f / 20.0f, 3}, {1.0f / 15.0f, 4},
        {1.0f / 48.0f, 1}, {1.0f / 47.0f, 2}, {1.0f / 23.0f, 2}, {1.0f / 22.9f, 3},
        {1.0f / 17.5f, 3}, {1.0f / 17.4f, 4}, {1.0f / 11.5f, 4},
    };
    Recorder client;
    registerPhysicsStepClient(&client);
    for (const Case& c : cases) {
        client.before.clear();
        client.after.clear();
        invokeOdeWorldStep(c.dt);
        ASSERT_EQ(int(client.before.size()), c.subSteps) << "dt " << c.dt;
        ASSERT_EQ(client.after, client.before);
        // Lengths are in thirtieths of a second: a dt of 1/30 is one frame and arrives as two
        // halves, and 1/15 is two frames in four halves.
        for (float frames : client.before)
            EXPECT_FLOAT_EQ(frames, c.dt * 30.0f / float(c.subSteps)) << "dt " << c.dt;
    }
    unregisterPhysicsStepClient(&client);
}

TEST_F(PhysicsWorldTest, TheWorldLivesWhileItHasUsersAndComesBackEmpty) {
    eOdeWorld& world = theOdeWorld();
    ASSERT_EQ(world.world(), nullptr);
    // Taken as a baseline, so the checks count just the world made here.
    int live = eOdeWorldBase::liveWorldCount();
    Recorder a, b;
    registerPhysicsStepClient(&a);
    ASSERT_NE(world.world(), nullptr);
    ASSERT_NE(world.auxSpace(), nullptr);
    EXPECT_EQ(eOdeWorldBase::liveWorldCount(), live + 1);
    registerPhysicsStepClient(&b);
    // Nobody removes this geom: it has to disappear together with the world when the last user
    // leaves, and must not come back with the next one.
    world.registerGeom(nullptr, dCreateSphere(world.space(), 1.0), "sphere");
    EXPECT_EQ(world.geomCount(), 1);
    world.callWorldHooks();
    EXPECT_EQ(a.hooks + b.hooks, 2);

    unregisterPhysicsStepClient(&a);
    unregisterPhysicsStepClient(&a); // not registered any more: nothing
    ASSERT_NE(world.world(), nullptr);
    // The rate of 60 gives one sub-step, and only the client that is still registered hears of it.
    invokeOdeWorldStep(1.0f / 60.0f);
    EXPECT_TRUE(a.before.empty());
    EXPECT_EQ(b.before.size(), 1u);
    unregisterPhysicsStepClient(&b);
    EXPECT_EQ(world.world(), nullptr);
    EXPECT_EQ(world.space(), nullptr);
    EXPECT_EQ(world.geomCount(), 0);
    EXPECT_EQ(eOdeWorldBase::liveWorldCount(), live);

    registerPhysicsStepClient(&a);
    EXPECT_NE(world.world(), nullptr);
    EXPECT_EQ(world.geomCount(), 0);
    unregisterPhysicsStepClient(&a);
}

TEST_F(PhysicsWorldTest, AStepWithoutUsersDoesNothingAndTakesNoScratch) {
    invokeOdeWorldStep(1.0f / 30.0f);
    EXPECT_EQ(odeMemHighWater(), 0u);
    EXPECT_EQ(theOdeWorld().world(), nullptr);
}

TEST_F(PhysicsWorldTest, ARiseOfTheScratchHighWaterIsReportedOnce) {
    ScratchEater client;
    // 600 KB of the 1048576 byte buffer is 614400 / 1048576, the 58.6 percent in the message. The
    // second step reaches the same peak, which is no rise, so it stays silent.
    client.need = 600 * 1024;
    registerPhysicsStepClient(&client);
    std::string first = stdoutOf([] { invokeOdeWorldStep(1.0f / 60.0f); });
    std::string second = stdoutOf([] { invokeOdeWorldStep(1.0f / 60.0f); });
    unregisterPhysicsStepClient(&client);
    EXPECT_NE(first.find("WARNING: OdeMem:  600."), std::string::npos) << first;
    EXPECT_NE(first.find("(58.6%)"), std::string::npos) << first;
    EXPECT_EQ(second.find("OdeMem"), std::string::npos) << second;
}

TEST_F(PhysicsWorldTest, PassingTheScratchEndIsFatalWithTheBufferSizeAndTheRoundedRequest) {
    odeMemBegin();
    void* first = OdeMem(1000);
    // Unrounded, the two requests would fill the buffer exactly. Rounded up to sixteen they take
    // 1008 and 1047584 bytes, sixteen more than there is, so it is the rounding that makes this
    // fatal.
    std::string message = fatalMessage([] { OdeMem(ODE_MEM_BUFFER_SIZE - 1000); });
    odeMemRelease(first);
    odeMemEnd();
    EXPECT_NE(message.find("OdeMem: buffer overrun... ODE_MEM_BUFFER_SIZE=1048576, sz=1047584."),
              std::string::npos)
        << message;
}

TEST_F(PhysicsWorldTest, ScratchBlocksAreSixteenByteAlignedAndGivenBackInReverse) {
    odeMemBegin();
    auto* a = static_cast<char*>(OdeMem(1));
    auto* b = static_cast<char*>(OdeMem(17));
    auto* c = static_cast<char*>(OdeMem(16));
    // One byte takes a block of 16 and seventeen bytes take 32.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(c - b, 32);
    odeMemRelease(b);
    // Releasing b moves the top back to where b began, although c was taken later and never
    // released on its own.
    EXPECT_EQ(static_cast<char*>(OdeMem(16)), b);
    odeMemEnd();
}

TEST_F(PhysicsWorldTest, TheScratchIsTakenAgainAfterTheArenaWasFreedBetweenSteps) {
    odeMemBegin();
    void* before = OdeMem(64);
    odeMemEnd();
    // An application's end frees the arena; the next step must set it up again, not fail to lock.
    tempArea_free();
    odeMemBegin();
    void* after = OdeMem(64);
    EXPECT_TRUE(tempArea_isInArea(after));
    EXPECT_EQ(after, before);
    odeMemEnd();
}

TEST(OdeGeomTagTest, TheDataWordKeepsIdFlagsAndMeshIndexApart) {
    initOdeLibrary();
    dGeomID geom = dCreateSphere(nullptr, 1.0);
    EXPECT_EQ(odeGeomGetMeshIndex(geom), -1);
    // A second set of parts uses the same ids raised by 16, so the sum must fit the id field; here
    // it is 21.
    odeGeomSetId(geom, 16 + RAY_FORE);
    EXPECT_EQ(odeGeomGetId(geom), 21);
    EXPECT_EQ(odeGeomGetFlags(geom), ODE_SOLID) << "an untagged geom becomes solid";
    odeGeomSetFlags(geom, ODE_WATER | ODE_NO_RESPONSE);
    odeGeomSetMeshIndex(geom, 510);
    // Replacing the id must leave the other two fields alone. The solid default does not come back
    // either, since it is for geoms that carry no tag yet.
    odeGeomSetId(geom, 3);
    EXPECT_EQ(odeGeomGetId(geom), 3);
    EXPECT_EQ(odeGeomGetFlags(geom), ODE_WATER | ODE_NO_RESPONSE) << "flags set stay without the default";
    EXPECT_EQ(odeGeomGetMeshIndex(geom), 510);
    dGeomDestroy(geom);
}

TEST(OdeGeomTagTest, SurfaceKindsAndStepSurfacesMapToFlagsAndBack) {
    struct Kind {
        std::uint32_t kind;
        std::uint32_t flags;
    };
    // The first two kinds map to the same flags, which the ghost surface test below reads back as
    // ODE_WATER with ODE_NO_RESPONSE.
    const Kind kinds[] = {
        {0x1000000A, 0x280000}, {0x20000010, 0x280000}, {0x20000006, 0x100000}, {0x20000007, 0x100000},
        {0x30000009, 0x180000}, {0x4000000C, 0x400000}, {0x00000000, 0x40000},  {0x2000000D, 0x40000},
    };
    for (const Kind& k : kinds)
        EXPECT_EQ(surfaceKindToGeomFlags(k.kind), k.flags) << std::hex << k.kind;
    struct Step {
        std::uint32_t step;
        std::uint32_t flags;
    };
    const Step steps[] = {{0, ODE_STEP_GRASS},    {1, ODE_STEP_SAND},       {4096, ODE_STEP_WOOD},
                          {8192, ODE_STEP_METAL}, {0x4000, ODE_STEP_STONE}, {0x8000, ODE_STEP_SNOW}};
    for (const Step& s : steps) {
        EXPECT_EQ(stepSurfaceToGeomFlags(s.step), s.flags) << s.step;
        // The solid bit is mixed in because real geoms carry it too, and it must not disturb the
        // reading of the step.
        EXPECT_EQ(geomFlagsToStepSurface(s.flags | ODE_SOLID), s.step) << s.step;
    }
    EXPECT_EQ(stepSurfaceToGeomFlags(7), 0u);
    // Zero is also the step of grass, so flags without any step surface read back as grass.
    EXPECT_EQ(geomFlagsToStepSurface(0), 0u);
    EXPECT_EQ(geomFlagsToStepSurface(ODE_STEP_SNOW | ODE_STEP_SAND), 1u) << "sand is tested before snow";
}

// A square of ground at height z, two triangles facing up.
struct Ground {
    explicit Ground(float z, float half = 1000.0f) {
        vertices[0] = ePoint4(-half, -half, z, 0.0f);
        vertices[1] = ePoint4(half, -half, z, 0.0f);
        vertices[2] = ePoint4(half, half, z, 0.0f);
        vertices[3] = ePoint4(-half, half, z, 0.0f);
    }
    std::vector<int> list() const { return std::vector<int>(indices, indices + 6); }
    ePoint4 vertices[4];
    // Both triangles run counter-clockwise seen from above, which makes their normals point up.
    // They share the edge from corner 0 to corner 2, the line where x equals y.
    int indices[6] = {0, 1, 2, 0, 2, 3};
};

// A node is an int telling whether it is enabled.
class NodeLink : public eOdeLevelMeshLink {
public:
    void buildAllOdeTriMeshes(eOdeWorld&) override {}
    // The node is read on every call, so a test can switch a mesh on or off between two collide()
    // calls, and the int must live as long as the mesh is in use.
    bool isMeshEnabled(const void* node) const override { return *static_cast<const int*>(node) != 0; }
};

// The global world with one user, the contact rules' geoms made by each test.
class ContactRulesTest : public PhysicsWorldTest {
protected:
    // Registering the client creates the world, so geoms and bodies can be made only after this.
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        registerPhysicsStepClient(&client);
    }
    void TearDown() override {
        unregisterPhysicsStepClient(&client);
        PhysicsWorldTest::TearDown();
    }
    eOdeWorld& world = theOdeWorld();
    Recorder client;
    // A downward ray of the given part kind from height 100.
    dGeomID ray(int kind, float length = 200.0f) {
        dGeomID geom = dCreateRay(world.space(), length);
        // Off the squares' diagonal, so that each mesh gives one hit.
        dGeomRaySet(geom, 5, 20, 100, 0, 0, -1);
        // Asks the library for the closest hit on a mesh instead of whichever it finds first,
        // which the depth checks rely on.
        dGeomRaySetClosestHit(geom, 1);
        odeGeomSetId(geom, kind);
        return geom;
    }
    int contactJoints() {
        // The contact group's joints are attached to bodies; count the ball's.
        return ball ? dBodyGetNumJoints(ball) : 0;
    }
    // Tests that destroy the body set this back to null, because contactJoints() would otherwise
    // ask a dead body for its joints.
    dBodyID ball = nullptr;
};

TEST_F(ContactRulesTest, RaysKeepTheNearestHitAndTheAheadRayKeepsBothNearerFirst) {
    Ground low(0.0f), high(40.0f);
    ASSERT_EQ(world.addLevelMesh(low.vertices, 4, low.list(), ODE_SOLID, nullptr, nullptr, "low"), 0);
    ASSERT_EQ(world.addLevelMesh(high.vertices, 4, high.list(), ODE_SOLID | ODE_STEP_SAND, nullptr, nullptr,
                                 "high"),
              1);
    ray(RAY_FRONT);
    ray(RAY_AHEAD);
    // It starts at 100 and ends at 50, ten above the higher square, so it is a true miss.
    ray(16 + RAY_FRONT, 50.0f); // over empty space below 50
    world.collide();
    // From height 100 the square at 40 is 60 away and the one at 0 is 100 away, whatever the order
    // in which the meshes are tested.
    EXPECT_FLOAT_EQ(world.nearest[RAY_FRONT].nearestDepth, 60.0f);
    const eOdeNearestContact& front = world.nearest[RAY_FRONT];
    // Either geom of the pair may be the mesh. The ray has mesh index -1, so the larger of the two
    // is the mesh's.
    EXPECT_EQ(std::max(odeGeomGetMeshIndex(front.g1), odeGeomGetMeshIndex(front.g2)), 1);
    EXPECT_FLOAT_EQ(world.nearest[RAY_AHEAD].nearestDepth, 60.0f);
    EXPECT_FLOAT_EQ(world.nearest[RAY_AHEAD].secondDepth, 100.0f);
    EXPECT_FLOAT_EQ(world.second[RAY_AHEAD].depth, 100.0f);
    EXPECT_EQ(world.touch[RAY_FRONT], ODE_SOLID | ODE_STEP_SAND);
    EXPECT_EQ(world.touch[0] & ODE_SOLID, ODE_SOLID);
    EXPECT_FLOAT_EQ(world.nearest[16 + RAY_FRONT].nearestDepth, FLT_MAX) << "a miss leaves the record empty";
    EXPECT_EQ(world.nearest[16 + RAY_FRONT].g1, nullptr);
}

TEST_F(ContactRulesTest, WaterIsInvisibleToTheForeRayAndSeenByTheAheadRay) {
    Ground water(10.0f);
    world.addLevelMesh(water.vertices, 4, water.list(), surfaceKindToGeomFlags(0x1000000A), nullptr, nullptr,
                       "water");
    ray(RAY_FORE);
    ray(RAY_AHEAD);
    world.collide();
    // The surface lies at 10, well within reach at a depth of 90, as the second ray shows; the
    // first must skip it and keep an empty record.
    EXPECT_FLOAT_EQ(world.nearest[RAY_FORE].nearestDepth, FLT_MAX);
    EXPECT_EQ(world.nearest[RAY_FORE].g1, nullptr);
    EXPECT_FLOAT_EQ(world.nearest[RAY_AHEAD].nearestDepth, 90.0f);
}

TEST_F(ContactRulesTest, GhostSurfacesAreTouchedButNeverPushAndDisabledMeshesAreNotThere) {
    // Both squares lie at height 0 and the ball of radius 10 hangs at 5, so it cuts into both, and
    // only flags and the enabled state decide what comes of it.
    Ground ghost(0.0f), off(0.0f);
    NodeLink link;
    setOdeLevelMeshLink(&link);
    int node = 0;
    world.addLevelMesh(ghost.vertices, 4, ghost.list(), surfaceKindToGeomFlags(0x20000010), nullptr, nullptr,
                       "ghost");
    world.addLevelMesh(off.vertices, 4, off.list(), ODE_SOLID | ODE_HURT, &node, nullptr, "off");
    ball = dBodyCreate(world.world());
    dMass mass;
    dMassSetSphere(&mass, 1.0, 10.0);
    dBodySetMass(ball, &mass);
    dBodySetPosition(ball, 0, 0, 5);
    dGeomID sphere = dCreateSphere(world.space(), 10.0);
    world.registerGeom(ball, sphere, "ball");
    odeGeomSetId(sphere, BACK);
    world.collide();
    EXPECT_EQ(world.touch[BACK], ODE_WATER | ODE_NO_RESPONSE);
    EXPECT_EQ(contactJoints(), 0);
    node = 1;
    world.collide();
    EXPECT_EQ(world.touch[BACK], ODE_WATER | ODE_NO_RESPONSE | ODE_SOLID | ODE_HURT);
    EXPECT_GT(contactJoints(), 0);
    // Joints stay in the group after the collide() that made them, so they are cleared before the
    // next pass.
    dJointGroupEmpty(world.contactGroup());
    dBodyDisable(ball);
    world.collide();
    EXPECT_EQ(world.touch[BACK], 0u) << "a disabled body touches nothing";
    dBodyDestroy(ball);
    ball = nullptr;
    // The link is a local of this test, so the global pointer to it has to go before it does.
    setOdeLevelMeshLink(nullptr);
}

TEST_F(ContactRulesTest, TheBarNeedsSolidGroundBeforeItRespondsAndIsFrictionlessAgainstBodies) {
    // The bar against the horse's body box alone: nothing solid touched yet, no joint, no record.
    ball = dBodyCreate(world.world());
    dBodySetPosition(ball, 0, 0, 5);
    dGeomID bar = dCreateBox(world.space(), 10, 10, 10);
    world.registerGeom(ball, bar, "bar");
    odeGeomSetId(bar, BELKA);
    dBodyID horse = dBodyCreate(world.world());
    dBodySetPosition(horse, 0, 0, 12);
    dGeomID box = dCreateBox(world.space(), 10, 10, 10);
    world.registerGeom(horse, box, "horse");
    odeGeomSetId(box, REST);
    // Setting the id made the box solid by default. That flag is replaced here, or the horse
    // itself would count as the solid ground that the bar is waiting for.
    odeGeomSetFlags(box, ODE_WATER);
    world.collide();
    EXPECT_EQ(contactJoints(), 0);
    EXPECT_EQ(world.bodyContact[BELKA].depth, 0.0f);

    // The bar spans 0 to 10 in height, so ground at 1 cuts one unit into it. The horse's box, from
    // 7 to 17, has overlapped the bar by three all along; what changes is that the contact now
    // counts.
    Ground ground(1.0f);
    world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "ground");
    world.collide();
    EXPECT_TRUE(world.touch[BELKA] & ODE_SOLID);
    EXPECT_GT(contactJoints(), 0);
    EXPECT_GT(world.bodyContact[BELKA].depth, 0.0f)
        << "the body contact is summarised once solid ground is touched";
    dJointGroupEmpty(world.contactGroup());
    dBodyDestroy(horse);
    dBodyDestroy(ball);
    ball = nullptr;
}

TEST_F(ContactRulesTest, ACapsuleRestsOnTheLevelMeshAtRadiusPlusHalfLength) {
    Ground ground(0.0f);
    world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "ground");
    ball = dBodyCreate(world.world());
    dMass mass;
    dMassSetCapsule(&mass, 0.001, 3, 5.0, 20.0);
    dBodySetMass(ball, &mass);
    dBodySetPosition(ball, 0, 0, 60);
    dGeomID capsule = dCreateCapsule(world.space(), 5.0, 20.0);
    world.registerGeom(ball, capsule, "capsule");
    odeGeomSetId(capsule, BACK);
    for (int i = 0; i < 120; ++i)
        invokeOdeWorldStep(1.0f / 60.0f);
    // Half of the length 20 plus the radius 5 gives 15. The body starts at 60 and has two seconds
    // to fall and settle, and the speed limit below rules out one that is merely passing that
    // height.
    EXPECT_NEAR(getOdeBodyPosition(ball).z, 15.0f, 0.5f);
    EXPECT_LT(std::fabs(getOdeBodyVelocity(ball).z), 5.0f);
    dBodyDestroy(ball);
    ball = nullptr;
}

TEST_F(ContactRulesTest, MeshesWithIndicesPastTheVerticesAndPastTheIndexLimitAreLeftOut) {
    Ground ground(0.0f);
    // Four vertices allow indices 0 to 3, so 4 is the first one that must be refused.
    ground.indices[4] = 4;
    std::string out = stderrOf([&] {
        EXPECT_EQ(
            world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "broken"), -1);
    });
    EXPECT_NE(out.find("\"broken\""), std::string::npos) << out;
    ground.indices[4] = 2;
    // Numbering starts at 0, so the refused mesh used up no index. Once this loop has filled the
    // table, the next mesh is turned away with a message and -1.
    for (int i = 0; i < eOdeWorld::MAX_LEVEL_MESHES; ++i)
        ASSERT_EQ(world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "g"), i);
    out = stderrOf([&] {
        EXPECT_EQ(world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "last"),
                  -1);
    });
    EXPECT_NE(out.find("512"), std::string::npos) << out;
}

TEST_F(ContactRulesTest, PosesConvertQuaternionsByNegatingW) {
    dBodyID body = dBodyCreate(world.world());
    eQuat q(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    setOdeBodyRotation(body, q);
    setOdeBodyPosition(body, ePoint3(1, 2, 3));
    // The library stores w first. Negating w alone turns a rotation into its inverse, and reading
    // negates it once more, so the caller gets back the quaternion that was set.
    EXPECT_FLOAT_EQ(float(dBodyGetQuaternion(body)[0]), -0.70710678f);
    eQuat back = getOdeBodyRotation(body);
    EXPECT_FLOAT_EQ(back.z, q.z);
    EXPECT_FLOAT_EQ(back.w, q.w);
    EXPECT_EQ(getOdeBodyPosition(body).y, 2.0f);
    dBodyDestroy(body);
}

TEST(PhysicsDigestTest, TwoRunsOfTheSameFallWriteTheSameLines) {
    auto run = [](const char* path) {
        setenv("QUILL_PHYSTATE", path, 1);
        Recorder client;
        registerPhysicsStepClient(&client);
        eOdeWorld& world = theOdeWorld();
        Ground ground(0.0f);
        world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "ground");
        dBodyID body = dBodyCreate(world.world());
        dBodySetPosition(body, 0, 0, 30);
        dGeomID sphere = dCreateSphere(world.space(), 10.0);
        world.registerGeom(body, sphere, "ball");
        odeGeomSetId(sphere, BACK);
        // Each call runs two sub-steps at this rate, yet the file gets 30 lines: one for each
        // call, not one for each sub-step.
        for (int i = 0; i < 30; ++i)
            invokeOdeWorldStep(1.0f / 30.0f);
        // The body goes first, because unregistering the only client takes the world down with it.
        dBodyDestroy(body);
        unregisterPhysicsStepClient(&client);
    };
    std::string a = testing::TempDir() + "phys_a.txt", b = testing::TempDir() + "phys_b.txt";
    resetOdeStepDigest();
    run(a.c_str());
    // Makes the second run start over, with its own path and its count at 1 again; the files could
    // not match otherwise.
    resetOdeStepDigest();
    run(b.c_str());
    resetOdeStepDigest();
    unsetenv("QUILL_PHYSTATE");
    auto read = [](const std::string& path) {
        std::string text;
        if (std::FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, f))
                text += buffer;
            std::fclose(f);
        }
        return text;
    };
    std::string first = read(a);
    // Reading a file that cannot be opened gives an empty text, and two of those would compare
    // equal. The line count makes sure that there is something to compare.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 30);
    EXPECT_EQ(first.substr(0, 2), "1 ");
    EXPECT_EQ(first, read(b));
}

} // namespace

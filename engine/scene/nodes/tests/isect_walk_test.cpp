// The walk every query shares (colliders, filters, groups, actors, forests) and what the tracers
// add to it: the segment's box test, the vertical trace's shortcut, grab edges and the ground test.
#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/edge_isect_action.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Counts what it meets; meshes named "hit..." are hits, "stop..." end the walk without one.
class Recorder : public eIsectAction {
public:
    // The filter runs first, so a rejected node leaves no trace in the record. For the others the
    // name goes down before any hit, and the touch is notified last, when the hit is already
    // known.
    int visitTriMesh(eTriMesh* node) override {
        if (filterNode(node))
            return 1;
        seen += std::string(node->getName().c_str()) + " ";
        std::string name = node->getName().c_str();
        // rfind with position 0 can match only at the start, so this asks whether the name begins
        // with "hit".
        if (name.rfind("hit", 0) == 0)
            onHit(ePoint3(0, 0, 0));
        notifyTouch(node);
        // 2 ends the walk and 0 lets it go on. A hit also returns 0, so stopping after one is the
        // work of iterateColliders, not of this visitor.
        return name.rfind("stop", 0) == 0 ? 2 : 0;
    }
    std::string seen;
};

// An actor as the script runtime makes it: offers gadgets, then is walked as a pivot.
class TestActor : public ePivot {
public:
    explicit TestActor(const char* name) : ePivot(eString(name)) {}
    // Dispatching to visitActor is what makes the walk offer the gadgets before it goes into the
    // children.
    int accept(eIsectAction& visitor) override { return visitor.visitActor(this); }
    // A negative answer means no gadget took part and the walk goes on into the children. With any
    // other answer the comma expression reports a hit first and then returns the answer.
    int offerCollisionGadgets(eIsectAction& visitor) override {
        ++offers;
        return gadgetAnswer < 0 ? -1 : (visitor.onHit(ePoint3(0, 0, 0)), gadgetAnswer);
    }
    int gadgetAnswer = -1;
    int offers = 0;
};

// Gives every test a frame at the world's origin and an asker with a moving box. Tests that need
// colliders add them to the asker's box through collider(); the others build nodes of their own
// and walk those directly.
class IsectWalk : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        frame = new eTransform(eString("frame"), nullptr);
        // With an identity placement, coordinates given to a mesh under the frame are world
        // coordinates too.
        frame->setWorldSRP(eSRP::identity());
        const float bounds[6] = {-1, -1, -1, 1, 1, 1};
        // An observer's box is a moving one, which lists the static boxes it meets.
        asker = new eObserver(eString("asker"));
        new eALBox(asker, bounds);
    }
    void TearDown() override {
        // The asker's box is detached before the base class takes the scene down.
        asker->setALBox(nullptr);
        SceneTest::TearDown();
    }

    // A boxed mesh (one floor triangle at z) that is a collider of the asker.
    eTriMesh* collider(const char* name, float z, std::uint16_t noCollide = 0) {
        // The box reaches 1 above and below the floor, so that the flat triangle lies inside a box
        // with some height.
        auto* mesh = new eTriMesh(eString(name), frame, nullptr, -100, -100, z - 1, 100, 100, z + 1);
        mesh->setGeoSet(triangleAt(z));
        mesh->setNoCollideFlags(noCollide);
        // Entered by hand, so colliders are met in the order in which a test creates them. The
        // expected sequences of names depend on that.
        asker->getALBox()->addCollider(mesh->getALBox());
        return mesh;
    }
    // The triangle holds the origin well inside. On the line y = 0 it spans x from -50 to 50, so x
    // = 30 lies over it and x = 300 does not.
    static eGeoSet* triangleAt(float z) {
        auto* set = new eGeoSet;
        set->numVertices = 3;
        set->points[0] = pointArray({{-100, -100, z}, {100, -100, z}, {0, 100, z}});
        set->indices = ushortArray({0, 1, 2});
        return set;
    }

    eRef<eTransform> frame;
    eRef<eObserver> asker;
};

// Without findAll, either a hit or a stop ends the run, but only a hit makes the result true. With
// findAll, both are passed over and the last collider is still visited.
TEST_F(IsectWalk, CollidersStopAtTheFirstHitUnlessAllAreWanted) {
    struct Case {
        const char* what;
        std::vector<const char*> names;
        bool findAll;
        const char* seen;
        bool hit;
    };
    const Case cases[] = {
        {"the first hit ends the run", {"miss", "hit1", "hit2"}, false, "miss hit1 ", true},
        {"every collider with findAll", {"miss", "hit1", "hit2"}, true, "miss hit1 hit2 ", true},
        {"a stop without a hit ends the run", {"stop", "hit"}, false, "stop ", false},
        {"findAll goes past a stop", {"stop", "hit"}, true, "stop hit ", true},
    };
    for (const Case& c : cases) {
        // A new asker for each case: otherwise its box would still list the colliders of the case
        // before, and their names would turn up in the record.
        TearDown();
        SetUp();
        for (const char* name : c.names)
            collider(name, 0.0f);
        Recorder recorder;
        recorder.findAll = c.findAll;
        EXPECT_EQ(recorder.iterateColliders(asker->getALBox()), c.hit) << c.what;
        EXPECT_EQ(recorder.seen, c.seen) << c.what;
    }
}

// A node is left out when the asker's kind shares a bit with its flags: 32 against 32 is rejected,
// 16 against 32 is met. COLLIDES_WITH_NOTHING has to be tested apart, as kind 0 shares no bit with
// anything.
TEST_F(IsectWalk, KindsDisabledAndIgnoredNodesAreFilteredOut) {
    struct Case {
        const char* what;
        std::uint16_t flags;
        int kind;
        bool enabled;
        bool ignored;
        bool met;
    };
    const Case cases[] = {
        {"colliding with nothing, even for kind 0", eNode::COLLIDES_WITH_NOTHING, 0, true, false, false},
        {"no hero, asked by the hero", 32, 32, true, false, false},
        {"no hero, asked by the camera", 32, 16, true, false, true},
        {"disabled", 0, 0, false, false, false},
        {"the asker's own node", 0, 0, true, true, false},
        {"plain", 0, 128, true, false, true},
    };
    for (const Case& c : cases) {
        // The mesh has no parent and is visited directly, so the outcome depends on the filter
        // alone and not on how a group walks its children.
        eRef<eTriMesh> mesh(new eTriMesh());
        mesh->setName(eString("hit"));
        mesh->setNoCollideFlags(c.flags);
        mesh->setEnabled(c.enabled);
        Recorder recorder;
        recorder.setCollisionKind(c.kind);
        if (c.ignored)
            recorder.ignoredNode = mesh;
        mesh->accept(recorder);
        EXPECT_EQ(recorder.seen == "hit ", c.met) << c.what;
    }
}

// A child with a box is reached through the collider list instead. Were the group to visit it too,
// it would be tested twice in one query.
TEST_F(IsectWalk, GroupsSkipChildrenWithBoxesOfTheirOwn) {
    collider("boxed", 0.0f);
    auto* plain = new eTriMesh();
    plain->setName(eString("plain"));
    // Zero flags exclude no kind, so only the box decides which of the two children is met.
    plain->setNoCollideFlags(0);
    frame->attachChild(plain);
    frame->setNoCollideFlags(0);
    Recorder recorder;
    frame->accept(recorder);
    EXPECT_EQ(recorder.seen, "plain ");
}

// The touch message is for a hit found inside this actor. An earlier hit has to survive the visit,
// but must not be taken for the actor's own.
TEST_F(IsectWalk, AnActorReportsItsOwnTouchAndKeepsAHitFoundBefore) {
    eRef<TestActor> actor(new TestActor("actor"));
    actor->setNoCollideFlags(0);
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    new eALBox(actor, bounds);
    asker->getALBox()->addCollider(actor->getALBox());
    eRef<MessageRecorder> listener(new MessageRecorder("listener"));
    new eALBox(listener, bounds);

    struct Case {
        const char* what;
        int gadgetAnswer;
        bool hitBefore;
        bool touching;
    };
    const Case cases[] = {
        {"no gadgets, nothing inside", -1, false, false},
        {"a gadget hit", 1, false, true},
        {"nothing new after an earlier hit", -1, true, false},
    };
    for (const Case& c : cases) {
        actor->gadgetAnswer = c.gadgetAnswer;
        // The listener serves all the cases, so messages of the last one have to go before the
        // next visit.
        listener->received.clear();
        Recorder recorder;
        recorder.setTouchListener(listener);
        // Stands for a hit made before the actor was reached. In the third case it stays true to
        // the end, yet no message is sent.
        recorder.hitInNode = c.hitBefore;
        actor->accept(recorder);
        EXPECT_EQ(recorder.hitInNode, c.hitBefore || c.touching) << c.what;
        EXPECT_EQ(listener->received,
                  c.touching ? std::vector<std::string>{"touch"} : std::vector<std::string>{})
            << c.what;
        // The actor is current only during its visit. If it stayed set, later hits would be
        // credited to it.
        EXPECT_EQ(recorder.currentActor, nullptr) << c.what;
    }
    listener->setALBox(nullptr);
    actor->setALBox(nullptr);
}

// The segment starts at the frame and reaches the mesh through the actor, which has no box of its
// own and so is walked as a child. Its default answer of -1 opens the subtree, where the floor at
// z = 5 is found.
TEST_F(IsectWalk, ATracerFollowsCollidersIntoActorsAndOffersTheirShapes) {
    eRef<TestActor> actor(new TestActor("actor"));
    actor->setNoCollideFlags(0);
    frame->attachChild(actor);
    auto* mesh = new eTriMesh();
    mesh->setGeoSet(triangleAt(5.0f));
    mesh->setNoCollideFlags(0);
    actor->attachChild(mesh);
    eCheckGround ground;
    ground.findAll = true;
    ground.traceSegment(frame, ePoint3(0, 0, 50), ePoint3(0, 0, -50));
    ASSERT_TRUE(ground.found);
    EXPECT_FLOAT_EQ(ground.groundPoint.z, 5.0f);
    // One offer for the whole trace: the walk asks the actor once, however many nodes lie below
    // it.
    EXPECT_EQ(actor->offers, 1);

    // A gadget that answers 1 keeps the walk out of the actor's subtree.
    actor->gadgetAnswer = 1;
    eCheckGround stopped;
    stopped.findAll = true;
    stopped.traceSegment(frame, ePoint3(0, 0, 50), ePoint3(0, 0, -50));
    // The gadget did call onHit, but found stays false: for this tracer ground comes from geometry
    // it has tested itself.
    EXPECT_FALSE(stopped.found);
}

TEST_F(IsectWalk, TracersMeetScriptedShapes) {
    struct Shape : eNode {
        // A negative height stands for a sphere about the point, any other for an upright cylinder
        // with its foot there. Both have radius 5.
        int accept(eIsectAction& visitor) override {
            return visitor.visitCollisionShape(this, ePoint3(100, 0, 0), 5.0f, height);
        }
        float height = -1.0f;
    };
    eRef<Shape> shape(new Shape);
    for (float height : {-1.0f, 20.0f}) {
        shape->height = height;
        eClosestDistanceTracer tracer(0);
        // traceNode answers whether the way is clear, so false means a hit. From z = 50 it is 50 -
        // 5 = 45 to the sphere and 50 - 20 = 30 to the cylinder; the tracer keeps the square of
        // that distance.
        EXPECT_FALSE(tracer.traceNode(shape, ePoint3(100, 0, 50), ePoint3(100, 0, -50))) << height;
        // The sphere's top at 5, the cylinder's at 20.
        EXPECT_NEAR(std::sqrt(tracer.bestDistSq), height < 0 ? 45.0f : 30.0f, 1e-3f) << height;
        // This line runs 10 from the axis, twice the radius, and so passes both shapes.
        EXPECT_TRUE(tracer.traceNode(shape, ePoint3(110, 0, 50), ePoint3(110, 0, -50))) << height;
    }
}

TEST_F(IsectWalk, ForestTreesAreTheirCylindersPlacedAtEachTree) {
    eRef<eForest> forest(new eForest);
    forest->setTreeCount(2);
    forest->getTree(0).srp = eSRP(10.0f, eQuat::identity(), ePoint3(0, 0, 0));
    forest->getTree(1).srp = eSRP(10.0f, eQuat::identity(), ePoint3(500, 0, 0));
    forest->setupCollision(true);
    forest->setNoCollideFlags(0);
    // A unit cylinder of radius 0.1 scaled ten times: radius 1, height 10.
    struct Case {
        const char* what;
        ePoint3 at;
        bool hit;
    };
    // With a scaled radius of 1, an offset of 0.5 hits and one of 1.5 misses. The point at 250
    // would be hit only if the trees were merged into one shape.
    const Case cases[] = {
        {"the first tree", {0.5f, 0, 0}, true},
        {"the second tree", {500, 0.5f, 0}, true},
        {"between the trees", {250, 0, 0}, false},
        {"beside the first", {1.5f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        eCheckGround ground;
        ground.findAll = true;
        ground.traceSegment(forest, c.at + ePoint3(0, 0, 50), c.at + ePoint3(0, 0, -50));
        EXPECT_EQ(ground.found, c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(ground.groundPoint.z, 10.0f, 1e-3f) << c.what;
        }
        // Only the horizontal distance counts for the vertical trace: the segment's middle lies
        // far above the trees.
        eVerticalTrace vertical;
        // Starting at z = 5000 and reaching 6000 down, the segment ends at -1000, below the trees.
        // A distance measured in three dimensions from its middle would reject every tree.
        vertical.setSegment(c.at + ePoint3(0, 0, 5000), -6000, 10, 0);
        forest->accept(vertical);
        // lowerKind stays -1 when nothing was found below, so it serves as the hit flag here.
        EXPECT_EQ(vertical.lowerKind != -1, c.hit) << c.what;
    }
}

// A tracer whose segment can be placed directly in node space.
struct OpenTracer : eTracer {};

// Overlapping bounds are not enough. From (-5, 8) to (8, 25) the segment enters x = 0 at about y =
// 14.5, above the box. From (-4, 5) to (4, 13) it does so at y = 9, which is inside.
TEST_F(IsectWalk, TheSegmentMeetsABoxOnlyWhereItReallyCrossesIt) {
    const ePoint3 low(0, 0, 0), high(10, 10, 10);
    struct Case {
        const char* what;
        ePoint3 from, to;
        bool meets;
    };
    const Case cases[] = {
        {"starting inside", {5, 5, 5}, {50, 50, 50}, true},
        {"through two faces", {-5, 5, 5}, {15, 5, 5}, true},
        {"both ends beyond one face", {-5, -5, 5}, {-1, 20, 5}, false},
        {"passing a corner: the boxes overlap, the segment misses", {-5, 8, 5}, {8, 25, 5}, false},
        {"cutting a corner", {-4, 5, 5}, {4, 13, 5}, true},
        {"diagonal through the middle", {-1, -1, -1}, {11, 11, 11}, true},
    };
    for (const Case& c : cases) {
        OpenTracer tracer;
        // The ends are written straight into node space, so no node or transform has a part in the
        // result.
        tracer.localStart = c.from;
        tracer.localEnd = c.to;
        EXPECT_EQ(tracer.boxOverlap(low, high), c.meets) << c.what;
    }
}

TEST_F(IsectWalk, TheVerticalTracesShortcutAgreesWithTheFullTestAtAnyPlacement) {
    // The same floor at z = 0 in world space, once untransformed and once moved and turned.
    for (bool identity : {true, false}) {
        eRef<eTransform> holder(new eTransform(eString("holder"), nullptr));
        // The second placement brings the floor to the same height: local z = 10 doubled is 20,
        // less 20 gives 0. The angle 0x2000 is an eighth of a turn, as 0x4000 is a quarter.
        eSRP srp = identity
                       ? eSRP::identity()
                       : eSRP(2.0f, eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 0x2000), ePoint3(0, 0, -20));
        holder->setWorldSRP(srp);
        auto* mesh = new eTriMesh();
        mesh->setGeoSet(triangleAt(identity ? 0.0f : 10.0f));
        mesh->setNoCollideFlags(0);
        holder->attachChild(mesh);
        holder->setNoCollideFlags(0);
        for (float x : {0.0f, 30.0f, 300.0f}) {
            eVerticalTrace trace;
            trace.setSegment(ePoint3(x, 0, 5), -64, 128, 0);
            holder->accept(trace);
            // Makes sure that each pass really takes its own path. Without this check both could
            // run the full test and the comparison would prove nothing.
            EXPECT_EQ(trace.identityNode, identity);
            EXPECT_EQ(trace.lowerKind != -1, x < 100.0f) << identity << " " << x;
            if (x < 100.0f) {
                EXPECT_NEAR(trace.lowerPoint.z, 0.0f, 1e-3f) << identity << " " << x;
            }
        }
    }
}

// An edge must reach beyond a band on both sides of the plane x = 0: from -9 to 9 it crosses the
// plane and is still refused. The crossing at (0, 20, 10) is about 22.4 away, within the radius of
// 40, while (0, 60, 10) is about 60.8 away.
TEST_F(IsectWalk, EdgesAreGrabbedWhereTheyCrossTheDiscWithinItsRadius) {
    struct Case {
        const char* what;
        ePoint3 a, b;
        bool grabbed;
    };
    // The asker at the origin looks along +y; its frame is turned so that x runs across.
    const Case cases[] = {
        {"across in front", {-50, 20, 10}, {50, 20, 10}, true},
        {"across, the other way", {50, 20, 10}, {-50, 20, 10}, true},
        {"within the band only", {-9, 20, 10}, {9, 20, 10}, false},
        {"beyond the radius", {-50, 60, 10}, {50, 60, 10}, false},
        {"ending before the disc's plane", {-50, 20, 10}, {-12, 20, 10}, false},
    };
    for (const Case& c : cases) {
        eRef<eTransform> holder(new eTransform(eString("holder"), nullptr));
        holder->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 0)));
        auto* edge = new eGeoEdge;
        // The first two points are the same in every case and span only x = 0 to 1, so the outcome
        // turns on a and b.
        edge->edgePoints = pointArray({ePoint3(0, 0, 0), ePoint3(1, 0, 0), c.a, c.b});
        edge->setNoCollideFlags(0);
        holder->attachChild(edge);
        eEdgeIsectAction action;
        action.radius = 40.0f;
        action.position = ePoint3(0, 0, 0);
        // A grab ends the walk with 2, and found must tell the same story as that return value.
        EXPECT_EQ(holder->accept(action) == 2, c.grabbed) << c.what;
        EXPECT_EQ(action.found, c.grabbed) << c.what;
        if (!c.grabbed)
            continue;
        EXPECT_EQ(action.edgeNode, edge);
        EXPECT_NEAR(action.grabPoint.x, 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(action.grabPoint.y, 20.0f, 1e-3f) << c.what;
        // The normal faces the asker, and the ends are ordered to match.
        EXPECT_NEAR(action.edgeNormal.y, -1.0f, 1e-5f) << c.what;
        // Holds for both directions of the edge: given from -50 to 50, its ends are swapped so
        // that edgeA is the one at x = 50.
        EXPECT_FLOAT_EQ(action.edgeA.x, 50.0f) << c.what;
    }
}

// The grab disc a query leaves while the collision debug display is on: 30 yellow segments on
// the circle of the radius across the action's x axis, drawn once with the frame.
class DiscRecorder : public eRecordingDraw {
public:
    // The positions are copied, as the pointer is only good for the call. A further call replaces
    // them, so the count checked later is that of a single call.
    void drawPrimitives(ePrimitive kind, const ePoint3* positions, int count, const ePoint4& color) override {
        points.assign(positions, positions + count);
        colour = color;
        eRecordingDraw::drawPrimitives(kind, positions, count, color);
    }
    std::vector<ePoint3> points;
    ePoint4 colour{0, 0, 0, 0};
};

// The asker has been given no colliders, so the disc comes from the query itself and does not
// depend on an edge being grabbed.
TEST_F(IsectWalk, AQueryLeavesItsGrabDiscOnlyWhileTheCollisionDisplayIsOn) {
    eEdgeIsectAction action;
    action.radius = 40.0f;
    action.position = ePoint3(100, 0, 50);
    // A quarter turn about z: the disc's plane, x = 0 of the action, becomes y = 0 of the world.
    action.rotation = eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 0x4000);
    action.iterateColliders(asker->getALBox());
    EXPECT_EQ(pendingGrabDiscs(), 0) << "display off";

    setCollisionDebugDisplay(true);
    action.iterateColliders(asker->getALBox());
    // The switch outlives this test, so it is turned off again before the first check that could
    // leave the test early.
    setCollisionDebugDisplay(false);
    ASSERT_EQ(pendingGrabDiscs(), 1);
    DiscRecorder draw;
    drawGrabDiscs(draw);
    EXPECT_EQ(pendingGrabDiscs(), 0) << "drawn once";
    // 30 separate segments with two ends each make 60 points.
    ASSERT_EQ(draw.points.size(), 60u);
    for (std::size_t i = 0; i < draw.points.size(); ++i) {
        ePoint3 d = draw.points[i] - action.position;
        EXPECT_NEAR(d.length(), 40.0f, 1e-3f) << i;
        EXPECT_NEAR(d.y, 0.0f, 1e-3f) << i;
    }
    EXPECT_EQ(draw.colour.x, 1.0f);
    EXPECT_EQ(draw.colour.y, 1.0f);
    EXPECT_EQ(draw.colour.z, 0.0f);
    // The last segment closes the circle.
    EXPECT_NEAR((draw.points.back() - draw.points.front()).length(), 0.0f, 1e-3f);
}

// Kept outside the test because the callback captures nothing and can only reach a variable with
// static storage.
std::vector<std::string> theScreenLines;

TEST_F(IsectWalk, PrintStatsDrawsTheStatisticsLineThroughTheScreenTextService) {
    eVerticalTrace trace;
    // No service is set yet, so this call must do nothing. The count of two lines at the end
    // confirms it.
    trace.printStats(1, 2);
    setTracerScreenText([](int x, int y, const char* text) {
        theScreenLines.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
    });
    // With no traces there is nothing to divide by, so a fixed text takes the place of the ratios.
    trace.printStats(4, 30);
    // All three ratios are per trace: 3 / 2 = 1.5 objects, 5 / 2 = 2.5 triangles and 7 / 2 = 3.5
    // nodes.
    trace.traces = 2;
    trace.objects = 3;
    trace.tris = 5;
    trace.treeNodes = 7;
    trace.printStats(4, 40);
    // The service is shared by all tracers, so it is removed before the next test can draw through
    // it.
    setTracerScreenText(nullptr);
    ASSERT_EQ(theScreenLines.size(), 2u) << "nothing without the service";
    EXPECT_EQ(theScreenLines[0], "4,30 no traces");
    EXPECT_EQ(theScreenLines[1],
              "4,40 2 traces, 3 objects [  1.50 o/t], 5 tris [  2.50 t/t], 7 abb nodes [  3.50 n/t]");
}

// The third floor carries flag 32. Asked with kind 32 it is skipped and 40 is the highest left;
// asked with kind 0 it counts and the answer is 60. That lies above the given height of 50, so the
// search also covers some space over the point.
TEST_F(IsectWalk, TheGroundTestTracesTheCollidersOfABoxOrAnswersThePoint) {
    collider("low", 0.0f);
    collider("high", 40.0f);
    collider("heroless", 60.0f, 32);
    ePoint3 out;
    EXPECT_TRUE(eGroundTest::findGround(out, 1, 2, 50, 100, asker, 32));
    EXPECT_FLOAT_EQ(out.z, 40.0f) << "the highest ground the asker's kind meets";
    EXPECT_TRUE(eGroundTest::findGround(out, 1, 2, 50, 100, asker, 0));
    EXPECT_FLOAT_EQ(out.z, 60.0f);

    eRef<eTransform> boxless(new eTransform(eString("boxless"), nullptr));
    // Without a box there are no colliders to trace. The answer is false, but the output still
    // receives the point asked about, so a caller always has a usable position.
    EXPECT_FALSE(eGroundTest::findGround(out, 1, 2, 3, 100, boxless, 0));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    EXPECT_EQ(fatalMessage([&] { eGroundTest::requireBox(boxless); }),
              "eGroundTest needs eALBox.\nactor: 'boxless'\nscript: ''\n");
    // For a node with a box the call has to return quietly.
    eGroundTest::requireBox(asker);
}

} // namespace

// The camera query: which pieces of triangles the wedge keeps and with which plane bits, the slab a
// camera-passable mesh is limited to, the 68-polygon store, the obstacle pushes and the swept-sphere
// contact.
#include "engine/scene/nodes/cyl_node.h"
#include "gadgets/camera/camera_isect.h"
#include "gadgets/camera/tests/camera_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The camera looks along +y at the target 300 ahead; the side axis R is -x and the up axis +z, so
// the R side of the centre plane is x < 0.
const ePoint3 CAMERA(0, 0, 100);
// The sight line runs level at x = 0, z = 100, so the depth of a point along it is simply its y.
const ePoint3 TARGET(0, 300, 100);

// Runs the query from CAMERA to TARGET against the colliders a test has added to the asker's box.
class CameraQuery : public CameraLevel {
protected:
    // The order matters: the flags and the reset come first, and the volume must exist before
    // polygons are clipped against it. The result is a reference to one shared action, so a
    // further query overwrites what an earlier reference shows.
    eCameraIsectAction& query() {
        eCameraIsectAction& q = theCameraIsectAction();
        q.setQueryFlags(false, tuning);
        q.resetQuery();
        q.buildVolume(CAMERA, TARGET);
        q.collectPolygons(box());
        return q;
    }
    bool tuning = false;
};

TEST_F(CameraQuery, KeepsTheClippedPiecesWithTheirPlaneBitsAndSides) {
    using Q = eCameraIsectAction;
    struct Case {
        const char* name;
        Triangle triangle;
        int polygons;
        std::uint32_t bits;
        int lSide, rSide, straddling, inside;
    };
    const Case cases[] = {
        {"wholly inside, R side", {{-5, 150, 95}, {-10, 150, 105}, {-5, 150, 105}}, 1, 0, 0, 1, 0, 1},
        {"touching the centre plane", {{0, 150, 95}, {0, 150, 105}, {-5, 150, 100}}, 1, 0, 0, 1, 0, 1},
        {"straddling the centre plane", {{-5, 150, 100}, {5, 150, 95}, {5, 150, 105}}, 1, 0, 1, 1, 1, 1},
        {"behind the near plane", {{-5, -50, 95}, {5, -50, 95}, {0, -50, 105}}, 0, 0, 0, 0, 0, 0},
        {"beyond the target", {{-5, 320, 95}, {5, 320, 95}, {0, 320, 105}}, 0, 0, 0, 0, 0, 0},
        {"reaching through plane L",
         {{-10, 150, 95}, {100, 150, 95}, {-10, 150, 105}},
         1,
         Q::BIT_L,
         1,
         1,
         1,
         0},
        {"a floor under the sight line",
         {{-100, -100, 80}, {100, -100, 80}, {0, 400, 80}},
         1,
         Q::BIT_B | Q::BIT_R | Q::BIT_L | Q::BIT_N,
         1,
         1,
         1,
         0},
    };
    // Each row builds its own level by calling SetUp and TearDown directly, so just one triangle
    // is ever listed. The list of all triangles is cleared by hand because SetUp leaves it alone.
    for (const Case& c : cases) {
        all.clear();
        SetUp();
        addMesh({c.triangle});
        eCameraIsectAction& q = query();
        SCOPED_TRACE(c.name);
        // Counts triangles before clipping, so it is 1 even for the rows that keep no polygon.
        EXPECT_EQ(q.triangleCount(), 1);
        EXPECT_EQ(q.polygonCount(), c.polygons);
        EXPECT_EQ(q.clipFlags(), c.bits);
        // A straddling polygon is listed on both sides: that row expects 1 on L, 1 on R and 1
        // straddling. Touching the centre plane is not straddling and lists on R alone.
        EXPECT_EQ(q.listCount(Q::L_SIDE), c.lSide);
        EXPECT_EQ(q.listCount(Q::R_SIDE), c.rSide);
        EXPECT_EQ(q.straddleCount(), c.straddling);
        EXPECT_EQ(q.insideCount(), c.inside);
        if (c.inside) {
            // An unclipped triangle keeps its three corners with no bits, six slots below where it
            // started (each clip writes one slot lower).
            EXPECT_EQ(q.polygon(0).count, 3);
            EXPECT_EQ(q.polygon(0).first, 3);
            EXPECT_EQ(q.polygon(0).at(0), c.triangle.a);
        }
        // Plane normals point into the wedge, so inside means normal.dot(v) + d >= 0. The small
        // negative limit allows for rounding in vertices that clipping computed.
        for (int i = 0; i < q.polygonCount(); ++i)
            for (int k = 0; k < q.polygon(i).count; ++k)
                for (int p = 0; p < 6; ++p)
                    EXPECT_GE(q.plane(Q::Plane(p)).normal.dot(q.polygon(i).at(k)) + q.plane(Q::Plane(p)).d,
                              -1e-3f)
                        << "kept vertices lie inside every plane";
        TearDown();
    }
}

TEST_F(CameraQuery, AMeshTheCameraMayPassCountsOnlyInTheSlabAroundTheCamera) {
    struct Case {
        float depth;
        bool noCamera, tuning, kept;
    };
    // 30 behind to 30 in front; 36 behind to 24 in front with the tuning flag.
    const Case cases[] = {
        {-20, true, false, true}, {20, true, false, true},   {40, true, false, false},
        {40, false, false, true}, {-34, true, false, false}, {28, true, true, false},
        {-34, true, true, true},  {20, true, true, true},
    };
    // A passable wall at depth 40 is dropped while a solid one there is kept. Depth -34 lies
    // outside the usual 30 behind but inside the 36 of tuning, and 28 lies beyond tuning's 24 in
    // front.
    for (const Case& c : cases) {
        SetUp();
        std::vector<Triangle> wall;
        addQuad(wall, {-200, c.depth, -100}, {200, c.depth, -100}, {200, c.depth, 300}, {-200, c.depth, 300});
        // 16 is the no-collide flag that lets the camera pass a mesh; with 0 the slab does not
        // apply.
        addMesh(wall, c.noCamera ? 16 : 0);
        tuning = c.tuning;
        EXPECT_EQ(query().polygonCount() > 0, c.kept)
            << "depth " << c.depth << (c.noCamera ? " passable" : "") << (c.tuning ? " tuning" : "");
        TearDown();
    }
}

TEST_F(CameraQuery, WaterIsSkippedOnRequestAndQueriesKeepNothingFromTheLastOne) {
    std::vector<Triangle> pond;
    addQuad(pond, {-100, -100, 90}, {100, -100, 90}, {100, 400, 90}, {-100, 400, 90});
    addMesh(pond, 0, 0x30000009);
    EXPECT_GT(query().polygonCount(), 0);
    eCameraIsectAction& q = theCameraIsectAction();
    // The steps of query() are repeated because it always passes false for skipping water. The
    // pond is still listed, so zero polygons and zero bits show both that it was skipped and that
    // the reset cleared the earlier results.
    q.setQueryFlags(true, false);
    q.resetQuery();
    q.buildVolume(CAMERA, TARGET);
    q.collectPolygons(box());
    EXPECT_EQ(q.polygonCount(), 0);
    EXPECT_EQ(q.clipFlags(), 0u);
}

TEST_F(CameraQuery, The69thPolygonIsDroppedAndTheOverflowIsToldOnce) {
    std::vector<Triangle> many;
    // The triangles stand at y = 50 to 208, all inside the wedge, so none is lost to clipping and
    // 80 - 68 = 12 exceed the store.
    for (int i = 0; i < 80; ++i) {
        float y = 50.0f + float(i) * 2.0f;
        many.push_back({{-5, y, 95}, {-10, y, 105}, {-5, y, 105}});
    }
    addMesh(many);
    testing::internal::CaptureStdout();
    // Two full queries run under the capture and both overflow, yet the message must appear a
    // single time. The triangle count still reaches 80, as dropped polygons do not stop the
    // counting.
    EXPECT_EQ(query().polygonCount(), eCameraIsectAction::MAX_POLYGONS);
    EXPECT_EQ(query().triangleCount(), 80);
    std::string printed = testing::internal::GetCapturedStdout();
    const std::string line = "eCameraIsectAction::processTri: overflow\n";
    EXPECT_EQ(printed, line);
}

TEST_F(CameraQuery, SpheresAndCylindersNearTheSightLinePushTheCamera) {
    struct Case {
        const char* name;
        bool cylinder;
        ePoint3 at;
        float radius, height;
        float yaw, pitch;
    };
    // sqrt(0.5 * (1 - 100 / 300)) * 20 * 10 / 100
    const float push = std::sqrt(1.0f / 3.0f) * 2.0f;
    // The expected push is sqrt(1/3) * 2, about 1.155. A sideways offset gives yaw and a vertical
    // one gives pitch; an obstacle centred exactly on the line gives neither.
    const Case cases[] = {
        {"beside the line", false, {-10, 100, 100}, 20, 0, push, 0},
        {"above the line", false, {0, 100, 110}, 20, 0, 0, push},
        {"behind the camera", false, {-10, -20, 100}, 20, 0, 0, 0},
        {"within 29 of the target's depth", false, {-10, 280, 100}, 20, 0, 0, 0},
        {"on the line", false, {0, 100, 100}, 20, 0, 0, 0},
        {"out of reach", false, {-30, 100, 100}, 20, 0, 0, 0},
        {"an upright cylinder beside the line", true, {-10, 100, 0}, 20, 200, push, 0},
        {"a cylinder ending below the line", true, {-10, 100, 0}, 20, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        auto* holder = new eTransform(eString("holder"), frame);
        holder->setWorldSRP(eSRP(1.0f, eQuat::identity(), c.at));
        const float bounds[6] = {-1, -1, -1, 1, 1, 1};
        new eALBox(holder, bounds);
        holder->setNoCollideFlags(0);
        eGeometry* shape = c.cylinder ? static_cast<eGeometry*>(new eCylNode(c.radius, c.height))
                                      : static_cast<eGeometry*>(new eSphNode(c.radius));
        shape->setNoCollideFlags(0);
        holder->attachChild(shape);
        // Obstacles are found through the collider list of the asker's box, so the holder must be
        // added here even though its own box is far smaller than the shape.
        box()->addCollider(holder->getALBox());
        eCameraIsectAction& q = query();
        EXPECT_NEAR(q.yawPush(), c.yaw, 1e-4f) << c.name;
        EXPECT_NEAR(q.pitchPush(), c.pitch, 1e-4f) << c.name;
        // The flag goes on the shape, not on its holder, and the same query must then ignore it.
        shape->setNoCollideFlags(16);
        EXPECT_EQ(query().yawPush(), 0.0f) << c.name << ": not when the camera may pass it";
        holder->setALBox(nullptr);
        TearDown();
    }
}

// The sphere has radius 29, so a face at 100 is met at 100 - 29 = 71. Over the edge the path runs
// 10 outside, giving 100 - sqrt(841 - 100), about 72.8; at the corner it is 10 outside both ways,
// giving about 74.7. Passing at x = 80 leaves 30 to the edge, just too far.
TEST(CameraSphereSweep, FindsTheFirstContactWithFaceEdgeOrCorner) {
    eCameraPolygon square;
    square.first = 0;
    square.count = 4;
    const ePoint3 corners[4] = {{-50, 100, -50}, {50, 100, -50}, {50, 100, 50}, {-50, 100, 50}};
    for (int i = 0; i < 4; ++i) {
        square.vertex[i] = corners[i];
        square.vertexBits[i] = 0;
    }
    // The polygon is assembled by hand, so its plane has to be filled in as well; the assertion
    // stops the test if the corners give none.
    ASSERT_TRUE(planeFromPoints(square.plane, corners[0], corners[1], corners[2]));
    struct Case {
        const char* name;
        ePoint3 start, direction;
        float contact;
    };
    const Case cases[] = {
        {"face", {0, 0, 0}, {0, 1, 0}, 71.0f},
        {"face from behind", {0, 200, 0}, {0, -1, 0}, 71.0f},
        {"edge", {60, 0, 0}, {0, 1, 0}, 100.0f - std::sqrt(841.0f - 100.0f)},
        {"corner", {60, 0, 60}, {0, 1, 0}, 100.0f - std::sqrt(841.0f - 200.0f)},
        {"slanted onto the face", {0, 0, -60}, ePoint3(0, 1, 1).normalized(), 71.0f * std::sqrt(2.0f)},
        {"touching already", {0, 80, 0}, {0, 1, 0}, 0.0f},
        {"passing beside", {80, 0, 0}, {0, 1, 0}, CAMERA_NO_CONTACT},
        {"moving away", {0, 0, 0}, {0, -1, 0}, CAMERA_NO_CONTACT},
    };
    for (const Case& c : cases) {
        // The contact is passed by reference and starts as "none", so a sweep that misses must
        // leave it unchanged.
        float t = CAMERA_NO_CONTACT;
        eCameraIsectAction::responseSpherePoly(t, c.start, c.direction, square);
        // The tolerance grows with the distance, and the fixed part keeps it above zero when the
        // expected contact is 0.
        EXPECT_NEAR(t, c.contact, c.contact * 1e-5f + 1e-3f) << c.name;
    }
}

TEST(CameraClipLetters, ShowEachPlaneBitByItsLetter) {
    // Six letters, one per plane, and the terminating zero. Each plane has a fixed place, and an
    // unset bit shows as an underscore.
    char letters[7];
    eCameraIsectAction::clipLetters(0, letters);
    EXPECT_STREQ(letters, "______");
    eCameraIsectAction::clipLetters(
        eCameraIsectAction::BIT_B | eCameraIsectAction::BIT_L | eCameraIsectAction::BIT_F, letters);
    EXPECT_STREQ(letters, "B__L_F");
}

} // namespace

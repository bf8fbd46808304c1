/*
 * Checks how a multi-transform node draws one child many times, how instance matrices are packed
 * into small integers, and how the node archives, bounds and guards its instances. The fixture
 * puts a recording drawer behind the global drawer hook and gives the node a single plane as its
 * child. draw works out a matrix for a visible instance from its place, the fade and the sway,
 * fills the slots of a batch through setInstance and closes it with drawBatch; the tests then read
 * the lists the drawer kept. TearDown must unhook the drawer, since it dies with the fixture.
 */
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/multi_transform.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Rotation and scale are kept in steps of 1/64 within -128 to 127, positions in steps of 2. 1/128
// x 64 = 0.5 goes to 1 and -0.5 to -1; -2.5 x 64 = -160 is held at -128 and 2 x 64 = 128 at 127.
TEST(PackedTransform, RoundsHalfAwayFromZeroAndClamps) {
    struct Case {
        float value;
        int packed;
    } elements[] = {{1.0f, 64},         {-2.5f, -128},        {2.0f, 127},
                    {1.0f / 128.0f, 1}, {-1.0f / 128.0f, -1}, {0.0f, 0}};
    for (const Case& c : elements) {
        eMatrix4 m = eMatrix4::identity();
        m[1][2] = c.value;
        // Element 5 is row 1, column 2, as three columns of a row are packed: 1 x 3 + 2.
        EXPECT_EQ(ePackedTransform::pack(m).rotationScale[5], c.packed) << c.value;
    }
    eMatrix4 m = eMatrix4::identity();
    m[3][0] = 3.0f;
    m[3][1] = -3.0f;
    m[3][2] = 1.0e6f;
    ePackedTransform packed = ePackedTransform::pack(m);
    // 3 / 2 = 1.5 rounds to 2 and -1.5 to -2; half a million is held at 32767.
    EXPECT_EQ(packed.position[0], 2);
    EXPECT_EQ(packed.position[1], -2);
    EXPECT_EQ(packed.position[2], 32767);
    eMatrix4 back = packed.unpack();
    // Packing loses the odd unit: 3 was stored as two steps and comes back as 4.
    EXPECT_EQ(back[3][0], 4.0f);
    EXPECT_EQ(back[0][0], 1.0f);
    // The fourth column has no place in the packed form, so unpack has to supply its 0 and 1.
    EXPECT_EQ(back[0][3], 0.0f);
    EXPECT_EQ(back[3][3], 1.0f);
}

// Writes down what the renderer would be asked to draw.
class RecordingDrawer final : public eMultiTransformDrawer {
public:
    // A scale of 1 leaves the fade distances as setFade gave them.
    float fadeStartScale() override { return 1.0f; }
    bool begin(eSceneDraw&, eMultiTransform&, eTriMesh*) override {
        ++begun;
        return true;
    }
    void setInstance(int slot, const eMatrix4& matrix) override {
        // Slots must run from 0 without gaps within a batch; pending is the next free one.
        EXPECT_EQ(slot, pending);
        ++pending;
        matrices.push_back(matrix);
    }
    void drawBatch(eTriMesh*, int count) override {
        EXPECT_EQ(count, pending);
        batches.push_back(count);
        // The next batch starts again at slot 0, while matrices is not cleared and runs on across
        // batches.
        pending = 0;
    }
    void end(eSceneDraw&) override { ++ended; }
    void assignEffect(eTriMesh*) override {}

    int begun = 0;
    int ended = 0;
    int pending = 0;
    std::vector<int> batches;
    std::vector<eMatrix4> matrices;
};

class MultiTransformTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        setMultiTransformDrawer(&drawer);
        grass->attachChild(new egeo::Plane(eString("tuft"), nullptr, nullptr, 1.0f, 1.0f, false, 1, 1));
        // In this state all 61 instances of the batch test reach the drawer.
        context.cullState = eSceneDraw::INSIDE;
    }
    void TearDown() override {
        setMultiTransformDrawer(nullptr);
        SceneTest::TearDown();
    }
    // An instance standing at depth in front of the viewer (who looks along -z).
    void placeAt(int index, float x, float depth) {
        eMatrix4 m = eMatrix4::identity();
        m[3][0] = x;
        m[3][2] = -depth;
        grass->setInstance(index, m);
    }

    RecordingDrawer drawer;
    eRecordingDraw context;
    eRef<eMultiTransform> grass{new eMultiTransform()};
};

TEST_F(MultiTransformTest, VisibleInstancesGoInBatchesOfSixty) {
    grass->setSwayFactor(0.0f);
    // One more than a batch holds, so the instances split into 60 and 1, with end still called
    // once.
    grass->setInstanceCount(61);
    grass->draw(context);
    EXPECT_EQ(drawer.batches, (std::vector<int>{60, 1}));
    EXPECT_EQ(drawer.ended, 1);

    drawer.batches.clear();
    // The node repeats a single child; a second one silences it until it is detached.
    grass->attachChild(new eGroup(eString("second")));
    grass->draw(context);
    EXPECT_TRUE(drawer.batches.empty()) << "two children";
    grass->detachChild(grass->child(1));

    grass->setInstanceCount(0);
    grass->draw(context);
    EXPECT_TRUE(drawer.batches.empty()) << "no instances";

    // Instances are needed again here, or the empty list below would only repeat the case above.
    grass->setInstanceCount(3);
    eRef<eRefMsg> option(new eRefMsg(eString("parseOption"), new eString2(eString("-nomx"))));
    // The option is handed over without a node, yet it stops this one from drawing: the switch is
    // not kept per node.
    EXPECT_EQ(eMultiTransform::meta(nullptr, option.get()), 1);
    grass->draw(context);
    EXPECT_TRUE(drawer.batches.empty()) << "-nomx";
}

TEST_F(MultiTransformTest, DistantInstancesFlattenAndTheFarOnesGo) {
    grass->setSwayFactor(0.0f);
    // The fade starts at 100 and is 100 long, so instances vanish at 200. With q = (200 - depth) /
    // 100 the height at the tested points is 2 x q x q: depth 190 gives q = 0.1 and 0.02.
    grass->setFade(100.0f, 100.0f);
    grass->setInstanceCount(4);
    placeAt(0, 0.0f, 100.0f); // at the fade start: full height
    placeAt(1, 0.0f, 150.0f); // half way: e(0.5) = 0.5
    placeAt(2, 0.0f, 200.0f); // at far: skipped
    placeAt(3, 0.0f, 190.0f); // q = 0.1: e = 0.02
    grass->draw(context);
    // The skipped instance takes no slot, so matrices[2] belongs to instance 3.
    ASSERT_EQ(drawer.matrices.size(), 3u);
    EXPECT_FLOAT_EQ(drawer.matrices[0][2][2], 1.0f);
    EXPECT_FLOAT_EQ(drawer.matrices[1][2][2], 0.5f);
    EXPECT_NEAR(drawer.matrices[2][2][2], 0.02f, 1e-6f);
    EXPECT_EQ(drawer.matrices[0][2][0], 0.0f) << "no sway at factor 0";
}

TEST_F(MultiTransformTest, SwayShearsTheUpRowWithTheWind) {
    grass->setInstanceCount(1);
    // x = 64 adds 0.0109375 x 64 = 0.7 to the wave's argument while y stays 0, so the two sheared
    // elements get different values.
    placeAt(0, 64.0f, 10.0f);
    context.time = 30.0f;
    grass->setSwayFactor(0.5f);
    grass->draw(context);
    ASSERT_EQ(drawer.matrices.size(), 1u);
    // Below 0.9 the frequency doubles; the amplitude is 1/9 over the factor.
    float phase = 2.0f * 0.5f * 3.0f * 3.1415927f / 120.0f * 30.0f;
    // A base wave with its second and fourth harmonics at lesser strength. Time 30 makes the phase
    // 0.75 pi, about 2.356.
    auto wave = [](float a) { return std::sin(a) + 0.25f * std::sin(2 * a) + 0.1f * std::sin(4 * a); };
    EXPECT_NEAR(drawer.matrices[0][2][0], 0.2222222f * wave(0.0109375f * 64.0f - phase), 1e-5f);
    EXPECT_NEAR(drawer.matrices[0][2][1], 0.2222222f * wave(-phase), 1e-5f);
    // The sway changes only x and y of the up row, so the height stays as it was.
    EXPECT_FLOAT_EQ(drawer.matrices[0][2][2], 1.0f);
}

TEST_F(MultiTransformTest, OldArchivesConvertMatricesAndNewOnesKeepPackedBytes) {
    grass->setInstanceCount(2);
    eMatrix4 m = eMatrix4::identity();
    // 0.5 x 64 = 32 and 40 / 2 = 20 are whole numbers, so packing holds them exactly and both
    // versions can be compared for equality.
    m[0][0] = 0.5f;
    m[3][1] = 40.0f;
    grass->setInstance(1, m);
    grass->setFade(10.0f, 20.0f);
    for (int version : {176, 177}) {
        SCOPED_TRACE(version);
        eRef<eRefCounter> back = readArchive(archiveBytes(grass.get(), version));
        ASSERT_TRUE(back && back->isKindOf(&eMultiTransform::typeInfo));
        auto* copy = static_cast<eMultiTransform*>(back.get());
        ASSERT_EQ(copy->getInstanceCount(), 2);
        EXPECT_EQ(copy->getInstance(1)[0][0], 0.5f);
        EXPECT_EQ(copy->getInstance(1)[3][1], 40.0f);
        // Instance 0 was not set by the test, so setInstanceCount itself must have given it a
        // usable matrix.
        EXPECT_EQ(copy->getInstance(0)[1][1], 1.0f);
    }
}

TEST_F(MultiTransformTest, AnInstanceOutsideTheListIsFatalNamingTheNode) {
    grass->setName(eString("meadow"));
    // Valid indices are now 0 and 1, which makes 2 the first one outside.
    grass->setInstanceCount(2);
    EXPECT_EQ(fatalMessage([&] { grass->setInstance(2, eMatrix4::identity()); }),
              "eMultiTransform 'meadow': instance 2 set, but the node has 2.");
}

TEST_F(MultiTransformTest, BoundsCoverEveryInstance) {
    // Instance 0 is left as the count made it, at the origin and unscaled, and gives the left
    // edge.
    grass->setInstanceCount(2);
    eMatrix4 big = eMatrix4::identity();
    big[0][0] = big[1][1] = big[2][2] = 1.5f;
    big[3][0] = 100.0f;
    grass->setInstance(1, big);
    const eSphere& bound = grass->getBound();
    // From the first tuft's left edge to the big one's right edge.
    float r = grass->getProtoSphere().radius;
    // With r = 1 the ends would be -1 and 101.5, hence centre 50.25 and radius 51.25.
    float left = -r;
    float right = 100.0f + 1.5f * r;
    EXPECT_NEAR(bound.centre.x, (left + right) / 2.0f, 1e-3f);
    EXPECT_NEAR(bound.radius, (right - left) / 2.0f, 1e-3f);
    EXPECT_NEAR(grass->getInstanceRadius(),
                grass->getProtoSphere().centre.length() * 1.5f + grass->getProtoSphere().radius, 1e-4f);

    eRef<eMultiTransform> empty(new eMultiTransform());
    // A group without children has a negative radius, which stands for empty. Three instances of
    // nothing must stay empty rather than yield a sphere around their places.
    empty->attachChild(new eGroup(eString("nothing")));
    empty->setInstanceCount(3);
    EXPECT_LT(empty->getBound().radius, 0.0f);
    EXPECT_LT(empty->getProtoSphere().radius, 0.0f);
}

} // namespace

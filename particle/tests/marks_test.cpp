// The ribbon behind a bone: how many samples it keeps and when it records, "reset", the far edge
// without a second bone, and the strip written from the samples (fades, degenerate rest).
#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/msg.h"
#include "particle/marks.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

namespace {

class Marks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        eScene::setCurrent(scene.get());
        marks->prepareRibbon(20);
        bone = new eTransform(eString("stick"));
        marks->bone1 = bone.get();
    }
    void TearDown() override { eScene::setCurrent(nullptr); }

    // The bone at x, one sub-step of one frame, the scene's clock moved on with it.
    void stepAt(float x) {
        eSRP at = eSRP::identity();
        at.position = ePoint3(x, 0.0f, 0.0f);
        bone->setSRP(at);
        bone->updateWorldSRP();
        marks->record(1.0f);
        scene->animation()->setOuterTime(scene->animation()->outerTime() + 1.0f);
    }
    std::size_t records() const { return marks->modifier->records.size(); }

    eRef<eScene> scene{new eScene};
    eRef<eMarks> marks{new eMarks};
    eRef<eTransform> bone;
};

TEST_F(Marks, RecordsTwentySamplesThenStopsAddingThoughTheWindowLasts) {
    for (int frame = 0; frame < 20; ++frame)
        stepAt(float(frame));
    EXPECT_EQ(records(), 20u) << "the twentieth sample is taken at frame 19";
    for (int frame = 20; frame < 40; ++frame)
        stepAt(float(frame));
    EXPECT_EQ(records(), 20u);
    EXPECT_EQ(marks->modifier->records.back().near.x, 19.0f);

    // "reset" clears at once and records from the start again; "stop" ends recording.
    eMsg reset("reset");
    EXPECT_EQ(eMarks::meta(marks.get(), &reset), 1);
    EXPECT_EQ(records(), 0u);
    stepAt(5.0f);
    EXPECT_EQ(records(), 1u);
    eMsg stop("stop");
    eMarks::meta(marks.get(), &stop);
    stepAt(6.0f);
    EXPECT_EQ(records(), 1u);

    // Restart leaves nothing recording.
    marks->restart();
    stepAt(7.0f);
    EXPECT_EQ(records(), 0u);
}

TEST_F(Marks, WithoutASecondBoneTheFarEdgeFollowsTheOffset) {
    eSRP scaled = eSRP::identity();
    scaled.position = ePoint3(10.0f, 0.0f, 0.0f);
    scaled.scale = 2.0f;
    bone->setSRP(scaled);
    bone->updateWorldSRP();
    marks->record(1.0f);
    ASSERT_EQ(records(), 1u);
    const ePoint3 far = marks->modifier->records[0].far;
    // 100 along the bone's negative y, in the bone's frame.
    EXPECT_NEAR(far.x, 10.0f, 1e-3f);
    EXPECT_NEAR(far.y, -200.0f, 1e-3f);
}

TEST_F(Marks, OneSampleDrawsOnlyInvisibleTriangles) {
    stepAt(3.0f);
    eGeoSet* set = marks->mesh->getGeoSet();
    marks->modifier->fill(set, 0.0f, false);
    EXPECT_TRUE(marks->mesh->isVisible());
    for (int v = 0; v < set->numVertices; ++v)
        ASSERT_EQ(set->colors->data[v].w, 0.0f) << v;
    EXPECT_EQ(set->points[0]->data[0].x, 0.0f) << "no segment: every vertex at the origin";

    marks->modifier->clearRecords();
    marks->modifier->fill(set, 0.0f, false);
    EXPECT_FALSE(marks->mesh->isVisible()) << "hidden without samples";
}

TEST_F(Marks, TheStripFadesAtItsTailAndByAge) {
    stepAt(0.0f);
    stepAt(10.0f);
    stepAt(20.0f);
    eGeoSet* set = marks->mesh->getGeoSet();
    // Drawn at frame 2: the samples are 2, 1 and 0 frames old.
    marks->modifier->fill(set, 2.0f, false);
    const ePoint4* colour = set->colors->data;
    const ePoint4* position = set->points[0]->data;
    // The first segment fades in: t = 0, 0.25, 0.5, 0.75; the last is whole, with its fifth pair.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (int m = 0; m < 9; ++m) {
        EXPECT_NEAR(colour[2 * m].w, expected[m], 1e-5f) << m;
        EXPECT_NEAR(position[2 * m].x, 2.5f * float(m), 1e-4f) << m;
        EXPECT_NEAR(position[2 * m + 1].y, -100.0f, 1e-4f) << m;
        EXPECT_NEAR(set->texCoords[0]->data[2 * m].x, float(m) / 16.0f, 1e-6f) << m;
    }
    EXPECT_EQ(colour[18].w, 0.0f) << "the rest is degenerate";
    EXPECT_EQ(position[18].x, 20.0f) << "at the last edge";

    // Later the samples fade by age: full for blendOffset 3 frames, then out over blendTime 4.
    marks->modifier->fill(set, 5.5f, false);
    EXPECT_NEAR(colour[2 * 4].w, 0.625f, 1e-5f) << "taken at frame 1, 4.5 frames old";
    EXPECT_NEAR(colour[2 * 8].w, 0.875f, 1e-5f) << "taken at frame 2, 3.5 frames old";
    marks->modifier->fill(set, 9.0f, false);
    EXPECT_EQ(colour[2 * 4].w, 0.0f) << "8 frames old";
    // Once recording has ended the head fades too.
    marks->modifier->fill(set, 2.0f, true);
    EXPECT_NEAR(colour[2 * 4].w, 0.75f, 1e-5f) << "(3 - 0) / 4 at the last segment's start";
    EXPECT_NEAR(colour[2 * 7].w, 0.0f, 1e-5f) << "(3 - 3) / 4";
}

} // namespace

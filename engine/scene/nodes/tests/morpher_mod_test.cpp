/*
 * Drives a morpher modifier over a three-vertex set and checks the vertices it writes: the
 * automatic blink, targets chosen by an index controller, archiving, cloning and vertex remapping.
 * The fixture makes a scene current, gives the set two copies of its points and normals, and loads
 * an open and a shut target. A frame then passes from the scene's time and step, through the
 * global draw frame number, into apply, which writes the set's current copy. The order matters,
 * since apply compares the scene time and frame number with those kept from its last call.
 */
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/morpher_mod.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/exception.h"
#include "lang/random.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float PI = 3.14159265358979f;

// A three-vertex face: target 0 open (y = 0), target 1 shut (y = 10); normals likewise.
eMorpherTarget* target(float y) {
    // Positions lie at z = 1 and normals at z = 0, so the two arrays never hold equal points.
    return new eMorpherTarget(pointArray({ePoint3(0, y, 1), ePoint3(1, y, 1), ePoint3(2, y, 1)}),
                              pointArray({ePoint3(0, y, 0), ePoint3(1, y, 0), ePoint3(2, y, 0)}));
}

class Morpher : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = new eScene;
        eScene::setCurrent(scene);
        set = new eGeoSet;
        set->numVertices = 3;
        // The two copies get arrays of their own, so a write to one cannot show up in the other.
        for (int copy = 0; copy < 2; ++copy) {
            set->points[copy] = pointArray({ePoint3(), ePoint3(), ePoint3()});
            set->normals[copy] = pointArray({ePoint3(), ePoint3(), ePoint3()});
        }
        morpher = new eMorpherMod;
        morpher->targets().pushRef(target(0.0f));
        morpher->targets().pushRef(target(10.0f));
    }
    // One drawn frame a step on.
    void drawFrame(float step) {
        // Time and step move together, so a step of 0 gives a new drawn frame in which scene time
        // stands still and the blink timer does not advance.
        scene->time += step;
        scene->step = step;
        setModifierDrawFrame(++frame);
        morpher->apply(set);
    }
    // Both targets are flat in y, so one vertex is enough: the weight of the shut target is y /
    // 10.
    float shownY() const { return set->points[set->currentCopy]->data[1].y; }

    eRef<eScene> scene;
    eRef<eGeoSet> set;
    eRef<eMorpherMod> morpher;
    int frame = 0;
};

// The timer advances once per drawn frame in which scene time moved; a blink peaks at its middle
// and lasts five frames; then the next one is 30 to 60 frames away.
TEST_F(Morpher, TheBlinkTimerFollowsDrawnFramesAndSceneTime) {
    struct Case {
        const char* what;
        float timerBefore;
        float step;
        // The two conditions are switched apart because the timer needs both: with either one
        // false it stays at 10 although the step is 1.
        bool newDrawFrame, sceneTimeMoves;
        float timerAfter;
        // The weight is the sine of pi times the elapsed part of the blink. One frame into the
        // five gives sin(pi / 5), about 0.588, so y is about 5.88; 2.5 frames give 1 and y = 10.
        float weight;
    } cases[] = {
        {"between blinks", 10, 1, true, true, 11, 0},
        {"scene time standing still", 10, 1, true, false, 10, 0},
        {"the same drawn frame", 10, 1, false, true, 10, 0},
        {"the blink starts", 59, 1, true, true, 60, 0},
        {"a fifth in", 60, 1, true, true, 61, std::sin(PI / 5)},
        {"the middle", 62, 0.5f, true, true, 62.5f, 1},
        {"the last frame", 64, 1, true, true, 65, 0},
    };
    for (const Case& c : cases) {
        morpher->blinkInterval = 60;
        morpher->blinkTimer = c.timerBefore;
        if (c.newDrawFrame)
            ++frame;
        setModifierDrawFrame(frame);
        // Setting the field to the current number makes this apply look like a second one within
        // the same drawn frame.
        morpher->lastDrawFrame = c.newDrawFrame ? frame - 1 : frame;
        scene->step = c.step;
        // Kept before the time moves, so apply sees a difference of one step, or none when the
        // case holds time still.
        morpher->lastSceneTime = scene->time;
        if (c.sceneTimeMoves)
            scene->time += c.step;
        morpher->apply(set);
        EXPECT_FLOAT_EQ(morpher->blinkTimer, c.timerAfter) << c.what;
        EXPECT_NEAR(shownY(), 10 * c.weight, 1e-5f) << c.what;
        EXPECT_NEAR(set->normals[set->currentCopy]->data[2].y, 10 * c.weight, 1e-5f) << c.what;
    }
    // Past the blink: the timer restarts and the next interval is drawn from the shared generator.
    morpher->blinkTimer = 65.5f;
    // The half frame past the blink's end at 65 is dropped, not carried over: after steps of 0 and
    // 1 the timer is exactly 1, not 1.5.
    drawFrame(0.0f);
    drawFrame(1.0f);
    EXPECT_EQ(morpher->blinkTimer, 1.0f);
    EXPECT_GE(morpher->blinkInterval, 30.0f);
    EXPECT_LT(morpher->blinkInterval, 60.0f);
}

TEST_F(Morpher, BetweenBlinksTheSetHoldsTargetZeroExactly) {
    // Junk in all four components, so the check below fails if apply leaves any part of the point
    // unwritten.
    set->points[0]->data[0] = ePoint4(9, 9, 9, 9);
    for (int i = 0; i < 20; ++i)
        drawFrame(1.0f);
    const e3fXArray* open = morpher->targets()[0]->positions;
    // Bytes are compared rather than floats: at weight 0 the result has to be target zero itself,
    // w included, not a blend that comes close.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&set->points[0]->data[i], &open->data[i], sizeof(ePoint4)), 0) << i;
    set->currentCopy = 1;
    drawFrame(1.0f);
    EXPECT_EQ(set->points[1]->data[2].x, 2.0f) << "the current copy is written";

    eScene::setCurrent(nullptr);
    // A mark that a working apply would overwrite with 2.
    set->points[1]->data[2].x = -5.0f;
    morpher->apply(set);
    EXPECT_EQ(set->points[1]->data[2].x, -5.0f) << "no scene: nothing at all";
}

TEST_F(Morpher, AnIndexControllerChoosesTheTargets) {
    morpher->targets().pushRef(target(20.0f));
    eRef<ePivot> face(new ePivot(eString("face")));
    auto* blocks = new eBlockIndexCtrl;
    // The block answers index 2, the target at y = 20 added above.
    blocks->addBlock(eBlockRange{2, 0, 0, 100, 0});
    auto* index = new eMultiBlockIndexCtrl;
    index->perTrack().pushRef(blocks);
    index->setPivot(face);
    morpher->setIndexCtrl(index);
    // Well inside a blink, where the morpher's own blending would show part of target 1; the
    // controller's answer overrides it and sets the timer back to 0.
    morpher->blinkTimer = 62.5f;
    drawFrame(1.0f);
    EXPECT_EQ(shownY(), 20.0f) << "the same target twice at weight 0";
    EXPECT_EQ(morpher->blinkTimer, 0.0f);

    index->perTrack()[0] = nullptr;
    // 62 plus the step of 0.5 is 62.5, the middle of a blink at the interval of 60, so target 1
    // shows in full.
    morpher->blinkTimer = 62.0f;
    drawFrame(0.5f);
    EXPECT_NEAR(shownY(), 10.0f, 1e-5f) << "no answer: the morpher blinks on its own";
}

TEST_F(Morpher, ArchivesShareTheIndexControllerAndRefuseMismatchedTargets) {
    // What is read back hangs off a parent group and the scene its boxes name, which no scene
    // teardown releases here.
    [[maybe_unused]] LeaksIgnored leaks;
    eRef<eGroup> root(new eGroup(eString("root")));
    auto* index = new eMultiBlockIndexCtrl;
    index->perTrack().pushRef(new eBlockIndexCtrl);
    eMorpherMod* other = new eMorpherMod;
    // The same target object sits at index 1 in one morpher and at index 0 in the other, so the
    // test can see whether sharing survives the archive.
    other->targets().pushRef(morpher->targets()[1]);
    for (eMorpherMod* each : {morpher.get(), other}) {
        auto* mesh = new eTriMesh(eString("face"), root, nullptr, 0, 0, 0, 1, 1, 1);
        mesh->geoSet = set;
        mesh->setModifier(each);
        each->setIndexCtrl(index);
    }
    // Any value but -1 would do: it shows that the archive does not bring the frame number back.
    morpher->lastDrawFrame = 7;
    eRef<eGroup> back = roundTrip(root.get(), 177);
    ASSERT_TRUE(back);
    auto* first = static_cast<eMorpherMod*>(static_cast<eTriMesh*>(back->child(0))->modifier.get());
    auto* second = static_cast<eMorpherMod*>(static_cast<eTriMesh*>(back->child(1))->modifier.get());
    ASSERT_TRUE(first->indexCtrl());
    EXPECT_EQ(first->indexCtrl(), second->indexCtrl());
    EXPECT_EQ(first->indexCtrl()->perTrack().count(), 1);
    EXPECT_EQ(first->targets()[1], second->targets()[0]);
    EXPECT_TRUE(first->targets()[0]->equals(morpher->targets()[0]));
    EXPECT_FALSE(first->targets()[0]->equals(morpher->targets()[1]));
    EXPECT_EQ(first->lastDrawFrame, -1);

    eRef<eMorpherMod> clone(static_cast<eMorpherMod*>(eCloner().clone(morpher)));
    // A clone shares the target objects with its source but starts without an index controller.
    EXPECT_EQ(clone->indexCtrl(), nullptr);
    EXPECT_EQ(clone->targets()[0], morpher->targets()[0].get());
    EXPECT_EQ(clone->blinkInterval, 60.0f);

    other->targets().pushRef(new eMorpherTarget(pointArray({ePoint3()}), pointArray({ePoint3()})));
    // Writing accepts the short target; its vertex count is checked on reading, so only
    // readArchive stands in the try block.
    const std::vector<std::uint8_t> bytes = archiveBytes(root.get(), 177);
    try {
        readArchive(bytes, 1, 177);
        FAIL() << "a target of one vertex on a set of three";
    } catch (const eErrorfException& error) {
        EXPECT_NE(std::string(error.getMessage().c_str())
                      .find("mesh \"face\": morph target 1 does not hold the set's 3"),
                  std::string::npos)
            << error.getMessage().c_str();
    }
}

TEST_F(Morpher, RemappingReordersEveryTargetOnce) {
    // The new target reuses the normals of target 0 and the positions of target 1, so a remap that
    // simply went from target to target would reorder these arrays twice.
    morpher->targets().pushRef(
        new eMorpherTarget(morpher->targets()[0]->normals, morpher->targets()[1]->positions));
    // Entry i names the old vertex that becomes vertex i, so four entries turn three vertices into
    // four, with old vertex 0 doubled. x goes from 0, 1, 2 to 2, 0, 0, 1; a second pass would give
    // 0, 2, 2, 0.
    eRef<eGeoArray<ushort>> order(ushortArray({2, 0, 0, 1}));
    morpher->remapVertices(order);
    const e3fXArray* positions = morpher->targets()[1]->positions;
    ASSERT_EQ(positions->count, 4);
    EXPECT_EQ(positions->data[0].x, 2.0f);
    EXPECT_EQ(positions->data[2].x, 0.0f);
    EXPECT_EQ(positions->data[3].x, 1.0f) << "a shared array is reordered once";
    // -1 means that the targets all hold the given number of vertices; otherwise the index of one
    // that does not comes back.
    EXPECT_EQ(morpher->mismatchedTarget(4), -1);
    EXPECT_EQ(morpher->mismatchedTarget(3), 0);
}

} // namespace

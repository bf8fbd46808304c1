// The jumping course's built media read with the program's classes: the horse model holds every
// bone and end the horse's physics and the riding link look up by name, its legs skinned on them;
// the course level holds the course spline and three obstacles, each with one bar under the node
// whose name gives the bar's length, and no ball.
#include "app/tests/built_media_test.h"
#include "engine/anim/animate.h"
#include "engine/anim/track.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/hero/belka.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "script/runtime/actor/actor.h"
#include "sound/snd_emiter.h"
#include "sound/sound_ctrl.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CourseMedia : public BuiltMediaTest {};

TEST_F(CourseMedia, TheHorseModelHoldsTheBonesTheRidingLooksUpAndItsLegsAreSkinnedOnThem) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> horse = load("figures/horse/_build/_output.ar");
    ASSERT_TRUE(horse);
    for (const char* name : {"Neck", "Neck1", "Neck2", "Spine2", "Spine", "Spine1", "LeftHip", "RightHip",
                             "RightShoulder", "LeftShoulder", "LeftFinger_end", "RightFinger_end",
                             "LeftToe_end", "RightToe_end", "tail01", "+zub"})
        EXPECT_TRUE(findNodeByNameAndType(horse.get(), eString(name), &eTransform::typeInfo)) << name;

    struct Leg {
        const char* mesh;
        const char* top;
        const char* end;
    };
    const Leg legs[] = {{"leg_fore_left", "LeftShoulder", "LeftFinger_end"},
                        {"leg_fore_right", "RightShoulder", "RightFinger_end"},
                        {"leg_hind_left", "LeftHip", "LeftToe_end"},
                        {"leg_hind_right", "RightHip", "RightToe_end"}};
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.mesh);
        eNode* node = findNode(horse.get(), eString(leg.mesh));
        ASSERT_TRUE(node && node->isKindOf(&eTriMesh::typeInfo));
        eModifier* modifier = static_cast<eTriMesh*>(node)->getModifier();
        ASSERT_TRUE(modifier && modifier->isKindOf(&ePhyTriMesh::typeInfo));
        auto* skin = static_cast<ePhyTriMesh*>(modifier);
        EXPECT_GE(skin->findBoneIndexByName(leg.top), 0);
        EXPECT_GE(skin->findBoneIndexByName(leg.end), 0);
    }

    // The hooves stand on the actor's origin and the rider's seat is on the back.
    auto placeOf = [&](const char* name) {
        eNode* node = findNodeByNameAndType(horse.get(), eString(name), &eTransform::typeInfo);
        return node ? getSRPToActor(static_cast<eTransform*>(node)).position : ePoint3(0.0f, 0.0f, -1000.0f);
    };
    for (const Leg& leg : legs)
        EXPECT_NEAR(placeOf(leg.end).z, 0.0f, 0.5f) << leg.end;
    EXPECT_GT(placeOf("+zub").z, 150.0f);
    EXPECT_LT(placeOf("Neck2").y, placeOf("tail01").y) << "the nose points along -y";

    eRef<eGroup> rider = load("figures/rider/_build/_output.ar");
    ASSERT_TRUE(rider);
    EXPECT_TRUE(findNode(rider.get(), &Actor::typeInfo));
}

// The horse's flight forces follow the frame of its "jump" track, and the riding link plays the
// horse's track on the rider: the rider carries each of the horse's tracks with the same length and
// loop type, the mount outlasts the frames in which the link lifts the rider (30 to 45), and the jump
// moves the horse's body.
TEST_F(CourseMedia, TheRiderCarriesEveryTrackOfItsHorse) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> horseScene = load("figures/horse/_build/_output.ar");
    eRef<eGroup> riderScene = load("figures/rider/_build/_output.ar");
    ASSERT_TRUE(horseScene && riderScene);
    auto* horse = static_cast<Actor*>(findNode(horseScene.get(), &Actor::typeInfo));
    auto* rider = static_cast<Actor*>(findNode(riderScene.get(), &Actor::typeInfo));
    ASSERT_TRUE(horse && rider);
    for (const char* name : {"canter", "jump", "mount"})
        EXPECT_GE(horse->animation()->findTrack(eString(name)), 0) << name;
    for (int i = 0; i < horse->animation()->trackCount(); ++i) {
        const eTrack* mine = horse->animation()->track(i);
        SCOPED_TRACE(mine->name().c_str());
        const int found = rider->animation()->findTrack(mine->name());
        ASSERT_GE(found, 0);
        const eTrack* theirs = rider->animation()->track(found);
        EXPECT_EQ(mine->rangeEnd() - mine->rangeStart(), theirs->rangeEnd() - theirs->rangeStart());
        EXPECT_EQ(mine->loopMode(), theirs->loopMode());
    }
    const eTrack* mount = horse->animation()->track(horse->animation()->findTrack(eString("mount")));
    EXPECT_EQ(mount->loopMode(), LOOP_SINGLE);
    EXPECT_GT(mount->rangeEnd() - mount->rangeStart(), 45.0f) << "the mount ends after the rider is on";
    EXPECT_GE(rider->animation()->findTrack(eString("walk")), 0) << "the walk to the horse";
    const int jump = horse->animation()->findTrack(eString("jump"));
    ASSERT_GE(jump, 0);
    EXPECT_EQ(horse->animation()->track(jump)->loopMode(), LOOP_SINGLE);
    EXPECT_GT(horse->animation()->track(jump)->rangeEnd(), 36.0f) << "the flight's late frames";
    auto* spine = static_cast<eTransform*>(
        findNodeByNameAndType(horseScene.get(), eString("Spine"), &eTransform::typeInfo));
    ASSERT_TRUE(spine);
    EXPECT_TRUE(spine->getSRPCtrl()) << "the jump lifts the body";
}

// The course levels hold three obstacles; contest01's longer round holds eleven.
TEST_F(CourseMedia, TheCoursesHaveTheirSplineAndObstaclesWithOneBarEach) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    const struct {
        const char* level;
        int obstacles;
    } cases[] = {{"levels/course01/_build/_output.ar", 3},
                 {"levels/mpcourse01/_build/_output.ar", 3},
                 {"levels/contest01/_build/_output.ar", 11}};
    for (const auto& [level, count] : cases) {
        SCOPED_TRACE(level);
        eRef<eGroup> scene = load(level);
        ASSERT_TRUE(scene);
        EXPECT_TRUE(findNodeByNameAndType(scene.get(), eString("spline"), &eBezierSplineNode::typeInfo));
        EXPECT_FALSE(findNode(scene.get(), eString("g_ball01")));

        eArray<eNode*> obstacles;
        collectNodesByNameStartsWith(obstacles, scene.get(), eString("gpobjects\\obstacle_"),
                                     &Actor::typeInfo);
        ASSERT_EQ(obstacles.count(), count);
        for (eNode* obstacle : obstacles) {
            EXPECT_EQ(obstacle->getName(), "gpobjects\\obstacle_120_200_30");
            eArray<eNode*> bars;
            collectNodesByNameStartsWith(bars, obstacle, eString("+belka"), &Actor::typeInfo);
            ASSERT_EQ(bars.count(), 1);
            float length = 0.0f;
            ASSERT_TRUE(bars[0]->getParent());
            EXPECT_TRUE(eBelka::parseBarLength(bars[0]->getParent()->getName(), length));
            EXPECT_EQ(length, 200.0f);
        }
    }
}

// The horse's canter beats its three hoof falls from the figure's own "_sound" folder: walked frame
// by frame over two turns of the 20-frame clip, each key plays once in each turn, in order.
TEST_F(CourseMedia, TheHorsesCanterTrackBeatsEachHoofOncePerTurn) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> horse = load("figures/horse/_build/_output.ar");
    ASSERT_TRUE(horse);
    auto* actor = static_cast<Actor*>(findNode(horse.get(), &Actor::typeInfo));
    ASSERT_TRUE(actor);
    ASSERT_GT(actor->animation()->trackCount(), 0);
    EXPECT_EQ(actor->animation()->track(0)->name(), "canter");
    auto* emitter =
        static_cast<eSndEmiter*>(findNodeByNameAndType(horse.get(), eString("hoofs"), &eSndEmiter::typeInfo));
    ASSERT_TRUE(emitter);
    ASSERT_GE(emitter->tracks().count(), 1);
    eSoundCtrl* canter = emitter->tracks()[0];
    ASSERT_TRUE(canter);
    EXPECT_EQ(canter->afterMode, OORT_LOOP);
    EXPECT_EQ(canter->end - canter->start, 20.0f);
    for (const eSoundKey& key : canter->keys)
        EXPECT_TRUE(fs::is_regular_file(fs::path(QUILL_BUILD_MEDIA) / "figures/horse/_sound" /
                                        key.sampleName.c_str()))
            << key.sampleName.c_str();

    std::vector<std::pair<float, long long>> played;
    for (int frame = 0; frame < 40; ++frame)
        canter->walk(float(frame), float(frame + 1),
                     [&](const eSoundKey& key, long long cycle) { played.emplace_back(key.time, cycle); });
    const std::vector<std::pair<float, long long>> expected = {{0, 0}, {5, 0}, {10, 0},
                                                               {0, 1}, {5, 1}, {10, 1}};
    EXPECT_EQ(played, expected);
}

} // namespace

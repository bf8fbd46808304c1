/*
 * Exercises a setter that enables one of three level groups under an actor by the viewer's
 * distance, and that stops updates in subtrees with nothing to animate. The fixture builds the
 * actor and its groups; a test sets limits if it needs them, calls begin, then moves the viewer
 * and runs the post-update callbacks, where the level is chosen. The update flags are already
 * settled in begin.
 */
#include "engine/render/scene_setters.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

namespace {

// Reports that it is not animated, yet the transform carrying it is expected to keep updating:
// having a controller is what counts.
class StillSRPCtrl : public eCtrl<eSRP> {
public:
    bool isAnimated() override { return false; }
    eSRP evaluate(float) override { return eSRP::identity(); }
};

// An application whose viewer stands where the test puts it.
class ViewerApplication : public eApplication {
public:
    eObserver* getObserver() override { return viewer.get(); }
    eRef<eObserver> viewer{new eObserver(eString("viewer"))};
};

struct LODSetterFixture : ::testing::Test {
    LODSetterFixture() {
        rider->setName(eString("rider"));
        for (const char* name : {"+LOD_1", "+LOD_2", "+LOD_3"})
            levels.push_back(new eGroup(eString(name), rider.get()));
    }
    // The destructor body runs before the members are destroyed, so end still finds the actor and
    // the application alive.
    ~LODSetterFixture() override { setter->end(rider.get(), nullptr); }

    // The level chosen after a post-update with the viewer at that distance.
    int levelAt(float distance) {
        // The rider is never moved, so the viewer's x alone sets the distance.
        application.viewer->setPosition(ePoint3(distance, 0.0f, 0.0f));
        application.callPostUpdateCallbacks();
        return setter->currentLevel();
    }
    // Packs the enabled levels into decimal digits: level 2 alone gives 2, levels 1 and 3 together
    // give 13, none gives 0. Comparing with a single level therefore also catches extra ones.
    int enabledLevel() const {
        int enabled = 0;
        for (int i = 0; i < 3; ++i)
            if (levels[i]->isEnabled())
                enabled = enabled * 10 + i + 1;
        return enabled;
    }

    ViewerApplication application;
    eRef<Actor> rider{new Actor()};
    std::vector<eGroup*> levels;
    eRef<eLODSetter> setter{new eLODSetter()};
};

TEST_F(LODSetterFixture, LevelsFollowTheDistanceWithAHysteresisBand) {
    setter->lod1D = 50.0f;
    setter->lod2D = 100.0f;
    setter->lod3D = 200.0f;
    setter->begin(rider.get(), nullptr);
    // The steps depend on their order, as each starts from the level the last one left. At 55
    // level 1 holds on the way out and level 2 on the way back: going out takes 60, ten past the
    // limit of 50, while coming back takes less than 50.
    struct Step {
        float distance;
        int level;
    } steps[] = {
        {10.0f, 1},
        {55.0f, 1},
        {59.9f, 1},
        {60.0f, 2},
        {55.0f, 2},
        {49.9f, 1},
        {80.0f, 2},
        {150.0f, 3},
        {105.0f, 3},
        {99.0f, 2},
        {205.0f, 2}, // beyond the last limit nothing is
                     // chosen and the current level stays
        {150.0f, 3},
        {209.0f, 3},
        {211.0f, 3},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(levelAt(step.distance), step.level) << "at " << step.distance;
        EXPECT_EQ(enabledLevel(), step.level) << "only the chosen level is enabled, at " << step.distance;
    }
}

TEST_F(LODSetterFixture, WithoutLimitsTheFirstLevelHoldsAndRestartChoosesAgain) {
    setter->begin(rider.get(), nullptr);
    // Starting alone chooses nothing; -1 stands until the first post-update.
    EXPECT_EQ(setter->currentLevel(), -1);
    EXPECT_EQ(levelAt(1.0e6f), 1);
    // Disabled behind the setter's back, to show whether it touches the group again while the
    // level is unchanged.
    levels[0]->setEnabled(false);
    EXPECT_EQ(levelAt(5.0f), 1);
    EXPECT_FALSE(levels[0]->isEnabled()) << "the same level is not chosen twice";
    // Forgets the current level, so the next update chooses level 1 anew and enables its group.
    setter->restart();
    EXPECT_EQ(levelAt(5.0f), 1);
    EXPECT_TRUE(levels[0]->isEnabled());
}

TEST_F(LODSetterFixture, SubtreesWithNothingToAnimateStopUpdating) {
    auto* still = new eTransform();
    still->setName(eString("still"));
    levels[1]->attachChild(still);
    auto* leaf = new eGroup(eString("leaf"), still);
    auto* moving = new eTransform();
    levels[2]->attachChild(moving);
    moving->setSRPCtrl(new StillSRPCtrl());
    // Each node starts with the flag set, so one found cleared afterwards was cleared by begin.
    for (eNode* node :
         std::initializer_list<eNode*>{rider.get(), levels[0], levels[1], levels[2], still, leaf, moving})
        node->setFlags(eNode::UPDATE, true);

    setter->begin(rider.get(), nullptr);

    EXPECT_TRUE(rider->hasFlags(eNode::UPDATE)) << "an actor is a transform of its own kind";
    EXPECT_FALSE(levels[0]->hasFlags(eNode::UPDATE));
    EXPECT_FALSE(levels[1]->hasFlags(eNode::UPDATE));
    EXPECT_FALSE(still->hasFlags(eNode::UPDATE));
    EXPECT_FALSE(leaf->hasFlags(eNode::UPDATE));
    EXPECT_TRUE(levels[2]->hasFlags(eNode::UPDATE))
        << "a group with an animated transform below keeps updating";
    EXPECT_TRUE(moving->hasFlags(eNode::UPDATE));
}

} // namespace

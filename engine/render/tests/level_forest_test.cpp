// The drawn test level's own forest, started as the program and the viewer start the level: the
// actor "grove" runs a script whose wind gadget plants the pony model around the actor, under the
// level's "global_env".
#include "engine/model/forest_helper.h"
#include "engine/render/tests/drawn_level_fixture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/forest.h"
#include "lang/random.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class LevelForest : public DrawnLevelFixture {
protected:
    void SetUp() override {
        // The trees follow the shared sequence: the same start gives the same forest.
        randomSeed = 18;
        loadLevel();
        startLevel();
    }
};

TEST_F(LevelForest, TheGroveActorsWindPlantsItsTreesWhenTheLevelStarts) {
    auto* grove = static_cast<Actor*>(findNodeByNameAndType(scene, eString("grove"), &Actor::typeInfo));
    ASSERT_NE(grove, nullptr) << "the actor proxy was replaced by its actor";
    auto* wind = static_cast<eForestHelper*>(grove->findGadget(&eForestHelper::typeInfo));
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->name(), "wind");
    EXPECT_EQ(wind->mesh, "pony");
    ASSERT_NE(wind->forest, nullptr);
    eForest* forest = wind->forest.get();
    EXPECT_EQ(forest->getParent(), scene->findChild(eString("global_env")));
    EXPECT_EQ(static_cast<eForest*>(scene->findNodeOfType(&eForest::typeInfo)), forest)
        << "the level's one forest";

    // As many trees as the script asks for, each 100 east of the actor give or take 900, and within
    // 1000 north or south, standing on the ground at half to full size.
    ASSERT_EQ(forest->getTreeCount(), wind->n);
    EXPECT_EQ(wind->n, 24);
    const ePoint3 at = grove->getWorldSRP().position;
    EXPECT_EQ(at, ePoint3(-3100, -3000, 0));
    for (int i = 0; i < forest->getTreeCount(); ++i) {
        const eSRP& srp = forest->tree(i).srp;
        EXPECT_LE(std::abs(srp.position.x - (at.x + 100.0f)), 900.0f) << "tree " << i;
        EXPECT_LE(std::abs(srp.position.y - at.y), 1000.0f) << "tree " << i;
        EXPECT_EQ(srp.position.z, 0.0f) << "tree " << i;
        EXPECT_GE(srp.scale, 0.5f) << "tree " << i;
        EXPECT_LE(srp.scale, 1.0f) << "tree " << i;
    }

    EXPECT_TRUE(
        matchesReference("level_forest", drawFrom(ePoint3(-3000, -4300, 300), ePoint3(0, 1000, -250))));
}

} // namespace

// The drawn test level's actor proxy filled the way the program fills it: the proxy names a script
// whose "models" key gives the shared skinned model "swing", and the actor's model cache poses
// the model from its key-frame track. Two frames of the track, each drawn with skinning on the CPU
// and on the card, against reviewed pictures.
#include "engine/model/model_cache.h"
#include "engine/render/tests/drawn_level_fixture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ModelActorPictures : public DrawnLevelFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        loadLevel();
        // The model's buffers follow the skinning switch as the level prepares them.
        setSoftwareSkinning(GetParam());
        startLevel();
    }
    void TearDown() override {
        DrawnLevelFixture::TearDown();
        setSoftwareSkinning(false);
    }

    Picture draw() { return drawFrom(ePoint3(3000, -3450, 220), ePoint3(0, 450, -90)); }
};

TEST_P(ModelActorPictures, TheProxysScriptMakesAModelActorPosedFromItsTrack) {
    eNode* found = findNodeByNameAndType(scene, eString("swinger"), &Actor::typeInfo);
    ASSERT_NE(found, nullptr) << "the actor proxy was replaced by its actor";
    auto* actor = static_cast<Actor*>(found);
    ASSERT_NE(actor->modelCache(), nullptr);
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(3000, -3000, 0));
    // The level plays the first of the model's two tracks.
    ASSERT_EQ(actor->animation()->trackCount(), 2);
    EXPECT_EQ(actor->animation()->track(0)->name(), "swing");
    EXPECT_EQ(actor->animation()->head().trackIndex, 0);

    Picture pictures[2];
    const float frames[2] = {15.0f, 45.0f};
    for (int i = 0; i < 2; ++i) {
        actor->animation()->setFrame(frames[i]);
        pictures[i] = draw();
        EXPECT_TRUE(matchesReference("swing_actor_frame" + std::to_string(int(frames[i])), pictures[i]));
    }
    EXPECT_TRUE(pictures[0].rgba != pictures[1].rgba) << "the ribbon moved between the frames";
}

// The same pictures whether the CPU or the card blends the skin.
INSTANTIATE_TEST_SUITE_P(Skinning, ModelActorPictures, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OnTheCpu" : "OnTheCard");
                         });

} // namespace

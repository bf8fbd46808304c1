/*
 * Covers operations that walk a node tree and change what they find: collision flags, proxies,
 * ambient light, material sides and draw passes. Each of these tests builds a small tree, runs one
 * operation on its root and reads the nodes afterwards. The last test looks at the traversal
 * itself, where an installed link is told about actors' states, and records which nodes reach it.
 */
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/world/al_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SceneActionsTest : public SceneTest {
protected:
    // The state link is a local object of the test that installs it, so the global pointer must
    // not outlive that test.
    void TearDown() override {
        setActorStateLink(nullptr);
        SceneTest::TearDown();
    }
};

TEST_F(SceneActionsTest, TurnCollisionOffCanKeepTheRoot) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eNode* child = new eNode(eString("child"), root);
    root->setNoCollideFlags(0);
    child->setNoCollideFlags(0);
    turnCollisionOff(root, true, false);
    EXPECT_EQ(child->getNoCollideFlags() & 0xFF, 255);
    EXPECT_EQ(root->getNoCollideFlags() & 0xFF, 255) << "the parent recombines its children's flags";
    // This group has no children whose flags could be combined into its own, so its 255 can only
    // come from being switched off directly.
    eRef<eGroup> other(new eGroup(eString("other")));
    other->setNoCollideFlags(0);
    turnCollisionOff(other, false, false);
    EXPECT_EQ(other->getNoCollideFlags() & 0xFF, 255);
}

TEST_F(SceneActionsTest, RemoveActorProxyKeepsHeroAndGeoproxies) {
    eRef<eGroup> root(new eGroup(eString("root")));
    const std::int32_t categories[] = {eProxy::HERO, eProxy::GEOPROXY, eProxy::ENEMY};
    for (std::int32_t category : categories) {
        auto* proxy = new eProxy;
        // The category number goes into the name, so the survivors can be told apart after the
        // removal: p1 is the hero and p5 the geoproxy.
        proxy->setName(eString(("p" + std::to_string(category)).c_str()));
        proxy->setCategory(category);
        root->attachChild(proxy, -1);
    }
    removeActorProxy(root);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->getName(), "p1");
    EXPECT_EQ(root->child(1)->getName(), "p5");
}

TEST_F(SceneActionsTest, RemoveAmbientFromLightsDarkensLightsAndScene) {
    eRef<eScene> scene(new eScene());
    scene->ambientColor = ePoint4(0.5f, 0.5f, 0.5f, 1.0f);
    eEnvironment* environment = new eEnvironment(eString("global_env"), scene);
    // The test keeps its own reference to the light so it can be read after the operation.
    eRef<eDirectionalLight> sun(new eDirectionalLight(eString("sun")));
    environment->addLight(sun);
    removeAmbientFromLights(scene);
    EXPECT_EQ(sun->ambient, ePoint4(0, 0, 0, 1));
    // The colour goes to black but alpha stays 1, for the scene as for the light.
    EXPECT_EQ(scene->ambientColor, ePoint4(0, 0, 0, 1));
}

TEST_F(SceneActionsTest, GeometryMaterialsBecomeTwoSidedAndPassesAreRecombined) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eMaterial> shared(new eMaterial());
    for (const char* name : {"a", "b"}) {
        auto* geometry = new eGeometry();
        geometry->setName(eString(name));
        geometry->setMaterial(shared);
        root->attachChild(geometry, -1);
    }
    // A geometry without a material has to be passed over by the material walk rather than bring
    // it down.
    root->attachChild(new eGeometry(), -1);
    makeMaterialsTwoSided(root);
    EXPECT_TRUE(shared->flags & eMaterial::TWO_SIDED);
    validatePassMasks(root);
    // The root's passes are the combination of its children's, so matching the first child also
    // shows that the geometry without a material adds no further pass.
    EXPECT_EQ(root->getFlags() & eNode::DRAW_PASSES, root->child(0)->getFlags() & eNode::DRAW_PASSES);
}

class Recorder : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        // The base visit's result is not used; the walk goes on whatever it returns.
        eTraverseAction2::visit(node);
        visited.push_back(node->getName().c_str());
        return TRAVERSE_CONTINUE;
    }
    std::vector<std::string> visited;
    std::vector<std::string> walked;
};

TEST_F(SceneActionsTest, OnlyActorsHaveTheirStatesWalked) {
    eRef<eGroup> root(new eGroup(eString("root")));
    Recorder recorder;
    // Notes each actor whose states are walked, and whether it is the action's current actor then.
    struct NoteWalks final : eActorStateLink {
        void walkStates(eNode* node, eTraverseAction2& action) override {
            // This cast holds only because a Recorder is the one action traversed while the link
            // is installed.
            auto& self = static_cast<Recorder&>(action);
            self.walked.push_back(std::string(node->getName().c_str()) + " current " +
                                  (action.currentActor == node ? "yes" : "no"));
            EXPECT_EQ(action.message.action, &action);
        }
    } noteWalks;
    setActorStateLink(&noteWalks);
    new eNode(eString("plain"), root);
    root->traverse(recorder);
    EXPECT_EQ(recorder.visited, (std::vector<std::string>{"root", "plain"}));
    // The link is installed but neither node is an actor, so it must not have been called, and no
    // current actor is left behind.
    EXPECT_TRUE(recorder.walked.empty());
    EXPECT_EQ(recorder.currentActor, nullptr);
}

} // namespace

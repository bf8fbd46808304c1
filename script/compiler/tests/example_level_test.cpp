// The example level as the game loads it: its object archive, built from the level's XML by the
// archiver, holds the watcher, the gate and the lamps by script name; registration compiles
// their scripts and the game stand-in counts the lamps the gate lights.
#include "engine/scene/core/node_search.h"
#include "lang/archive.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/compiler/tests/stand_in_game.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/collision_gadgets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ExampleLevel = CompilerTest;

eRef<eScene> loadExampleLevel() {
    std::ifstream file(EXAMPLE_LEVEL_ARCHIVE, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << EXAMPLE_LEVEL_ARCHIVE;
    eObject* root =
        loadObjectFromArchive(static_cast<const void*>(bytes.data()), int(bytes.size()), 139, 177);
    EXPECT_TRUE(root && root->isKindOf(&eScene::typeInfo));
    return eRef<eScene>(static_cast<eScene*>(root));
}

Actor* actorNamed(eNode* root, const char* name) {
    eNode* node = findNode(root, eString(name));
    return node && node->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(node) : nullptr;
}

// The watcher's trigger is hit as a hero's query would hit it; the gate opens, lights and counts
// its lamps and signals, and the watcher hears of it.
TEST_F(ExampleLevel, TheHeroOpensTheGateThroughTheWatchersTrigger) {
    StandInGame& game = theStandInGame();
    game.progress.clear();
    struct ScriptCache final : eRuntimeLink {
        Script* obtainScript(const char* name) override { return getScript(name); }
    };
    static ScriptCache cache;
    setRuntimeLink(&cache);
    eRef<eScene> scene = loadExampleLevel();
    ASSERT_TRUE(scene);
    Actor* watcher = actorNamed(scene, "watcher");
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->script(), nullptr) << "scripts are bound at registration";
    EXPECT_EQ(watcher->defName(), "scripts/test/Watcher.def");
    EXPECT_NE(findNode(scene, eString("global_env")), nullptr);

    ::testing::internal::CaptureStdout();
    eScene::setCurrent(scene);
    beginScene(scene);
    scene->restoreInitialState(scene->animation());
    launchScene(scene);
    ASSERT_NE(watcher->script(), nullptr);
    ASSERT_EQ(watcher->collisionGadgetCount(), 1);
    auto* trigger = static_cast<eCollision*>(watcher->collisionGadget(0));
    for (int frame = 1; frame <= 5; ++frame) {
        std::cout << "--- frame " << frame << std::endl;
        if (frame == 2)
            trigger->markHit(eCollision::HIT_NORMAL, nullptr);
        scene->update(1.0f, scene->time + 1.0f);
    }
    std::string printed = ::testing::internal::GetCapturedStdout();
    // The gate comes before the watcher in the level, so it sees the request a frame later.
    EXPECT_EQ(printed, "--- frame 1\n--- frame 2\nwatcher: touched\n--- frame 3\n--- frame 4\ngate: opening\n"
                       "--- frame 5\nlamp: on\nlamp: on\ngate: 2 lamps lit\n"
                       "handleSignal 'opened': $/global_env/level/watcher/0: 1 of 1\n"
                       "gate opened\n");
    EXPECT_EQ(game.progress[0], 2.0f);
    endScene(scene);
    eScene::setCurrent(nullptr);
    setRuntimeLink(nullptr);
}

} // namespace

#include "script/compiler/compile_driver.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor.h"
#include "script/runtime/actor_loading.h"
#include "script/runtime/collision_gadgets.h"
#include "script/runtime/runtime_hooks.h"
#include "script/runtime/script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ExampleLevel = CompilerTest;

eRef<Actor> make(const char* script, const char* name) {
    eRef<eNode> node;
    createActor(node, script);
    EXPECT_TRUE(node && node->isKindOf(&Actor::typeInfo)) << script;
    node->setName(eString(name));
    return eRef<Actor>(static_cast<Actor*>(node.get()));
}

// The watcher's trigger is hit as a hero's query would hit it; the gate opens, lights its
// lamps and signals, and the watcher hears of it.
TEST_F(ExampleLevel, TheHeroOpensTheGateThroughTheWatchersTrigger) {
    RuntimeHooks hooks;
    hooks.obtainScript = [](const char* name) { return getScript(name); };
    installRuntimeHooks(&hooks);
    eRef<eScene> scene(new eScene);
    scene->setName(eString("scene"));
    eRef<eGroup> level(new eGroup(eString("level")));
    scene->attachChild(level);
    eRef<Actor> watcher = make("scripts/test/Watcher.def", "watcher");
    level->attachChild(watcher);
    level->attachChild(make("scripts/test/Gate.def", "gate01"));
    level->attachChild(make("scripts/test/Lamp.def", "lamp1"));
    level->attachChild(make("scripts/test/Lamp.def", "lamp2"));
    ASSERT_EQ(watcher->getName(), "watcher");

    ::testing::internal::CaptureStdout();
    eScene::setCurrent(scene);
    beginScene(scene);
    scene->restoreInitialState(scene->animation());
    launchScene(scene);
    ASSERT_EQ(watcher->collisionGadgetCount(), 1);
    auto* trigger = static_cast<eCollision*>(watcher->collisionGadget(0));
    for (int frame = 1; frame <= 5; ++frame) {
        std::cout << "--- frame " << frame << std::endl;
        if (frame == 2)
            trigger->markHit(eCollision::HIT_NORMAL, nullptr);
        scene->update(1.0f, scene->time + 1.0f);
    }
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "--- frame 1\n--- frame 2\nwatcher: touched\n--- frame 3\ngate: opening\n--- frame 4\n"
                       "lamp: on\nlamp: on\ngate: lamps lit\n"
                       "handleSignal 'opened': scene/level/watcher/0: 1 of 1\n"
                       "gate opened\n--- frame 5\n");
    endScene(scene);
    eScene::setCurrent(nullptr);
    installRuntimeHooks(nullptr);
}

} // namespace

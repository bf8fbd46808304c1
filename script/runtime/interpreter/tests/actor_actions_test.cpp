/*
 * Tests the operations that walk a node tree and act on its actors: reloading textures, removing
 * scripts and their names, running postRestart and reloading scripts. Most cases build a small
 * tree under a root group, run one operation and look at the nodes; the restart case loads script
 * source and compares printed text. Some touch global state, such as the factory and the error
 * mode, and set it again at their end.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/nodes/geometry.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor_actions.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "testing/scoped_environment.h"

#include <string>
#include <vector>

namespace {

using ActorActions = RuntimeTest;

// A geometry node whose material's only layer has an empty bitmap named "stone.tga".
eGeometry* unloadedGeometry(eGroup* parent) {
    eRef<eBitmap> empty(new eBitmap());
    empty->setName(eString("stone.tga"));
    eRef<eMaterial> material(new eMaterial(empty.get()));
    return new eGeometry(eString("g"), parent, material);
}

TEST_F(ActorActions, ReloadingTexturesCanPassActorsOver) {
    eRef<eBitmap> stone(new eBitmap(2, 2, eBitmap::RGBA8));
    // Stored under the name that the empty bitmaps carry, so a reload finds this 2 by 2 bitmap for
    // them.
    theFactory.add("stone.tga", stone, eBitmap::factoryLoad);
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<Actor> actor(new Actor);
    root->attachChild(actor, -1);
    eGeometry* inActor = unloadedGeometry(actor);
    eGeometry* outside = unloadedGeometry(root);

    // Runs before the full reload because the node under the actor must still be unloaded when its
    // width is checked for 0.
    eReloadTextures skipping(true, false);
    root->traverse(skipping);
    EXPECT_EQ(inActor->getMaterial()->layers[0]->bitmap->getWidth(), 0)
        << "the actor's subtree is not visited";
    EXPECT_EQ(outside->getMaterial()->layers[0]->bitmap.get(), stone.get());

    reloadTextures(root);
    EXPECT_EQ(inActor->getMaterial()->layers[0]->bitmap.get(), stone.get());
    // The factory is global, so the entry would otherwise stay for later tests.
    theFactory.clear();
}

TEST_F(ActorActions, ScriptsAndTheirNamesAreRemoved) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<Actor> actor(new Actor);
    actor->setDefName(eString("Horse"));
    root->attachChild(actor, -1);
    removeScriptsNames(root);
    EXPECT_EQ(actor->script(), nullptr);
    EXPECT_EQ(actor->defName(), "");
}

// Four actors, one "post ": the frozen one has the same script but is passed over, Plain has no
// such function, and the bare actor has no script at all.
TEST_F(ActorActions, PostRestartRunsTheEntryOfEveryLiveActorWithAScript) {
    load(R"(
script Host {
    function void postRestart() {
        push_t "post "
        print_t
    }
    state Main default {
    }
}
script Plain {
    state Main default {
    }
}
scene {
    actor a Host
    actor frozen Host
    actor plain Plain
}
)");
    eScene* scene = fixture().scene();
    eRef<Actor> bare(new Actor);
    scene->attachChild(bare, -1);
    std::string out = stdoutOf([&] {
        startScene(scene);
        // Frozen after the scene has started, so that just the restart meets it in this state.
        fixture().actor("frozen")->freeze();
        postRestartScene(scene);
    });
    EXPECT_EQ(out, "post ");
    bare->detach();
}

// Scripts by def name; "Broken" does not compile.
class ReloadingCache final : public eRuntimeLink {
public:
    Script* obtainScript(const char* name) override {
        // The error has to leave this function by a throw; if it returned, the actor would get a
        // script and the null check in the test would fail.
        if (std::string(name) == "Broken")
            eErrorf("Broken.def(3): syntax error");
        Script* script = new Script(eString(name));
        // The caller receives the script with one reference already counted for it.
        script->addRef();
        return script;
    }
};

TEST_F(ActorActions, ReloadingScriptsGoesOnPastOneThatFails) {
    ReloadingCache cache;
    setRuntimeLink(&cache);
    eRef<eGroup> root(new eGroup(eString("root")));
    std::vector<eRef<Actor>> actors;
    // The failing name stands in the middle, so a script on the last actor proves that the walk
    // went on.
    for (const char* name : {"First", "Broken", "Last"}) {
        eRef<Actor> actor(new Actor);
        actor->setDefName(eString(name));
        root->attachChild(actor, -1);
        actors.push_back(actor);
    }
    // The log reaches the standard error only when asked to.
    ScopedEnvironment logToStderr("QUILL_LOG", "stderr");
    std::string log;
    // Two nested captures, because the message is expected once on each stream.
    std::string out = stdoutOf([&] { log = stderrOf([&] { reloadScripts(root); }); });
    ASSERT_TRUE(actors[0]->script());
    EXPECT_EQ(actors[0]->script()->name(), "First");
    EXPECT_EQ(actors[1]->script(), nullptr);
    ASSERT_TRUE(actors[2]->script());
    EXPECT_EQ(actors[2]->script()->name(), "Last");
    // Counts whole lines: a match must start the text or follow a line break, and must end with
    // one. Text with a prefix before the message does not count.
    auto countLines = [](const std::string& text, const std::string& line) {
        int count = 0;
        for (std::size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; at += line.size())
            if (at == 0 || text[at - 1] == '\n')
                ++count;
        return count;
    };
    EXPECT_EQ(countLines(out, "Broken.def(3): syntax error"), 1) << out;
    EXPECT_EQ(countLines(log, "Broken.def(3): syntax error"), 1) << log;
    // After reloadScripts errors no longer throw. The mode is global, so it is switched on again
    // for the tests that follow.
    EXPECT_FALSE(getErrorfThrows());
    setErrorfThrows(true);
}

} // namespace

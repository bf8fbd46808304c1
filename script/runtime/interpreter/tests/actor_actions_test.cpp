#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/nodes/geometry.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor_actions.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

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
    theFactory.add("stone.tga", stone, eBitmap::factoryLoad);
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<Actor> actor(new Actor);
    root->attachChild(actor, -1);
    eGeometry* inActor = unloadedGeometry(actor);
    eGeometry* outside = unloadedGeometry(root);

    eReloadTextures skipping(true, false);
    root->traverse(skipping);
    EXPECT_EQ(inActor->getMaterial()->layers[0]->bitmap->getWidth(), 0)
        << "the actor's subtree is not visited";
    EXPECT_EQ(outside->getMaterial()->layers[0]->bitmap.get(), stone.get());

    reloadTextures(root);
    EXPECT_EQ(inActor->getMaterial()->layers[0]->bitmap.get(), stone.get());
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

} // namespace

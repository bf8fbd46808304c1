#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <gtest/gtest.h>

// The scene's searches by script reach the actors' definition names, in any case and with
// either slash, and without their editable part.
TEST_F(RuntimeTest, SceneSearchesByScriptFindActorsByTheirDefinitionNames) {
    eRef<eGroup> root(new eGroup);
    for (const char* defName :
         {"scripts/horses/Horse.def?speed=2", "scripts/Rider.def", "scripts/horsefly.def"}) {
        Actor* actor = new Actor;
        actor->setDefName(eString(defName));
        root->attachChild(actor);
    }
    root->attachChild(new eGroup);

    struct Row {
        const char* prefix;
        int found;
    } rows[] = {
        {"Scripts\\Horses", 1}, {"scripts/horse", 2}, {"scripts/", 3}, {"scripts/horses/horse.def?", 0}};
    for (const Row& row : rows) {
        eArray<eNode*> found;
        collectNodesByScriptStartsWith(found, root, eString(row.prefix));
        EXPECT_EQ(found.count(), row.found) << row.prefix;
    }
}

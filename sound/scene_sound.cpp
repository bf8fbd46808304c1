/*
 * Finds or creates the emitter for a scene's ambient sound, and strips sound keys from a whole
 * node tree. A new emitter is attached to the current scene under a fixed name, by which later
 * searches can find it.
 */
#include "sound/scene_sound.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "sound/snd_emiter.h"

namespace {

constexpr const char* AMBIENT_EMITTER_NAME = "&SceneAmbSndEmtr";

class RemoveSoundKeys : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (auto* emitter = dynamic_cast<eSndEmiter*>(node))
            emitter->removeSoundKeys();
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

eSndEmiter* getSceneAmbientSoundEmitter(eNode* root) {
    // A node of another class under the name is not an emitter to play on: one is made instead.
    if (auto* found =
            dynamic_cast<eSndEmiter*>(root ? findNode(root, eString(AMBIENT_EMITTER_NAME)) : nullptr))
        return found;
    eScene* scene = eScene::current();
    if (!scene)
        return nullptr;
    auto* ambient = new eSndEmiterAmb;
    ambient->setName(eString(AMBIENT_EMITTER_NAME));
    scene->attachChild(ambient, 0);
    return ambient;
}

// The root is dereferenced unchecked, so it must not be null; nodes that are not emitters are
// passed over.
void removeSoundKeys(eGroup* root) {
    RemoveSoundKeys action;
    root->traverse(action);
}

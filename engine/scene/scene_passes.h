// Whole-subtree passes of the level load: the no-collide flags of loaded proxies pushed into
// their content, and the proxy pass that fills every proxy of the selected categories with the
// content it names (loaded through the resource cache), then points the event targets of the
// subtree at the nodes that replaced proxies. What the scene graph cannot do itself (make an
// actor, bind its script, upload a sound emitter's samples, reload textures, name a build
// output) comes through proxyLoadHooks, installed by the layers that can; until then actors are
// not made. Main thread only.
#pragma once

#include "engine/scene/group.h"
#include "engine/scene/traversal.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eProxy;

struct eProxyLoadHooks {
    // The actor an actor proxy names (null: none).
    eRef<eRefCounter> (*createActor)(const char* target) = nullptr;
    // An actor of the walk without a bound script binds the one its script name gives.
    void (*bindActorScript)(eNode* actor) = nullptr;
    // Loads the samples of a sound emitter the walk reaches.
    void (*uploadSoundEmitterSamples)(eNode* emitter) = nullptr;
    // Content is handed here right after it was obtained.
    void (*reloadTextures)(eRefCounter* content) = nullptr;
    // The build output archive of a proxy folder path.
    eString (*buildOutputName)(const eString& folder) = nullptr;
};
extern eProxyLoadHooks proxyLoadHooks;

// Pushes the no-collide flags of loaded proxies into their content.
void setupNoCollisionFlags(eGroup* root);

// Collects the event tables of a subtree and, once proxies were replaced, points their targets at
// the replacements.
class eActionTable;
class eRemapEventSysTargets : public eTraverseAction {
public:
    int visit(eNode* node) override;
    void addReplacement(eNode* newNode, eNode* oldNode);
    void remapTargets();
    // The node that replaced old, or null.
    eNode* replacementOf(eNode* old) const;

protected:
    // The action tables of the zones and touch sensors walked.
    std::vector<eActionTable*> _actionTables;
    std::vector<eRef<eNode>> _oldNodes;
    std::vector<eRef<eNode>> _newNodes;
};

// Loads the proxies of the categories whose bits are set (0: nothing at all); option is kept for
// the caller. Content brought in is walked too, so nested proxies load in the same call.
int loadProxyObjects(eNode* root, std::uint32_t categoryMask, std::uint8_t option);

// Loaders for the resource cache. loadGroupFromFile: the root of an archive (versions 139-177).
// loadProxyFile: the build output of folder + name (".ar" dropped) prepared as a loaded scene; no
// child gives an empty group, one child itself, several a group named after the path. One
// child that is not a group is put in a group too (the result is a group).
void loadGroupFromFile(eRef<eRefCounter>& result, const char* path);
eRef<eGroup> loadProxyFile(const char* folder, const char* name);
void loadObjectProxy(eRef<eRefCounter>& result, const char* name);
void loadFxProxy(eRef<eRefCounter>& result, const char* name);

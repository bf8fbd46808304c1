// Whole-subtree passes of the level load: the no-collide flags of loaded proxies pushed into
// their content, and the proxy pass that fills every proxy of the selected categories with the
// content it names (loaded through the resource cache), then points the event targets of the
// subtree at the nodes that replaced proxies. What the scene graph cannot do itself (make an
// actor, bind its script, reload textures, name a build output) comes through the proxy-load link,
// which the data layer installs at start-up; until then actors are not made. A sound emitter's
// samples come through the sound library's link (sound_emitter_link.h). Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "engine/scene/core/traversal.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eProxy;

class eProxyLoadLink {
public:
    virtual ~eProxyLoadLink();

    // The actor an actor proxy names; null here (none).
    virtual eRef<eRefCounter> createActor(const char* target);
    // An actor of the walk without a bound script binds the one its script name gives; nothing
    // here.
    virtual void bindActorScript(eNode* actor);
    // Content is handed here right after it was obtained; nothing here.
    virtual void reloadTextures(eRefCounter* content);
    // The build output archive of a proxy folder path: the folder + "\\_build\\_output.ar" here.
    virtual eString buildOutputName(const eString& folder);
};

// The installed link, or the one that makes nothing.
eProxyLoadLink& proxyLoadLink();
// Not owned; null goes back to the link that makes nothing.
void setProxyLoadLink(eProxyLoadLink* link);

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
// The application's form of it: the category mask in first, the option in second's low byte.
void loadProxyObjects(eNode* subtree, void* first, int second);

// Loaders for the resource cache. loadGroupFromFile: the root of an archive (versions 139-177).
// loadProxyFile: the build output of folder + name (".ar" dropped) prepared as a loaded scene; no
// child gives an empty group, one child itself, several a group named after the path. One
// child that is not a group is put in a group too (the result is a group).
void loadGroupFromFile(eRef<eRefCounter>& result, const char* path);
eRef<eGroup> loadProxyFile(const char* folder, const char* name);
void loadObjectProxy(eRef<eRefCounter>& result, const char* name);
void loadFxProxy(eRef<eRefCounter>& result, const char* name);

// Actor loading: createActor turns a script name (".def", or in-memory text after '?') or a
// plain scene name into a scene object, and the registration steps that read a script's
// model keys live beside it (Actor::buildCollisionBox, Actor::applyLightRig and the rig's
// ambient adjustment). The neighbours it reaches above or beside the runtime (model sets,
// actors built from a base model and clips, external-reference instancing, the global
// settings' path mapping, the rig archive) come through the link the program installs at
// start-up (setActorLoadingLink); until then a model set builds nothing (the "actor not found"
// fatal), a base-and-clips model comes from the model library's loader, paths map to themselves, an external
// reference is loaded as a copy and the rig archive is read as an archive. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"

class eNode;
class eRefCounter;
class Script;

class eActorLoadingLink {
public:
    virtual ~eActorLoadingLink();

    // An actor built by the model set of that name (created and loaded on first use); the script
    // gives its name and model node references. The base builds nothing.
    virtual eRef<eNode> buildFromModelSet(const char* setName, Script* script);
    // The actor of a "<mesh>|<motion file>" key: a base model and its clips, through theFactory.
    // The base asks the installed base-and-clips loader.
    virtual eRef<eRefCounter> actorFromBaseAndClips(const char* key);
    // The global settings' mapping of a data path; the base keeps it.
    virtual eString mapPath(const char* path);
    // The external-reference manager: a proxy node sharing the scene at path, drawn in pass
    // stat; *hasBillboardProxy tells whether the shared scene holds an eAnimBillboardProxy. The
    // base loads the scene as a copy.
    virtual eRef<eNode> instanceXref(const char* path, int stat, bool* hasBillboardProxy);
    // theFactory's loader of the rig archive; the base reads it as a scene archive.
    virtual void loadRig(eRef<eRefCounter>& result, const char* path);
};

// What the base link's actorFromBaseAndClips asks: the model library installs its loader at
// start-up; until then such actors build nothing.
using eBaseAndClipsLoader = eRef<eRefCounter> (*)(const char* key);
void setBaseAndClipsLoader(eBaseAndClipsLoader loader);

// The installed link, or the base.
eActorLoadingLink& actorLoadingLink();
// Null puts the base back.
void setActorLoadingLink(eActorLoadingLink* link);

// Builds what name describes into out (cleared first). Fatal: "stat" above 7, a mesh that
// does not load as an Actor, an external reference holding an eAnimBillboardProxy.
void createActor(eRef<eNode>& out, const char* name);

// The archive the rig comes from.
inline constexpr const char* LIGHT_RIG_ARCHIVE = "fx\\Actor_Misc_Light_Env";

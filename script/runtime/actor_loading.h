// Actor loading: createActor turns a script name (".def", or in-memory text after '?') or a
// plain scene name into a scene object, and the registration steps that read a script's
// model keys live beside it (Actor::buildCollisionBox, Actor::applyLightRig and the rig's
// ambient adjustment). The neighbours it reaches above or beside the runtime (model sets,
// actors built from a base model and clips, external-reference instancing, the global
// settings' path mapping, the rig archive) come through hooks installed at start-up; until
// then a model set or a base-and-clips model builds nothing (the "actor not found" fatal),
// paths map to themselves, an external reference is loaded as a copy and the rig archive is
// read as an archive. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"

class eNode;
class eRefCounter;
class Script;

struct ActorLoadingHooks {
    // An actor built by the model set of that name (created and loaded on first use); the script
    // gives its name and model node references.
    eRef<eNode> (*buildFromModelSet)(const char* setName, Script* script) = nullptr;
    // theFactory's loader for "<mesh>|<motion file>" keys: an actor from a base model and clips.
    void (*loadBaseAndClips)(eRef<eRefCounter>& result, const char* key) = nullptr;
    // The global settings' mapping of a data path.
    eString (*mapPath)(const char* path) = nullptr;
    // The external-reference manager: a proxy node sharing the scene at path, drawn in pass
    // stat; *hasBillboardProxy tells whether the shared scene holds an eAnimBillboardProxy.
    eRef<eNode> (*instanceXref)(const char* path, int stat, bool* hasBillboardProxy) = nullptr;
    // theFactory's loader of the rig archive.
    void (*loadRig)(eRef<eRefCounter>& result, const char* path) = nullptr;
};

// Installs the hooks (fields left null keep their stand-in); null restores all.
void installActorLoadingHooks(const ActorLoadingHooks* hooks);

// Builds what name describes into out (cleared first). Fatal: "stat" above 7, a mesh that
// does not load as an Actor, an external reference holding an eAnimBillboardProxy.
void createActor(eRef<eNode>& out, const char* name);

// The process-wide values of the lighting rig, filled the first time a rig is applied.
struct LightRigValues {
    static constexpr int LIGHTS = 2;
    ePoint4 ambient;
    ePoint3 direction[LIGHTS];
    ePoint4 diffuse[LIGHTS];
    ePoint4 specular[LIGHTS];
};
extern LightRigValues lightRig;
// The archive the rig comes from.
inline constexpr const char* LIGHT_RIG_ARCHIVE = "fx\\Actor_Misc_Light_Env";

/*
 * Makes an actor from a name: a plain path is loaded as an external reference, while a def name
 * fetches a script whose properties choose between a model set, a mesh and a bare actor. Access to
 * neighbouring systems goes through an installable link object, with a built-in default when none
 * is set. The rest gives an actor its light rig and collision box. The rig's values are shared by
 * the whole process: applyLightRig fills them, and adjustLightRigAmbient, called at registration,
 * reads them later.
 */
#include "script/runtime/actor/actor_loading.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/sound_emitter_link.h"
#include "engine/world/al_box.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

#include <cstdio>
#include <cstring>

namespace {

// The process-wide values of the lighting rig, filled the first time a rig is applied.
struct LightRigValues {
    static constexpr int LIGHTS = 2;
    ePoint4 ambient;
    ePoint3 direction[LIGHTS];
    ePoint4 diffuse[LIGHTS];
    ePoint4 specular[LIGHTS];
};
// Holds the result of the last readLightRig; before that adjustLightRigAmbient would work with the
// initial values.
LightRigValues lightRig;

constexpr int MAX_STAT = 7;

eString mapPath(const eString& path) {
    return actorLoadingLink().mapPath(path.c_str());
}

// Has the signature the factory wants from a loader and passes the result on as a counted
// reference.
void loadXrefObject(eRef<eRefCounter>& result, const char* path) {
    result = eScene::loadXref(path).get();
}

void loadRigArchive(eRef<eRefCounter>& result, const char* path) {
    actorLoadingLink().loadRig(result, path);
}

// The rig archive read as a scene archive; the scene it makes must not stay current.
void readRigArchive(eRef<eRefCounter>& result, const char* path) {
    eScene* current = eScene::current();
    eObject* loaded = loadObjectFromArchive(path, eScene::OLDEST_VERSION, eScene::NEWEST_VERSION);
    eScene::setCurrent(current);
    // An object without a reference count cannot be held by the result, so it is deleted here
    // instead of being left without an owner.
    if (loaded && loaded->isKindOf(&eRefCounter::typeInfo))
        result = static_cast<eRefCounter*>(loaded);
    else
        delete loaded;
}

eNode* findNamed(eRefCounter* root, const eString& name) {
    if (!root || !root->isKindOf(&eGroup::typeInfo))
        return nullptr;
    return static_cast<eGroup*>(root)->findNode(name);
}

void readLightRig() {
    eRef<eRefCounter> rig = theFactory.getShared(mapPath(eString(LIGHT_RIG_ARCHIVE)).c_str(), loadRigArchive);
    // Reset on each call, so a missing rig, a rig that is no scene or a missing light leaves
    // initial values and not those of an earlier read.
    lightRig = LightRigValues{};
    if (rig && rig->isKindOf(&eScene::typeInfo))
        lightRig.ambient = static_cast<eScene*>(rig.get())->ambientColor;
    for (int i = 0; i < LightRigValues::LIGHTS; ++i) {
        char name[32];
        // The lights are found by name, counted from 1: i = 0 looks for "Direct01" and i = 1 for
        // "Direct02".
        std::snprintf(name, sizeof name, "Direct%02i", i + 1);
        eNode* node = findNamed(rig, eString(name));
        if (!node || !node->isKindOf(&eDirectionalLight::typeInfo))
            continue;
        auto* light = static_cast<eDirectionalLight*>(node);
        lightRig.direction[i] = light->direction;
        lightRig.diffuse[i] = light->diffuse;
        lightRig.specular[i] = light->specular;
    }
}

// Looks at direct children only and returns the first environment, or null.
eEnvironment* environmentChild(Actor* actor) {
    for (int i = 0; i < actor->childCount(); ++i)
        if (actor->child(i)->isKindOf(&eEnvironment::typeInfo))
            return static_cast<eEnvironment*>(actor->child(i));
    return nullptr;
}

// The Actor the mesh keys of a script give (steps of the "mesh" branch).
eRef<eNode> loadMesh(const char* name, Script* script, const eString& mesh, eString& mapped) {
    eString motion = script->getMotionPath();
    eRef<eRefCounter> loaded;
    if (!motion.isEmpty()) {
        // With a motion path, mesh and motion form one key, such as "a|b", for the link to
        // resolve. The key also goes to mapped, which names it in the error below.
        eString key = mesh + "|" + motion;
        mapped = key;
        loaded = actorLoadingLink().actorFromBaseAndClips(key.c_str());
    } else {
        mapped = mapPath(mesh);
        // Asks for a unique object because createActor goes on to set a name, a def name and a
        // script on it.
        loaded = theFactory.getUnique(mapped.c_str(), loadXrefObject);
        // A figure's sound tracks name samples in its own "_sound" folder.
        if (loaded && loaded->isKindOf(&eNode::typeInfo))
            setSoundEmitterFolders(static_cast<eNode*>(loaded.get()), mesh.c_str());
    }
    // createActor casts the result to Actor without a test of its own, so anything else has to
    // stop here.
    if (!loaded || !loaded->isKindOf(&Actor::typeInfo))
        eErrorf("%s / %s: actor not found", name, mapped.c_str());
    return eRef<eNode>(static_cast<eNode*>(loaded.get()));
}

// A bare Actor: with a mesh it carries the shared external reference, else a "default" track.
eRef<Actor> bareActor(const char* name, const eString& mesh, int stat) {
    eRef<Actor> actor(new Actor);
    if (mesh.isEmpty()) {
        actor->animation()->addTrack(eRef<eTrack>(new eTrack(eString("default"), 0.0f, 0.0f, LOOP_QUARTZ)));
        actor->animation()->playUnbounded(0, 0.0f);
        return actor;
    }
    // The link may report a billboard through the flag, which is refused in this place. When no
    // proxy comes back, the actor is still returned, without a child.
    eString mapped = mapPath(mesh);
    bool billboard = false;
    eRef<eNode> proxy = actorLoadingLink().instanceXref(mapped.c_str(), stat, &billboard);
    if (billboard)
        eErrorf("misc.xref not allowed with eAnimBillboardProxy.\nPlease remove 'misc.xref'\nScript: %s.",
                name);
    if (proxy)
        actor->attachChild(proxy);
    actor->animation()->playUnbounded(0, 0.0f);
    return actor;
}

// Sets the search path for one block and puts the old one back on every way out, including a throw
// from eErrorf. Copying is disabled because a copy would restore the path a second time.
struct SearchPathScope {
    explicit SearchPathScope(const char* name) : saved(eFS::setSearchPath(name)) {}
    ~SearchPathScope() { eFS::setSearchPath(saved.c_str()); }
    SearchPathScope(const SearchPathScope&) = delete;
    SearchPathScope& operator=(const SearchPathScope&) = delete;
    eString saved;
};

eActorLoadingLink theNoNeighbours;
eActorLoadingLink* theInstalledLoading = nullptr;
eBaseAndClipsLoader theBaseAndClipsLoader = nullptr;

} // namespace

eActorLoadingLink::~eActorLoadingLink() = default;

// The default link builds no model sets, so a script with "models" ends in the "actor not found"
// error of createActor.
eRef<eNode> eActorLoadingLink::buildFromModelSet(const char*, Script*) {
    return nullptr;
}

// Gives null until a loader has been set, which loadMesh reports as an error.
eRef<eRefCounter> eActorLoadingLink::actorFromBaseAndClips(const char* key) {
    return theBaseAndClipsLoader ? theBaseAndClipsLoader(key) : nullptr;
}

void setBaseAndClipsLoader(eBaseAndClipsLoader loader) {
    theBaseAndClipsLoader = loader;
}

eString eActorLoadingLink::mapPath(const char* path) {
    return eString(path);
}

// The default ignores the stat slot and leaves the billboard flag as the caller set it.
eRef<eNode> eActorLoadingLink::instanceXref(const char* path, int, bool*) {
    return eScene::loadXref(path);
}

void eActorLoadingLink::loadRig(eRef<eRefCounter>& result, const char* path) {
    readRigArchive(result, path);
}

eActorLoadingLink& actorLoadingLink() {
    return theInstalledLoading ? *theInstalledLoading : theNoNeighbours;
}

// The pointer is stored, not owned: the link must outlive its use, and null brings the default
// back.
void setActorLoadingLink(eActorLoadingLink* link) {
    theInstalledLoading = link;
}

void createActor(eRef<eNode>& out, const char* name) {
    // Cleared first and set again at the end, so a script that is not found leaves it null.
    out = nullptr;
    SearchPathScope searchPath(name);
    // "hero.def?hp=5" goes on to the script, as does a name starting with '?'. Other names are
    // loaded as they are and get no script here.
    if (!std::strstr(name, ".def") && name[0] != '?') {
        out = eScene::loadXref(mapPath(eString(name)).c_str());
        return;
    }
    Script* obtained = runtimeLink().obtainScript(name);
    if (!obtained)
        return;
    // Takes a reference of its own before giving back the one from obtainScript, so the script is
    // held throughout.
    eRef<Script> script(obtained);
    obtained->release();
    eString mesh = script->getMeshPath();
    const char* models = Script::getPropertyText(script, "models", nullptr);
    bool xref = script->getBoolProperty("xref", false);
    bool light = script->getBoolProperty("light", false);
    int stat = script->getIntProperty("stat", 3);
    // A missing property gives 3; 7 still passes and 8 is an error.
    if (stat > MAX_STAT)
        eErrorf("%s: misc.stat=%i out of range (max %i).", name, stat, MAX_STAT);
    if (Script* fileScript = script->findXmlScript())
        script->loadConfig(fileScript);

    eRef<eNode> result;
    // "models" wins over the mesh. The mesh is loaded directly when external references are turned
    // off or the script does not ask for one; otherwise bareActor attaches it, or makes an actor
    // without a mesh.
    if (models) {
        result = actorLoadingLink().buildFromModelSet(models, script);
        if (!result || !result->isKindOf(&Actor::typeInfo))
            eErrorf("%s / %s: actor not found", name, models);
    } else if (!mesh.isEmpty() && (Actor::noXrefs() || !xref)) {
        eString mapped;
        result = loadMesh(name, script, mesh, mapped);
        if (light)
            static_cast<Actor*>(result.get())->applyLightRig();
    } else {
        result = bareActor(name, mesh, stat).get();
    }
    auto* actor = static_cast<Actor*>(result.get());
    actor->setStatSlot(std::int16_t(stat));
    // The whole name is kept, with any text after '?', because registration parses the field
    // values from it.
    actor->setDefName(eString(name));
    actor->setName(script->name());
    actor->setScript(script);
    out = result;
}

void Actor::applyLightRig() {
    readLightRig();
    // An existing environment is reused only when it is the actor's single child; otherwise a new
    // one is put around all children.
    eEnvironment* environment = childCount() == 1 ? environmentChild(this) : nullptr;
    eRef<eEnvironment> fresh;
    if (environment) {
        environment->clearLights();
    } else {
        fresh = new eEnvironment(eString("UntitledEnvironment"));
        fresh->setName(eString("global_env"));
        environment = fresh;
    }
    for (int i = 0; i < LightRigValues::LIGHTS; ++i) {
        eRef<eDirectionalLight> light(new eDirectionalLight);
        light->direction = lightRig.direction[i];
        // Starts black; adjustLightRigAmbient replaces it for the first light when the actor is
        // registered.
        light->ambient = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        light->diffuse = lightRig.diffuse[i];
        light->specular = lightRig.specular[i];
        light->setFlags(UPDATE, false);
        light->setFlags(eDirectionalLight::CAMERA_SPACE, true);
        environment->attachChild(light);
        environment->addLight(light);
    }
    if (fresh) {
        // The children move over from the front, so their order is kept, and the reference holds
        // each one between detach and attach. The new environment is attached after the loop, or
        // the loop would pick it up as a child too.
        while (childCount() > 0) {
            eRef<eNode> child(this->child(0));
            child->detach();
            fresh->attachChild(child);
        }
        attachChild(fresh);
    }
}

void Actor::adjustLightRigAmbient() {
    eScene* scene = eScene::current();
    eEnvironment* environment = environmentChild(this);
    if (!scene || !environment || environment->lightCount() == 0)
        return;
    eLight* light = environment->light(0);
    const ePoint4& sceneAmbient = scene->ambientColor;
    // The light supplies the difference between the rig's ambient and the scene's, so that both
    // add up to the rig's. A brighter scene gives a negative part: 0.5 in the rig and 0.75 in the
    // scene make -0.25.
    light->ambient = ePoint4(lightRig.ambient.x - sceneAmbient.x, lightRig.ambient.y - sceneAmbient.y,
                             lightRig.ambient.z - sceneAmbient.z, lightRig.ambient.w - sceneAmbient.w);
}

void Actor::buildCollisionBox() {
    const ePoint3 p = getWorldSRP().position;
    // Takes half extents and spans the box around the actor's world position as it is at this
    // call.
    auto give = [&](float hx, float hy, float hz) {
        setALBox(nullptr);
        const float bounds[6] = {p.x - hx, p.y - hy, p.z - hz, p.x + hx, p.y + hy, p.z + hz};
        eALBox::setUp(this, bounds, eALBox::DYNAMIC);
    };
    float r = _script->getFloatProperty("cylinder.radius", -1.0f);
    float h = _script->getFloatProperty("cylinder.height", -1.0f);
    float sphere = _script->getFloatProperty("sphere.radius", -1.0f);
    float bx = _script->getFloatProperty("box.x", -1.0f);
    float by = _script->getFloatProperty("box.y", -1.0f);
    float bz = _script->getFloatProperty("box.z", -1.0f);
    // The default of -1 marks a property as absent, and the first complete shape wins: cylinder,
    // sphere, then box. A cylinder of radius 10 and height 20 gives half extents 25, 25 and 40,
    // while the box properties are full sizes and are halved.
    if (r > 0.0f && h > 0.0f)
        give(2.5f * r, 2.5f * r, 2.0f * h);
    else if (sphere > 0.0f)
        give(1.5f * sphere, 1.5f * sphere, 1.5f * sphere);
    else if (bx > 0.0f && by > 0.0f && bz > 0.0f)
        give(bx / 2.0f, by / 2.0f, bz / 2.0f);
    if (getALBox())
        removeALBoxes(this, true);
}

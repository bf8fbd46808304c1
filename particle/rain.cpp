/*
 * Adds sound and ground splashes to the falling flakes of eSnow. registerObject builds two pools
 * of splash transforms, the box and the group once; after that updateFrame centres the box near
 * the viewer, tries one splash at a random point and ages the active ones. A pool index names both
 * a transform and its timer, and moves between a free and an active list. The rain's alpha drives
 * the sound volume and the strength of the drop splashes.
 */
#include "particle/rain.h"

#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "particle/particle_emiter.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "sound/sample_cache.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eRainSoundCallback, eSoundCallback, eCreate<eRainSoundCallback>, noMsgHandler);
E_TABLE_CLASS_RECORD(eRain, eSnow, eCreate<eRain>, eSnow::meta);

namespace {

constexpr const char* RAIN_SAMPLE = "ambients//rain.wav";
// One radian is about 10430.4 units, so a quarter turn is about 16384.
constexpr float TO_TURNS = 65536.0f / (2.0f * 3.14159265358979f);

// An angle in radians as a rotation about the axis, in whole 1/65536 turns.
eQuat turnAbout(const ePoint3& axis, float radians) {
    // The cast cuts toward zero, an error below one unit.
    return eQuat::fromAxisAngle16(axis, std::int32_t(radians * TO_TURNS));
}

eSRP placed(const ePoint3& position, const eQuat& rotation, float scale) {
    return eSRP(scale, rotation, position);
}

// A pool of count transforms: count - 1 clones of model, then model itself, all parked at scale 0.
void fillPool(eTransform* model, int count, eArray<eRef<eTransform>>& pool, eArray<float>& timers,
              eArray<int>& freeList) {
    for (int i = 0; i < count; ++i) {
        eRef<eTransform> entry;
        if (i + 1 < count) {
            eCloner cloner;
            entry = static_cast<eTransform*>(cloner.clone(model));
            entry->setSRP(placed(ePoint3(0.0f, 0.0f, 0.0f), eQuat::identity(), 0.0f));
            prepareSceneForDrawing(entry.get());
        } else {
            // The model goes in last, after the clones have been taken from it: a count of 3 gives
            // clones at 0 and 1 and the model at 2.
            entry = model;
        }
        // Transform and timer are pushed together so that one index fits both arrays. takeFree
        // takes from the end, so the highest index is used first.
        freeList.push(pool.pushRef(entry));
        timers.push(0.0f);
    }
}

// The scene root above the node, or null when it hangs in none.
eScene* sceneAbove(eNode* node) {
    for (eNode* at = node; at; at = at->getParent())
        if (at->isSceneRoot())
            return static_cast<eScene*>(at);
    return nullptr;
}

// Takes the last free index into the active list; -1 when none is free.
int takeFree(eArray<int>& freeList, eArray<int>& active) {
    if (freeList.count() == 0)
        return -1;
    // The most recently freed index is reused first.
    int index = freeList.last();
    freeList.removeAt(freeList.count() - 1);
    active.push(index);
    return index;
}

// Returns the active entry at position k to the free list; the last active entry takes its place.
void returnToFree(eArray<int>& active, int k, eArray<int>& freeList) {
    // The index is saved before its place is overwritten: active 4, 7, 9 with k = 0 frees 4 and
    // leaves 9, 7. Position k then holds an entry the caller has not seen, so a loop must not
    // advance after this call.
    freeList.push(active[k]);
    active[k] = active.last();
    active.removeAt(active.count() - 1);
}

} // namespace

// ---- eRainSoundCallback ----

bool eRainSoundCallback::onUpdate(eSound* sound, eScene*, float, float second) {
    if (currentVolume != targetVolume) {
        // Covers a tenth of the remaining gap per call, so a change of volume is gradual: from 0
        // toward 1 it runs 0.1, 0.19, 0.271. The sine makes the loudness swing between 0.59 and
        // 0.99 of that, once per 180 units of second.
        currentVolume = 0.9f * currentVolume + 0.1f * targetVolume;
        if (sound)
            sound->setVolume((0.79f + 0.2f * std::sin(2.0f * second * 3.14159265358979f / 180.0f)) *
                             currentVolume);
    }
    return true;
}

// ---- eRain ----

eRain::eRain() {
    applyRainDefaults();
}

eRain::eRain(const eRain& source, eCloner& cloner) : eSnow(source, cloner) {
    // Puts the rain's own values over whatever the eSnow copy took from the source. The pools are
    // not copied; the clone builds its own when it is registered.
    applyRainDefaults();
}

eRain::~eRain() = default;

void eRain::applyRainDefaults() {
    numFlakes = 500;
    groupSize = 200;
    period = 60.0f;
    acceleration = 0.00072f;
    boxSize = 1300.0f;
    heightShift = 0.1f;
    maxSpeed = 0.0045f;
    setFlags(NO_VFC, true);
    soundStarted = 0;
    // registerObject takes a null emitter, together with a null group, as the sign that nothing
    // has been built.
    ambientEmitter = nullptr;
}

eObject* eRain::clone(eCloner& cloner) {
    auto* copy = new eRain(*this, cloner);
    // The geometry's copy constructor leaves the arrays empty, so the system is set up again for
    // the copy.
    copy->initSystem(0);
    return copy;
}

// Both arguments are ignored: the offset is the same for each group and time.
ePoint3 eRain::getGroupOffset(float, int) const {
    return ePoint3(16.0f, 8.0f, 0.0f);
}

void eRain::initSystem(int unused) {
    // The base call comes first because the capacity read next depends on it.
    eSnow::initSystem(unused);
    const int n = getCapacity();
    for (int i = 0; i < n; ++i) {
        // One random value feeds the three channels, so drops differ in brightness but stay grey.
        // The half-size ramps from 12 to just under 14: drop 250 of 500 gets 13.
        const float c = 0.8f + 0.2f * randFloat();
        (*particleColors)[i] = ePoint4(c, c, c, 1.0f);
        (*particleOrientations)[i] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        (*particlePositions)[i] = ePoint4(1.0f, 1.0f, 1.0f, 12.0f + 2.0f * float(i) / float(n));
    }
}

void eRain::createDefaultMaterial() {
    setMaterial(loadMaterialFromFile("misc/rainDrop.tga", eMaterial::TM_BLEND, true, false).get());
}

// Pooled splashes hang in the rain group or nowhere, not under the rain, so the action has to be
// passed to them by hand.
int eRain::traverse(eTraverseAction& action) {
    int answer = eSnow::traverse(action);
    for (eRef<eTransform>& splash : dropSplashes)
        splash->traverse(action);
    for (eRef<eTransform>& splash : particleSplashes)
        splash->traverse(action);
    return answer;
}

void eRain::startSound() {
    if (ambientEmitter)
        rainSound = ambientEmitter->playOnce(loadSample(RAIN_SAMPLE), soundCallback.get());
}

void eRain::registerObject() {
    eSnow::registerObject();
    // Without a scene there is no emitter: the group marks the pools as built all the same.
    if (ambientEmitter || rainGroup)
        return;
    // Each splash model's archive makes its own scene current as it loads: the box, the group and
    // whatever registers after the rain belong to the scene the rain hangs in.
    eScene* const previous = eScene::current();
    // The scene above the rain wins; the current one is only a fallback for a rain that hangs in
    // none.
    eScene* scene = sceneAbove(this);
    if (!scene)
        scene = previous;
    ambientEmitter = scene ? getSceneAmbientSoundEmitter(scene) : nullptr;
    soundCallback = new eRainSoundCallback;
    // The update starts the loop again; both starts are kept.
    startSound();

    eRef<eRefCounter> dropModel = theFactory.getUnique("rainDrop.ar", loadGroupFromFile);
    eNode* mesh = nullptr;
    if (dropModel && dropModel->isKindOf(&eNode::typeInfo)) {
        // The factory hands out a shared model, so the mesh is taken from a clone and the shared
        // one stays whole.
        eCloner cloner;
        eRef<eNode> copy(static_cast<eNode*>(cloner.clone(dropModel.get())));
        mesh = findNode(copy.get(), &eTriMesh::typeInfo);
        eRef<eTransform> drop(new eTransform(eString("rainDrop")));
        // ageSplashes sets the scale and alpha of the drops itself, so UPDATE is off here; the
        // particle holder below keeps it on.
        drop->setFlags(UPDATE, false);
        if (mesh)
            drop->attachChild(mesh);
        fillPool(drop.get(), DROP_SPLASHES, dropSplashes, dropTimers, freeDrops);
    }

    eObject* loaded = loadObjectFromArchive("particle/fx/deszcz_krople.ar", 139, 177);
    eRef<eRefCounter> particles(
        loaded && loaded->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(loaded) : nullptr);
    if (particles && particles->isKindOf(&eNode::typeInfo)) {
        eCloner cloner;
        eRef<eNode> copy(static_cast<eNode*>(cloner.clone(particles.get())));
        eRef<eTransform> holder(new eTransform(eString("rainDropParticles")));
        holder->setFlags(UPDATE, true);
        holder->attachChild(copy.get());
        fillPool(holder.get(), PARTICLE_SPLASHES, particleSplashes, particleTimers, freeParticleSplashes);
    }

    // Loading the models may have changed the current scene, so it is set again before the box and
    // the group are made.
    eScene::setCurrent(scene);
    const float bounds[6] = {-612.0f, -512.0f, -500.0f, 512.0f, 512.0f, 150.0f};
    new eALBox(this, bounds);
    setNoCollideFlags(COLLIDES_WITH_NOTHING);

    // Splashes use trace points as their local positions, so their group hangs directly under the
    // scene and not under the rain.
    rainGroup = new eEnvironment(eString("UntitledEnvironment"));
    rainGroup->setName(eString("Rain group"));
    if (scene)
        scene->attachChild(rainGroup.get());
    // The caller gets back the current scene it had.
    eScene::setCurrent(previous);
}

void eRain::restoreInitialState(eAnimate* animation) {
    // The geometry's restore fits the box to the node's own bounds, which the rain has none of:
    // its splashes need the box's size, so it is put back.
    eALBox* box = getALBox();
    const eBox3 kept = box ? box->getBox() : eBox3();
    // Calls the geometry's version directly and so bypasses any restore of the classes in between.
    eGeometry::restoreInitialState(animation);
    // The saved pointer is used only if the restore left the same box in place.
    if (box && box == getALBox())
        box->setBounds(kept.minimum, kept.maximum);
    setFlags(UPDATE, true);
    // Makes the next updateFrame start the loop again.
    soundStarted = 0;
}

void eRain::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                        bool parentMoved) {
    eSnow::updateFrame(animation, step, time, parentWorld, parentMoved);
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    Actor* hero = runtimeLink().currentHero();
    // Without both observer and hero there is no sound and no new splash, and active splashes do
    // not age.
    if (!observer || !hero)
        return;
    if (!soundStarted) {
        startSound();
        soundStarted = 1;
    }
    eALBox* box = getALBox();
    if (!box)
        return;
    // The midpoint keeps both near the middle: an observer at (0, 0, 300) and a hero at (200, 0,
    // 100) give (100, 0, 200).
    box->setCenter((observer->getWorldSRP().position + hero->getWorldSRP().position) * 0.5f);
    // The callback eases toward this value, so the sound fades with the rain.
    if (soundCallback)
        soundCallback->targetVolume = alpha;
    const eBox3 bounds = box->getBox();
    const float r1 = randFloat();
    const float r2 = randFloat();
    const float x = bounds.minimum.x + r2 * (bounds.maximum.x - bounds.minimum.x);
    const float y = bounds.minimum.y + r1 * (bounds.maximum.y - bounds.minimum.y);
    // A negative last argument lets splashAt choose the scale at random.
    splashAt(x, y, -1.0f);
    // Runs after splashAt, so a new drop gets its first scale and alpha before this call ends.
    ageSplashes(step);
}

// Traces straight down through the box's colliders and places splashes at the hit. Returns false
// without a box or a hit; true means ground was found, even if both pools were exhausted.
bool eRain::splashAt(float x, float y, float r) {
    eALBox* box = getALBox();
    if (!box)
        return false;
    const eBox3 bounds = box->getBox();
    eFreeDirTrace trace;
    trace.reset();
    // With the top of the box at 500 the ray runs from 644 down to -524, so it can meet ground
    // above the box's top.
    trace.start = ePoint3(x, y, bounds.maximum.z + 144.0f);
    trace.end = ePoint3(x, y, bounds.maximum.z - 1024.0f);
    // Every hit lies at or below the start: the highest is the ground the rain meets first.
    trace.upperSplit = trace.lowerSplit = trace.start.z;
    trace.iterateColliders(box);
    if (trace.lowerKind < 0)
        return false;
    ePoint3 normal = trace.lowerNormal;
    // A surface hit from its back has a normal pointing down; it is flipped so that the splash
    // faces up.
    if (normal.z < 0.0f)
        normal = normal * -1.0f;
    // Raised by 10 to lift the splash off the surface.
    const ePoint3 at = trace.lowerPoint + ePoint3(0.0f, 0.0f, 10.0f);
    // Tilts the splash to the slope: a normal of (0, 0, 1) gives two zero angles and no turn,
    // while one leaning 45 degrees toward +x gives about -8192 units around y.
    const eQuat rotation = turnAbout(ePoint3(0.0f, 1.0f, 0.0f), -std::atan2(normal.x, normal.z)) *
                           turnAbout(ePoint3(1.0f, 0.0f, 0.0f), std::atan2(normal.y, std::fabs(normal.z)));
    // Drop splashes appear only in nearly full rain; the particle splashes below have no such
    // limit.
    if (alpha > 0.95f) {
        int index = takeFree(freeDrops, activeDrops);
        if (index >= 0) {
            eTransform* splash = dropSplashes[index].get();
            splash->setSRP(placed(at, rotation, 1.0f));
            dropTimers[index] = 0.0f;
            if (rainGroup)
                rainGroup->attachChild(splash);
        }
    }
    int index = takeFree(freeParticleSplashes, activeParticleSplashes);
    if (index >= 0) {
        eTransform* splash = particleSplashes[index].get();
        // r = 0.5 gives a scale of 0.95.
        const float scale = 0.8f + 0.3f * (r < 0.0f ? randFloat() : r);
        splash->setSRP(placed(at, eQuat::identity(), scale));
        if (rainGroup)
            rainGroup->attachChild(splash);
        particleTimers[index] = 0.0f;
        // A reused emitter has already played, so it is restarted. The child's type is checked
        // because it comes from the loaded archive.
        if (splash->childCount() > 0 && splash->child(0)->isKindOf(&eParticleEmiter::typeInfo))
            static_cast<eParticleEmiter*>(splash->child(0))->restartThenPlay();
    }
    return true;
}

void eRain::ageSplashes(float s) {
    for (int k = 0; k < activeDrops.count();) {
        const int index = activeDrops[k];
        float& timer = dropTimers[index];
        timer += s;
        eTransform* splash = dropSplashes[index].get();
        if (timer <= DROP_SPLASH_LIFE) {
            eSRP srp = splash->getLocalSRP();
            // The drop grows while it fades: timer 6 at position 2 gives 0.4 + 0.25 + 0.02 = 0.67,
            // with 0.6 of the rain's alpha. The term with k makes neighbours in the list differ
            // slightly in size.
            srp.scale = timer / 15.0f + 0.25f + 0.01f * float(k);
            splash->setSRP(srp);
            splash->setAlpha((1.0f - timer / 15.0f) * alpha);
            ++k;
        } else {
            eSRP srp = splash->getLocalSRP();
            // An expired drop stays attached to the rain group; scale 0 is what hides it until its
            // index is taken again.
            srp.scale = 0.0f;
            splash->setSRP(srp);
            returnToFree(activeDrops, k, freeDrops);
        }
    }
    for (int k = 0; k < activeParticleSplashes.count();) {
        float& timer = particleTimers[activeParticleSplashes[k]];
        timer += s;
        // Only the index goes back; the transform keeps its place and scale. The other list entry
        // now at k is examined on the next pass.
        if (timer > PARTICLE_SPLASH_LIFE)
            returnToFree(activeParticleSplashes, k, freeParticleSplashes);
        else
            ++k;
    }
}

/*
 * Shows water splashes and spreading ripples from one table of slots that the gadgets share. The
 * first begin in a scene builds the table under a named group, later gadgets find that group by
 * name, and the first restart afterwards makes the slots available. A splash takes a slot, places
 * its effect, starts two timed bursts and plays a sound. From then on updateAt spawns and ages
 * ripples in the slot's three pools, and hands the slot back once none is alive. The end that
 * finds the group still attached dismantles the table for everybody, so other gadgets must cope
 * with a slot that has become empty.
 */
#include "particle/water_circles.h"

#include "engine/anim/animate.h"
#include "engine/anim/track.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/hero/history.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "particle/particle_emiter.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "sound/listener.h"
#include "sound/sample_cache.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"

#include <algorithm>
#include <cstdio>

E_TABLE_CLASS_RECORD(eWaterCircles, Gadget, eCreate<eWaterCircles>, eWaterCircles::meta);

namespace {

constexpr const char* GROUP_NAME = "waterCirclesGroup";
constexpr const char* RIPPLE_MODEL = "rainDrop.ar";
constexpr const char* SPLASH_EFFECT = "particle/fx/waterSplash.ar";
constexpr const char* SPLASH_SAMPLE = "zub/splash.wav";
// Counts of copies passed to fill, which also keeps the model it copies from: 16 gives a pool of
// 17 ripples and 10 gives a pool of 11.
constexpr int SMALL_RIPPLES = 16;
constexpr int BIG_RIPPLES = 10;
// 16-bit angle units a degree.
constexpr float DEGREE_UNITS = 182.04445f;
// Cleared as a pair, so that a node switched off here is not switched on again by its restart
// flag.
constexpr std::uint32_t ENABLED_NOW_AND_AT_RESTART = eNode::ENABLED | eNode::RESTART_ENABLED;

// What one splash needs. The ripples of the three pools and splashHolder all hang below slotGroup,
// so enabling or disabling that group covers the whole slot. The effect and splashPivot hang below
// splashHolder, so moving the holder places both.
struct SplashSlot {
    eRef<eGroup> slotGroup;
    eWaterCircle continuousPool;
    eWaterCircle smallPool;
    eWaterCircle bigPool;
    eRef<eTransform> splashHolder;
    eRef<eParticleEmiter> effect;
    eRef<ePivot> splashPivot;
};

// One table for every gadget of the program.
struct SplashTable {
    // A gadget refers to its entry by index, so the index must stay below SLOTS; the accessors
    // further down do not check it.
    SplashSlot slots[eWaterCircles::SLOTS];
    // Indices of slots no gadget holds, used as a stack. An index must be in here at most once, or
    // two gadgets would drive the same slot.
    std::vector<int> freeSlots;
    eSndEmiter* ambient = nullptr;
    eSample* sample = nullptr;
    // True from buildTable until the first restart, the span in which the slots exist but are not
    // yet in freeSlots.
    bool setUp = false;
};

// The table is created on the first call and lives until the program exits, so it outlasts scenes;
// buildTable and end have to empty and refill it.
SplashTable& table() {
    static SplashTable t;
    return t;
}

// Switches off the slot and returns all its ripples to their pools, but leaves freeSlots alone:
// the caller decides whether the index goes back. The checks let it run on a slot whose nodes are
// gone.
void resetSlot(SplashSlot& s) {
    if (s.slotGroup) {
        s.slotGroup->setFlags(ENABLED_NOW_AND_AT_RESTART, false);
        s.slotGroup->setEnabled(false);
    }
    if (s.splashPivot)
        s.splashPivot->animation()->setOuterRunning(true);
    if (s.splashHolder)
        s.splashHolder->setFlags(ENABLED_NOW_AND_AT_RESTART, false);
    s.continuousPool.clear();
    s.smallPool.clear();
    s.bigPool.clear();
}

// A null node or one without a transform counts as standing at the world origin, so callers can
// pass an optional bone or owner unchecked.
eSRP worldOf(eNode* node) {
    if (node && node->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(node)->getWorldSRP();
    return eSRP::identity();
}

} // namespace

eWaterCircle::~eWaterCircle() {
    release();
}

// Adds n + 1 ripples to the pool and hangs them below the given group. It appends to what is
// already there, so buildTable calls release first. A ripple's index is the same in circles and
// ages, and the free and active lists hold such indices.
void eWaterCircle::fill(const char* name, int n, eGroup* into) {
    eRef<eRefCounter> loaded;
    try {
        loaded = theFactory.getUnique(name, loadObjectProxy);
    } catch (const eFileNotFoundException&) {
        loaded = nullptr;
    }
    eNode* found = loaded && loaded->isKindOf(&eNode::typeInfo)
                       ? findNode(static_cast<eNode*>(loaded.get()), &eTriMesh::typeInfo)
                       : nullptr;
    if (!found)
        eErrorfAt(eErrorSite{"WaterCircles", __LINE__}, "No tri-mesh in ripple object \"objects/%s\".", name);
    eCloner meshCloner;
    // The mesh is cloned out of the loaded object, so the changes below and the new parent do not
    // touch the loaded tree.
    eRef<eNode> mesh(static_cast<eNode*>(meshCloner.clone(found)));
    mesh->setVisCtrl(nullptr);
    eRef<eTransform> model(new eTransform(eString("waterCircle")));
    model->setFlags(eNode::UPDATE | eNode::TRANSIENT, true);
    model->setFlags(eNode::VISIBLE, true);
    mesh->setALBox(nullptr);
    model->attachChild(mesh.get());

    auto keep = [this](const eRef<eTransform>& ripple) {
        prepareSceneForDrawing(ripple.get());
        freeList.push_back(circles.count());
        circles.pushRef(ripple);
        ages.push_back(0.0f);
    };
    for (int i = 0; i < n; ++i) {
        eCloner cloner;
        eRef<eTransform> copy(static_cast<eTransform*>(cloner.clone(model.get())));
        // Copies start at scale 0 and get a size from update once they are spawned.
        copy->setSRP(eSRP(0.0f, copy->getLocalSRP().rotation, ePoint3(0.0f, 0.0f, 0.0f)));
        keep(copy);
    }
    // The model joins last, after the copies have been taken from it while it had no parent. It
    // gets index n, and since the free list is used from its back, it is the first ripple to be
    // spawned.
    keep(model);
    group = into;
    if (group)
        for (const eRef<eTransform>& ripple : circles)
            group->attachChild(ripple.get());
}

// Spawns at most one ripple a call, then ages the active ones, including the new one. With spawn
// false the living ripples still run to their end. The time t must be on the same scale as
// lastSpawnTime, which clear sets in frames.
void eWaterCircle::update(float t, float dt, const ePoint3& position, const eQuat& rotation, bool spawn) {
    // The absolute difference lets a clock that was set back count as elapsed time too; otherwise
    // spawning would stall until the clock caught up.
    if (std::fabs(t - lastSpawnTime) > spawnInterval && spawn) {
        if (!freeList.empty()) {
            const int i = freeList.back();
            freeList.pop_back();
            activeList.push_back(i);
            eTransform* ripple = circles[i].get();
            ripple->setSRP(eSRP(0.0f, rotation, position));
            ripple->setEnabled(true);
            ages[std::size_t(i)] = 0.0f;
        }
        // Also set when no ripple was free, so an exhausted pool tries again only after another
        // full interval.
        lastSpawnTime = t;
    }
    // The index advances only past survivors. Retiring a ripple moves the last active index into
    // its place, and that one must still be handled in this pass.
    for (std::size_t k = 0; k < activeList.size();) {
        const int u = activeList[k];
        float& age = ages[std::size_t(u)];
        age += dt;
        eTransform* ripple = circles[u].get();
        eSRP srp = ripple->getLocalSRP();
        if (age > lifeTime) {
            freeList.push_back(u);
            activeList[k] = activeList.back();
            activeList.pop_back();
            srp.scale = 0.0f;
            ripple->setSRP(srp);
            ripple->setEnabled(false);
            continue;
        }
        // Runs from 0 to 1, because anything older than lifeTime has already been retired above.
        // The scale grows linearly with it.
        const float f = age / lifeTime;
        srp.scale = startScale + f * scaleGrowth;
        // Each ripple turns one degree per unit of age, offset by 20 degrees per index so that
        // neighbours do not look alike. Index 3 at age 10 stands at 70 degrees, about 12743 angle
        // units.
        srp.rotation = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f),
                                              std::int32_t((age + 20.0f * float(u)) * DEGREE_UNITS));
        ripple->setSRP(srp);
        if (ripple->childCount() > 0)
            ripple->child(0)->setAlpha(f < 0.5f ? 1.0f : 1.0f - 2.0f * (f - 0.5f));
        ++k;
    }
}

// Puts every ripple back on the free list, whatever it was doing. Both lists are emptied first, so
// no index ends up listed twice. Ages are left as they are, since a spawn resets them.
void eWaterCircle::clear() {
    freeList.clear();
    activeList.clear();
    for (int i = 0; i < circles.count(); ++i) {
        eTransform* ripple = circles[i].get();
        eSRP srp = ripple->getLocalSRP();
        srp.scale = 0.0f;
        ripple->setSRP(srp);
        ripple->setFlags(ENABLED_NOW_AND_AT_RESTART, false);
        freeList.push_back(i);
    }
    eScene* scene = eScene::current();
    // Counts the reset as a spawn, so the next ripple waits a full interval. The seconds are
    // converted to frames to match the time updateAt passes in.
    lastSpawnTime = scene ? scene->animation()->time() * eAnimate::FRAMES_PER_SECOND : 0.0f;
}

// Gives up the pool's references but does not detach the ripples, so those still below the group
// stay there until the group itself goes.
void eWaterCircle::release() {
    circles.clear();
    ages.clear();
    freeList.clear();
    activeList.clear();
    group = nullptr;
}

eWaterCircles::eWaterCircles() = default;

eWaterCircles::~eWaterCircles() {
    giveBackSlot();
}

eWaterCircle& eWaterCircles::continuousPool(int i) {
    return table().slots[i].continuousPool;
}
eWaterCircle& eWaterCircles::smallPool(int i) {
    return table().slots[i].smallPool;
}
eWaterCircle& eWaterCircles::bigPool(int i) {
    return table().slots[i].bigPool;
}
eGroup* eWaterCircles::slotGroup(int i) {
    return table().slots[i].slotGroup.get();
}
eTransform* eWaterCircles::splashHolder(int i) {
    return table().slots[i].splashHolder.get();
}
eNode* eWaterCircles::splashPivot(int i) {
    return table().slots[i].splashPivot.get();
}
int eWaterCircles::freeSlotCount() {
    return int(table().freeSlots.size());
}

// Writes this gadget's burst settings into the pools of all slots, including slots other gadgets
// hold, so the gadget that called this last sets the look for everyone.
void eWaterCircles::refreshBursts() {
    for (SplashSlot& s : table().slots) {
        s.smallPool.setParams(0.1f, smallCirclesScale * 1.3f, smallCirclesTime, 0.5f);
        s.bigPool.setParams(1.0f, bigCirclesScale * 8.0f, bigCirclesTime, 8.0f);
    }
}

Actor* eWaterCircles::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    slot = -1;
    history = owner ? owner->findGadget(&eHistory::typeInfo) : nullptr;
    // The bone search and table lookup run once; end clears the flag so that a later begin does
    // them again.
    if (!initialised) {
        initialised = true;
        // The bone is needed only where updateAt has no history to take the position from and no
        // splashAtBone message is going to supply a node.
        if (!splashAtBoneOnly && !history) {
            bone = owner ? findNode(owner, boneName) : nullptr;
            if (!bone)
                errorf("Cannot find bone %s.", boneName.c_str());
        }
        eScene* scene = eScene::current();
        eNode* found = scene ? scene->findChild(eString(GROUP_NAME)) : nullptr;
        // Another gadget has already built the table in this scene, so only the burst settings are
        // applied. Building again would replace slots that are in use.
        if (found && found->isKindOf(&eGroup::typeInfo)) {
            waterGroup = static_cast<eGroup*>(found);
            refreshBursts();
            return result;
        }
        if (scene)
            buildTable(scene);
    }
    if (owner)
        owner->setVisCtrl(nullptr);
    return result;
}

// Creates the named group, then all slots below it, and leaves every slot unavailable until
// restart. The pools are filled before refreshBursts sets their parameters, and the splash objects
// are added in a second pass.
void eWaterCircles::buildTable(eScene* scene) {
    SplashTable& t = table();
    // The slots become free at the first restart.
    t.freeSlots.clear();
    eRef<eEnvironment> environment(new eEnvironment(eString("UntitledEnvironment")));
    // This is the name begin searches for, which is how later gadgets learn that the table exists.
    environment->setName(eString(GROUP_NAME));
    scene->attachChild(environment.get());
    waterGroup = environment.get();
    for (int i = 0; i < SLOTS; ++i) {
        SplashSlot& s = t.slots[i];
        char name[16];
        std::snprintf(name, sizeof name, "wc%i", i);
        s.slotGroup = new eGroup(eString(name));
        waterGroup->attachChild(s.slotGroup.get());
        // The table may still hold ripples from an earlier scene, and fill would add to them.
        s.continuousPool.release();
        s.smallPool.release();
        s.bigPool.release();
        s.continuousPool.fill(RIPPLE_MODEL, numCircles, s.slotGroup.get());
        s.smallPool.fill(RIPPLE_MODEL, SMALL_RIPPLES, s.slotGroup.get());
        s.bigPool.fill(RIPPLE_MODEL, BIG_RIPPLES, s.slotGroup.get());
    }
    refreshBursts();
    for (int i = 0; i < SLOTS; ++i) {
        SplashSlot& s = t.slots[i];
        eRef<eRefCounter> effect;
        try {
            effect = theFactory.getUnique(SPLASH_EFFECT, loadGroupFromFile);
        } catch (const eFileNotFoundException&) {
            effect = nullptr;
        }
        if (!effect || !effect->isKindOf(&eParticleEmiter::typeInfo))
            errorf("\"%s\" holds no particle emitter.", SPLASH_EFFECT);
        s.effect = static_cast<eParticleEmiter*>(effect.get());
        s.splashHolder = new eTransform;
        s.splashHolder->attachChild(s.effect.get());
        s.slotGroup->attachChild(s.splashHolder.get());

        eRef<eRefCounter> object;
        try {
            object = theFactory.getUnique(waterSplashName.c_str(), loadFxProxy);
        } catch (const eFileNotFoundException&) {
            object = nullptr;
        }
        if (!object || !object->isKindOf(&eNode::typeInfo))
            errorf("No splash object in \"fx/%s\".", waterSplashName.c_str());
        auto* splashObject = static_cast<eNode*>(object.get());
        // end looks the object up below the pivot by this name.
        splashObject->setName(waterSplashName);
        s.splashPivot = new ePivot;
        s.splashHolder->attachChild(s.splashPivot.get());
        eAnimate* animation = s.splashPivot->animation();
        animation->addTrack(new eTrack(eString("default"), 0.0f, 16.0f, 0));
        animation->play(0, 0.0f, 0.0f, 0.0f);
        animation->setOuterRunning(true);
        s.splashPivot->setInitialSRP(eSRP::identity());
        s.splashPivot->attachChild(splashObject);
        // Hidden until splash enables it at the right position.
        s.splashHolder->setEnabled(false);
    }
    t.ambient = getSceneAmbientSoundEmitter(scene);
    t.sample = loadSample(SPLASH_SAMPLE);
    t.setUp = true;
    rippling = false;
    smallBurst = false;
    slot = -1;
}

// Starts a splash at the node, or at the owner when node is null. It returns -1 only when splashes
// without a node are ruled out; with no slot free it does nothing and still returns 1.
int eWaterCircles::splash(eNode* node) {
    if (!node && splashAtBoneOnly)
        return -1;
    splashAge = 0.0f;
    SplashTable& t = table();
    // A gadget that still holds a slot reuses it, so a second splash moves and restarts the first
    // instead of taking another slot.
    if (slot == -1) {
        if (t.freeSlots.empty())
            return 1;
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    }
    SplashSlot& s = t.slots[slot];
    if (node)
        splashPos = worldOf(node).position + ePoint3(0.0f, 0.0f, zOffset);
    else
        splashPos = worldOf(owner()).position + ePoint3(0.0f, 0.0f, zOffset + 8.0f);
    if (s.splashHolder) {
        s.splashHolder->setEnabled(true);
        eSRP srp = s.splashHolder->getLocalSRP();
        srp.position = splashPos;
        s.splashHolder->setSRP(srp);
    }
    if (s.effect)
        s.effect->restartThenPlay();
    // Both bursts are counted down by updateAt's dt: the small ripples spawn for 14 units, the big
    // ones for 10.
    smallBurstLeft = 14.0f;
    smallBurst = true;
    bigBurstLeft = 10.0f;
    bigBurst = true;
    if (s.splashPivot) {
        s.splashPivot->setEnabled(true);
        s.splashPivot->animation()->play(0, 0.0f, 0.0f, 0.0f);
    }
    if (s.slotGroup)
        s.slotGroup->setEnabled(true);
    playSplashSound();
    // From now on the continuous ripples follow this node, unless a history supplies the position.
    if (node)
        bone = node;
    return 1;
}

// Full volume up to a distance of 1000, then a linear fade over the next 9000 that stops at a
// fifth, all scaled by 0.36. A distance of 0 gives 0.36, 5500 gives 0.18, and 8200 or more gives
// 0.072.
float eWaterCircles::splashVolume(float d) noexcept {
    float v = d <= 1000.0f ? 1.0f : std::clamp(1.0f - (d - 1000.0f) / 9000.0f, 0.0f, 1.0f);
    return std::clamp(v, 0.2f, 1.0f) * 0.6f * 0.6f;
}

void eWaterCircles::playSplashSound() {
    SplashTable& t = table();
    if (!playSound || !t.sample || !t.ambient)
        return;
    eTransform* listener = soundListener(false);
    // Without a listener the distance is measured from the world origin.
    const ePoint3 heard = listener ? listener->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    const float d = (worldOf(owner()).position - heard).length();
    t.ambient->play(t.sample, splashVolume(d), 1.0f, 0.0f, nullptr, nullptr);
}

void eWaterCircles::update(eAnimate* animation) {
    if (!animation)
        return;
    updateAt(animation->time() * eAnimate::FRAMES_PER_SECOND, animation->frameStep());
}

// Does nothing without a slot, so turning rippling on shows nothing until a splash has taken one.
// Without a current hero the slot is kept and its ripples stand still.
void eWaterCircles::updateAt(float t, float dt) {
    Actor* hero = runtimeLink().currentHero();
    if (slot == -1 || !hero)
        return;
    SplashTable& table_ = table();
    SplashSlot& s = table_.slots[slot];
    // Another gadget's end has emptied the table. The index is dropped without going back to
    // freeSlots, which that end has cleared.
    if (!s.slotGroup) {
        slot = -1;
        return;
    }
    ePoint3 p;
    // With a history, the ripples lie at its shapeHeight under the owner's own x and y; otherwise
    // they sit at the bone.
    if (history && owner())
        p = ePoint3(owner()->getLocalSRP().position.x, owner()->getLocalSRP().position.y,
                    static_cast<eHistory*>(history)->shapeHeight);
    else
        p = worldOf(bone).position;
    // The last argument is 4 while the position moved less than 2 units since the previous update,
    // and 1 when it moved further. lastPos must be updated after this comparison.
    s.continuousPool.setParams(0.5f, 2.5f, 30.0f, (p - lastPos).length() < 2.0f ? 4.0f : 1.0f);
    lastPos = p;
    const eQuat heading = hero->getWorldSRP().rotation;
    // Drawn into locals because the evaluation order of function arguments is not fixed. The
    // numbers are drawn on each update, whether or not a ripple is spawned.
    const float r2 = randFloat();
    const float r1 = randFloat();
    s.continuousPool.update(t, dt, ePoint3(p.x + r1 * 32.0f - 16.0f, p.y + r2 * 32.0f - 16.0f, p.z + zOffset),
                            heading, rippling);
    const float rr = randFloat();
    const float r = randFloat();
    // Small ripples scatter in a square around the splash: a draw of 0 gives an offset of -96, 0.5
    // gives 0 and 1 gives 96.
    s.smallPool.update(t, dt,
                       ePoint3(splashPos.x + (r * 128.0f - 64.0f) * 1.5f,
                               splashPos.y + (rr * 128.0f - 64.0f) * 1.5f, splashPos.z),
                       heading, smallBurst);
    s.bigPool.update(t, dt, splashPos, heading, bigBurst);
    // Counted down after the pools have run, so the update in which a burst expires can still
    // spawn.
    smallBurstLeft -= dt;
    if (smallBurstLeft < 0.0f)
        smallBurst = false;
    bigBurstLeft -= dt;
    if (bigBurstLeft < 0.0f)
        bigBurst = false;
    splashAge += dt;
    if (splashAge > 30.0f && splashAge < 100.0f) {
        if (s.splashPivot)
            s.splashPivot->setFlags(ENABLED_NOW_AND_AT_RESTART, false);
        // Moves the age past the window, so the pivot is hidden once per splash; the next splash
        // sets the age back to 0.
        splashAge = 200.0f;
    }
    // The slot stays taken while any ripple lives, even after both bursts have ended, so that
    // ripples are not cut off halfway.
    if (s.continuousPool.hasLiving() || s.smallPool.hasLiving() || s.bigPool.hasLiving()) {
        if (s.slotGroup)
            s.slotGroup->setEnabled(true);
        return;
    }
    if (s.slotGroup)
        s.slotGroup->setEnabled(false);
    table_.freeSlots.push_back(slot);
    slot = -1;
    // More free indices than slots means that one was given back twice.
    if (table_.freeSlots.size() > std::size_t(SLOTS))
        errorf("Water splash free groups number exceed !!");
}

// Returns the slot before its ripples have run out. It does nothing when no slot is held, so the
// destructor, restart and end can all call it, in any order.
void eWaterCircles::giveBackSlot() {
    if (slot < 0)
        return;
    SplashTable& t = table();
    SplashSlot& s = t.slots[slot];
    if (!s.slotGroup) {
        // The table was torn down under it.
        slot = -1;
        return;
    }
    resetSlot(s);
    if (s.splashHolder)
        s.splashHolder->setEnabled(false);
    t.freeSlots.push_back(slot);
    slot = -1;
}

void eWaterCircles::restart() {
    SplashTable& t = table();
    // The first restart after buildTable resets and frees every slot, whichever gadget receives
    // it. Clearing setUp keeps later restarts from listing the slots again; those give back only
    // the gadget's own.
    if (t.setUp) {
        t.setUp = false;
        for (int i = 0; i < SLOTS; ++i) {
            resetSlot(t.slots[i]);
            t.freeSlots.push_back(i);
        }
    }
    giveBackSlot();
    rippling = false;
}

void eWaterCircles::end(Actor* owner, State* state) {
    // A slot held past the end would be lost to every other gadget until the scene ends.
    giveBackSlot();
    if (waterGroup) {
        initialised = false;
        // Only the first gadget to end still finds the group attached and empties the table. The
        // others see no parent and merely let go of the group.
        if (waterGroup->getParent()) {
            SplashTable& t = table();
            for (SplashSlot& s : t.slots) {
                s.continuousPool.release();
                s.smallPool.release();
                s.bigPool.release();
                if (s.splashPivot) {
                    eRef<eNode> object(s.splashPivot->findChild(waterSplashName));
                    if (!object)
                        errorf("%s not found.", waterSplashName.c_str());
                    // The pivot's hold on the object has to go before the reference count is
                    // tested, or the count would include it.
                    object->detach();
                    // A skinned mesh holds its bones, which hold it: a copy nobody else keeps
                    // would never be freed. The cache's own object keeps its bones for the
                    // next copies.
                    if (object->refCount() == 1)
                        ePhyTriMesh::unrefPhysiqueBones(object.get());
                    s.splashPivot->detach();
                }
                s.splashPivot = nullptr;
                s.effect = nullptr;
                s.slotGroup = nullptr;
                s.splashHolder = nullptr;
            }
            // The indices refer to slots that are now empty, so none may be handed out before the
            // next buildTable.
            t.freeSlots.clear();
            t.ambient = nullptr;
            t.setUp = false;
            waterGroup->detach();
        }
        waterGroup = nullptr;
    }
    Gadget::end(owner, state);
}

// Lists the messages and editable properties for "enum" and carries out the gadget's own messages.
// Whatever does not return here, "enum" included, goes on to the Gadget handler, so the base class
// can add its part.
int eWaterCircles::meta(eObject* object, eMsg* msg) {
    using F = eWaterCircles;
    const eString& name = msg->name();
    auto* self = static_cast<F*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("on", nullptr);
        e->enumMessage("off", nullptr);
        e->enumMessage("splash", nullptr);
        e->enumMessage("splashAtBone", &eTransform::typeInfo);
        e->enumStringProp("boneName", propertyOffset(&F::boneName), "Undefined bone i eWaterCircles habdler");
        e->enumStringProp("waterSplashName", propertyOffset(&F::waterSplashName), "water_splash.ar");
        e->enumIntProp("numCircles", propertyOffset(&F::numCircles), 32);
        e->enumFloatProp("zOffset", propertyOffset(&F::zOffset), 0.0f);
        e->enumFloatProp("bigCirclesTime", propertyOffset(&F::bigCirclesTime), 80.0f);
        e->enumFloatProp("bigCirclesScale", propertyOffset(&F::bigCirclesScale), 1.0f);
        e->enumFloatProp("smallCirclesTime", propertyOffset(&F::smallCirclesTime), 40.0f);
        e->enumFloatProp("smallCirclesScale", propertyOffset(&F::smallCirclesScale), 1.0f);
        e->enumBoolProp("playSound", propertyOffset(&F::playSound), false);
        e->enumBoolProp("splashAtBoneOnly", propertyOffset(&F::splashAtBoneOnly), false);
        e->enumGadgetProp("history", propertyOffset(&F::history), &eHistory::typeInfo);
    } else if (self) {
        if (name == "on" || name == "off") {
            self->rippling = name == "on";
            return 1;
        }
        if (name == "splash")
            return self->splash(nullptr);
        if (name == "splashAtBone") {
            // A message without an object, or with one that is not a node, is accepted but starts
            // no splash; it does not fall back to the owner's position.
            eRefCounter* target =
                msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
            if (target && target->isKindOf(&eNode::typeInfo))
                return self->splash(static_cast<eNode*>(target));
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

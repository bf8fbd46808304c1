/*
 * Steps particle effects through time, places them in the world and gives new particles their
 * start and direction. A looping effect is stepped from drawAt and a one-shot effect from
 * updateFrame; both go through advance, which takes the placement, moves the curve block on and
 * passes its state to the child sets. The shapes' emit methods then work from that stored
 * placement. Restarting or finishing marks the placement as fresh, so that the next step sees no
 * movement from the old position. The camera position is shared by all emitters: draw stores it
 * and distanceTest reads it. The end of the file loads emitters as assets and connects them to the
 * UI.
 */
#include "particle/particle_emiter.h"

#include "data/global_settings.h"

#include "engine/render/draw_context.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/proxy.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "particle/angle_table.h"
#include "particle/particle_geometry.h"
#include "particle/particle_set.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "xml/asset_type_registry.h"

#include <algorithm>
#include <cmath>
#include <iostream>

// The base class has no creator because its emit is pure virtual. The four shapes share its meta
// handler, so a message added there works for all of them.
E_TABLE_CLASS_RECORD(eParticleEmiter, eGroup, nullptr, eParticleEmiter::meta);
E_TABLE_CLASS_RECORD(ePointEmiter, eParticleEmiter, eCreate<ePointEmiter>, eParticleEmiter::meta);
E_TABLE_CLASS_RECORD(eLineEmiter, eParticleEmiter, eCreate<eLineEmiter>, eParticleEmiter::meta);
E_TABLE_CLASS_RECORD(ePlaneEmiter, eParticleEmiter, eCreate<ePlaneEmiter>, eParticleEmiter::meta);
E_TABLE_CLASS_RECORD(eSphereEmiter, eParticleEmiter, eCreate<eSphereEmiter>, eParticleEmiter::meta);

namespace {

// Both constructors raise this count and the destructor lowers it; a further constructor has to
// raise it as well or the count drifts. It is a plain integer without locking.
std::int32_t liveEmitters = 0;
// Where the last view that drew an emitter stood (the distance test's camera).
ePoint3 theCameraPosition{0.0f, 0.0f, 0.0f};

// Gives a start value from 0 to 1023, for example 512 for a random value of 0.5. The mask also
// folds 1024 back to 0, should the random value reach 1.
std::int32_t randomFrameCounter() {
    return truncToInt(randFloat() * 1024.0f) & 1023;
}

// Visits direct children only and skips null entries and nodes of other kinds, such as the sound
// emitter. A set nested deeper in the tree is not reached.
template <class Visit>
void forEachSet(const eGroup& group, Visit&& visit) {
    for (int i = 0; i < group.childCount(); ++i) {
        eNode* child = group.child(i);
        if (child && child->isKindOf(&eParticleSet::typeInfo))
            visit(*static_cast<eParticleSet*>(child));
    }
}

// f = 0 gives a and f = 1 gives b; between x = 0 and x = 8, f = 0.25 gives x = 2. f is not
// clamped.
ePoint3 mixPoints(const ePoint3& a, const ePoint3& b, float f) {
    return a * (1.0f - f) + b * f;
}

} // namespace

bool particleTargetIsPS2() {
    return theGlobalSettings.ps2;
}

std::int32_t eParticleEmiter::instanceCount() noexcept {
    return liveEmitters;
}

eParticleEmiter::eParticleEmiter(float cone, float azimuth)
    : coneAngle(cone), azimuthRange(azimuth), frameCounter(randomFrameCounter()) {
    ++liveEmitters;
    angleTable();
    // A provisional bound of radius 128 around the origin; setBoundsFromBox and restartThenPlay
    // replace it.
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 128.0f);
    setStaticBound(true);
}

// The clock, the follow nodes with their offset, updatedOnce and ignoreDistance are not copied and
// take their defaults. A copy therefore follows nothing, and its negative lastTime makes its first
// step a fresh start. A new field has to be added to this list by hand, or copies silently get its
// default.
eParticleEmiter::eParticleEmiter(const eParticleEmiter& source, eCloner& cloner)
    : eGroup(source, cloner), eIUIParticleSystem(), assetName(source.assetName), stepTime(0.0f),
      coneAngle(source.coneAngle), azimuthRange(source.azimuthRange), tiltY(source.tiltY),
      tiltX(source.tiltX), worldPosition(source.worldPosition), previousPosition(source.previousPosition),
      worldRotation(source.worldRotation), worldScale(source.worldScale), curves(source.curves),
      startStopped(source.startStopped), stopped(source.stopped), reserved(source.reserved),
      fadeValue(source.fadeValue), nearDistance(source.nearDistance), farDistance(source.farDistance),
      frameCounter(randomFrameCounter()), soundName(source.soundName), soundSample(source.soundSample),
      hasSoundEmitter(source.hasSoundEmitter), localSpace(source.localSpace), reserved2(source.reserved2) {
    ++liveEmitters;
    // The curves are copied for their settings and then cleared, so the copy does not continue
    // from the source's running state.
    curves.clear();
    // Goes through the cloner because copying the reference would leave both emitters pointing at
    // the same sound node.
    if (source.soundEmitter)
        soundEmitter = static_cast<eSndEmiter*>(cloner.clone(source.soundEmitter.get()));
}

eParticleEmiter::~eParticleEmiter() {
    --liveEmitters;
}

// The order of these calls is the archive layout, so it must not change. A new field needs a
// version check with a default for older archives, and the shape's own fields stay last.
void eParticleEmiter::serialize(Archive& archive) {
    eGroup::serialize(archive);
    const bool reading = archive.isReading();
    const int version = archive.version();
    archive.serialize(lastTime);
    archive.serialize(stepTime);
    archive.serialize(coneAngle);
    archive.serialize(azimuthRange);
    archive.serializePoint3(worldPosition);
    curves.serialize(archive);
    archive.serializeQuat(worldRotation);
    if (version >= 71)
        archive.serialize(stopped);
    else
        stopped = 0;
    archive.serialize(startStopped);
    // The stopped value read above only keeps the read position right. What counts after loading
    // is startStopped, so an effect saved in the middle of playing loads in its start state.
    if (reading)
        stopped = startStopped;
    archive.serialize(reserved);
    archive.serialize(nearDistance);
    archive.serialize(farDistance);
    archive.serialize(frameCounter);
    // Has to follow both the curve block, which supplies looping, and the two flags, which it
    // overrides. With startStopped set, restoreInitialState also keeps a one-shot effect stopped
    // until something calls setStopped(false).
    if (!curves.looping) {
        startStopped = 1;
        stopped = 1;
    }
    if (version >= 105) {
        archive.serialize(hasSoundEmitter);
        archive.serializeString(soundName);
        archive.serializeRef(soundEmitter);
        // An archive can still hold a sound child although the flag says there is none; the first
        // such child is removed. The loop ends there because detaching changes the child list it
        // is walking.
        if (reading && !hasSoundEmitter) {
            soundEmitter = nullptr;
            for (int i = 0; i < childCount(); ++i) {
                if (child(i)->isKindOf(&eSndEmiter::typeInfo)) {
                    detachChild(child(i));
                    break;
                }
            }
        }
    } else {
        soundName = eString();
        hasSoundEmitter = 0;
        soundEmitter = nullptr;
    }
    if (version >= 148) {
        archive.serialize(localSpace);
        archive.serialize(reserved2);
    } else {
        localSpace = 0;
        reserved2 = 0;
    }
    // Done only on reading and after localSpace has been read, so the rest of the code sees a
    // converted effect as an ordinary world-space one.
    if (reading && localSpace && particleTargetIsPS2()) {
        std::cout << colorRed << " Particle is in local ! Not supported by PS2. Converted to nonlocal"
                  << colorDefault << "\n";
        localSpace = 0;
    }
    if (version >= 164) {
        archive.serialize(tiltY);
        archive.serialize(tiltX);
    } else {
        tiltY = 0.0f;
        tiltX = 0.0f;
    }
    serializeShape(archive);
}

// The single-child condition protects siblings: the holder is enabled and disabled together with
// the emitter, which would otherwise switch off other nodes too.
eGroup* eParticleEmiter::holder() const {
    eGroup* parent = getParent();
    if (!parent || parent->childCount() != 1)
        return nullptr;
    return parent->isKindOf(&eProxy::typeInfo) || parent->getName() == "$pmt" ? parent : nullptr;
}

void eParticleEmiter::enableWithHolder(bool on, bool restartToo) {
    const std::uint32_t bits = ENABLED | (restartToo ? RESTART_ENABLED : 0u);
    setFlags(bits, on);
    if (eGroup* h = holder())
        h->setFlags(bits, on);
}

// Stopping only sets the mark and leaves the node enabled; updateFrame or restoreInitialState
// disables it later. Starting has to enable the node at once, since those two may have disabled it
// and its holder.
void eParticleEmiter::setStopped(bool s) {
    stopped = s ? 1 : 0;
    if (!s)
        enableWithHolder(true, false);
}

bool eParticleEmiter::anySetHasParticles() const {
    bool any = false;
    forEachSet(*this, [&](eParticleSet& set) { any = any || set.getParticleCount() > 0; });
    return any;
}

// The old position is kept so that births can be spread along the movement. After calls with x = 0
// and then x = 10, a point emitter starts a particle of fraction 0.5 at x = 5. A fresh placement
// uses the new position for both, so no particles are strung out from the old place.
void eParticleEmiter::setPlacement(float scale, const eQuat& rotation, const ePoint3& position) {
    previousPosition = _freshPlacement ? position : worldPosition;
    _freshPlacement = false;
    worldPosition = position;
    worldRotation = rotation;
    worldScale = scale;
}

// The first case that applies wins: local space, then the followed node, then the parent. With
// none of them the method returns early and leaves the values from setPlacement, and the fresh
// mark, untouched.
void eParticleEmiter::takePlacement(eTransform* parent) {
    if (localSpace) {
        // Local-space particles live around the origin without turn or scale; drawAt applies the
        // real transform when it draws them.
        worldPosition = previousPosition = ePoint3(0.0f, 0.0f, 0.0f);
        worldRotation = eQuat::identity();
        worldScale = 1.0f;
    } else if (followNode) {
        // While the followed node or its guard is hidden, emission ends but the emitter stays
        // enabled until the last particle is gone. finishEmit also sets the fresh mark, so the
        // code below drops the movement made while hidden.
        if (!followNode->isVisible() || (followGuard && !followGuard->isVisible())) {
            finishEmit();
            if (!anySetHasParticles())
                setFlags(ENABLED | RESTART_ENABLED, false);
        }
        // A followed node that is not a transform itself is placed by its parent transform, or at
        // the identity if it has none.
        eTransform* frame = followNode->isKindOf(&eTransform::typeInfo)
                                ? static_cast<eTransform*>(followNode.get())
                                : followNode->getParentTransform();
        const eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
        const eSRP previous = frame ? frame->getPrevWorldSRP() : eSRP::identity();
        worldPosition = world.transformPoint(followOffset);
        previousPosition = previous.transformPoint(followOffset);
        worldRotation = world.rotation;
        worldScale = world.scale;
    } else if (parent) {
        worldPosition = parent->getWorldSRP().position;
        previousPosition = parent->getPrevWorldSRP().position;
        worldRotation = parent->getWorldSRP().rotation;
        worldScale = parent->getWorldSRP().scale;
    } else {
        return;
    }
    // The transforms' previous placement may lie far away after a restart, so it is ignored for
    // the first step.
    if (_freshPlacement)
        previousPosition = worldPosition;
    _freshPlacement = false;
}

// Does one step in a fixed order: clock, placement, curves, emission. A negative lastTime marks a
// restart and gives a step of 0.5. Otherwise the step is limited: going from 10 to 12.5 gives 1,
// not 2.5, and the rest is dropped rather than caught up, because lastTime is already 12.5.
void eParticleEmiter::advance(float t, eTransform* parent, float alphaFactor) {
    float step;
    if (lastTime < 0.0f) {
        lastTime = t;
        step = 0.5f;
    } else {
        step = t - lastTime;
        lastTime = t;
        // Also catches a NaN step.
        if (!(step > 0.001f))
            step = 0.001f;
        else if (step > 1.0f)
            step = 1.0f;
    }
    stepTime = step;
    // The clock has been moved on before this return, so a looping effect drawn while stopped does
    // not meet a long time gap when it starts again.
    if (stopped)
        return;
    takePlacement(parent);
    // Must come after takePlacement and before the curves advance, so that the curve step works
    // with the current scale.
    curves.emitterScale = worldScale;
    updatedOnce = 1;
    curves.advance(step, alphaFactor);
    forEachSet(*this, [&](eParticleSet& set) { set.emitFrom(curves.state); });
    ++frameCounter;
}

void eParticleEmiter::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                                  bool parentMoved) {
    eGroup::updateFrame(animation, step, time, parentWorld, parentMoved);
    // Looping effects are left out because drawAt steps them. Stepping in both places would
    // advance them twice, since even a repeated time yields the minimum step of 0.001.
    if (!curves.looping && !stopped)
        advance(time, getParentTransform(), 1.0f);
    // Checked after the step, so an effect that finishes in this frame is disabled, with its
    // holder, in the same frame.
    if (curves.finished || stopped) {
        setEnabled(false);
        if (eGroup* h = holder())
            h->setEnabled(false);
    }
}

void eParticleEmiter::draw(eSceneDraw& context) {
    // Without an observer the previous camera position stays, so distanceTest works with the last
    // view that had one.
    if (context.observer)
        theCameraPosition = context.observer->getWorldSRP().position;
    const float fade = context.multiplyFade(1.0f);
    drawAt(context, context.time, getParentTransform(), fade);
}

// Drawing changes state for a looping effect: each call steps it, so a second view drawn at the
// same time adds a step of 0.001 and may emit again.
void eParticleEmiter::drawAt(eSceneDraw& context, float t, eTransform* parent, float alphaFactor) {
    if (curves.looping)
        advance(t, parent, alphaFactor);
    if (stopped)
        return;
    auto drawSets = [&] {
        // In the UI plane the children are drawn directly, bypassing eGroup::draw.
        if (particlesInUIPlane()) {
            for (int i = 0; i < childCount(); ++i)
                child(i)->draw(context);
        } else {
            eGroup::draw(context);
        }
    };
    if (!localSpace) {
        drawSets();
        return;
    }
    eMatrix4 m = eMatrix4::identity();
    if (followNode) {
        eTransform* frame = followNode->isKindOf(&eTransform::typeInfo)
                                ? static_cast<eTransform*>(followNode.get())
                                : followNode->getParentTransform();
        const eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
        // The matrix brings the node's rotation and scale; elements 12 to 14 hold the translation
        // and are replaced by the follow offset carried into world space.
        m = world.getMatrix4();
        const ePoint3 at = world.transformPoint(followOffset);
        m.m[12] = at.x;
        m.m[13] = at.y;
        m.m[14] = at.z;
    } else if (parent) {
        m = parent->getWorldSRP().getMatrix4();
    }
    // The global points at a matrix on this stack frame, so it must be put back before returning.
    // Restoring the saved pointer instead of null keeps an enclosing local-space draw working.
    const eMatrix4* saved = particleTransform;
    particleTransform = &m;
    drawSets();
    particleTransform = saved;
}

// A null context means stepping without drawing, which affects looping effects only. No parent is
// passed, so an effect that is neither local nor following keeps the placement given through
// setTransform.
void eParticleEmiter::drawAtTime(eDrawContext* context, float time, float opacity) {
    if (!context) {
        if (curves.looping)
            advance(time, nullptr, opacity);
        return;
    }
    const bool saved = particlesInUIPlane();
    setParticlesInUIPlane(true);
    drawAt(*context, time, nullptr, opacity);
    setParticlesInUIPlane(saved);
}

void eParticleEmiter::setColorOverride(bool on, float r, float g, float b) {
    curves.fixedColorOn = on ? 1 : 0;
    curves.fixedColor = ePoint3(r, g, b);
}

// A null node ends the following: from the next step a world-space emitter takes its parent's
// placement again.
void eParticleEmiter::setFollow(eNode* node, eNode* guard, const ePoint3& offset) {
    followNode = node;
    followGuard = guard;
    followOffset = offset;
}

// Returns to startStopped, not to the current stopped value. The negative lastTime makes the next
// advance treat itself as the first. A stopped emitter also loses RESTART_ENABLED, which
// setStopped(false) does not give back.
void eParticleEmiter::restoreInitialState(eAnimate* animation) {
    curves.clear();
    setStopped(startStopped != 0);
    lastTime = -1.0f;
    stepTime = 0.5f;
    _freshPlacement = true;
    eGroup::restoreInitialState(animation);
    if (stopped)
        enableWithHolder(false, true);
}

// Lets an emitter start at the right place before the scene update has refreshed its parent. Only
// one level is recomputed: the world placement of the transform above is taken as it stands. With
// pivotAlone, a pivot that does not inherit uses its local placement alone.
void eParticleEmiter::settleParentTransform(bool pivotAlone) {
    eTransform* p = getParentTransform();
    if (!p)
        return;
    eSRP world = p->getLocalSRP();
    const bool alone = pivotAlone && p->isKindOf(&ePivot::typeInfo) && !p->hasFlags(INHERIT_SRP);
    if (!alone)
        if (eTransform* above = p->getParentTransform())
            world = p->getLocalSRP() * above->getWorldSRP();
    p->setWorldSRP(world);
    // Making the previous placement equal to the current one keeps takePlacement from seeing a
    // movement.
    p->setPrevWorldSRP(world);
}

void eParticleEmiter::restartThenPlay() {
    _freshPlacement = true;
    settleParentTransform(false);
    // The followed node can be far from this node's own place, so a bound around that place would
    // not cover the particles.
    if (followNode)
        setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1e9f);
    restoreInitialState(nullptr);
    // Must come after restoreInitialState, which stops and disables an effect that starts stopped,
    // as one-shot effects do.
    setStopped(false);
    if (soundEmitter && soundSample)
        soundEmitter->playOnce(soundSample, nullptr);
}

// Leaves stopped alone, so the clock and curves keep running and particles already born can live
// out their time.
void eParticleEmiter::finishEmit() {
    forEachSet(*this, [](eParticleSet& set) { set.stopEmission(); });
    _freshPlacement = true;
}

// Uses the curve state as it stands, without clearing it; restartThenPlay is the way to begin from
// the start.
void eParticleEmiter::startEmission() {
    settleParentTransform(true);
    forEachSet(*this, [&](eParticleSet& set) { set.startEmission(curves.state); });
}

void eParticleEmiter::registerObject() {
    eGroup::registerObject();
    // Only the name is archived, so the sample is looked up here. Until then soundSample is null
    // and restartThenPlay plays no sound.
    if (!soundName.isEmpty())
        soundSample = loadSample((eString("_sound/") + soundName).c_str());
}

// Needs a known placement, so it does nothing without a parent unless the effect is local, nor for
// an effect that starts stopped.
void eParticleEmiter::prewarm(eParticleSet& set) {
    eTransform* parent = getParentTransform();
    if (startStopped || (!parent && !localSpace))
        return;
    curves.clear();
    // takePlacement clears the fresh mark; putting it back lets the first real step still ignore
    // old movement.
    const bool wasFresh = _freshPlacement;
    // Prewarming places the emitter locally or at its parent, never at a followed node.
    eRef<eNode> keep = followNode;
    followNode = nullptr;
    takePlacement(parent);
    followNode = keep;
    _freshPlacement = wasFresh;
    // The step count is the duration cut to a whole number, at least 0 and at most 225. Each step
    // advances by 2, so a duration of 100 runs 100 steps and covers 200 time units, while the cap
    // covers 450.
    const int steps = curves.duration < 225.0f ? std::max(0, truncToInt(curves.duration)) : 225;
    for (int i = 0; i < steps; ++i) {
        curves.emitterScale = worldScale;
        curves.advance(2.0f, 1.0f);
        // Ageing comes before emission, so particles born in this pass are not aged in it.
        set.agePass(curves.state);
        set.emitFrom(curves.state);
    }
}

// fadeValue runs from 0 near the camera to 1 far away. With scale 1, near 100 and far 300, a
// distance of 150 gives 50 / 200 = 0.25; scale 2 doubles both limits. With the default fields near
// is larger than far, so the value jumps from 0 to 1 at the near limit without a ramp.
void eParticleEmiter::distanceTest(const ePoint3& point, float scale) {
    const float k = std::fabs(scale);
    const float d = (point - theCameraPosition).length();
    if (ignoreDistance || d < k * nearDistance)
        fadeValue = 0.0f;
    else if (d > k * farDistance)
        fadeValue = 1.0f;
    else
        fadeValue = (d - k * nearDistance) / (k * (farDistance - nearDistance));
    reserved = 0;
}

// Half the diagonal is the smallest radius that reaches the corners: a box from (0, 0, 0) to (6,
// 8, 0) gives centre (3, 4, 0) and radius 5.
void eParticleEmiter::setBoundsFromBox(const eBox3& box) {
    const ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    setBoundSphere(centre, (box.maximum - box.minimum).length() * 0.5f);
}

void eParticleEmiter::setSoundEmitter(eSndEmiter* emitter) {
    if (soundEmitter) {
        // Detached while the reference is still held, so the node stays alive during the call.
        detachChild(soundEmitter.get());
        soundEmitter = nullptr;
    }
    hasSoundEmitter = emitter ? 1 : 0;
    if (emitter) {
        attachChild(emitter);
        soundEmitter = emitter;
    }
}

// Angles are in tenths of a degree: a cone of 5 gives polar steps 0 to 50 around the z axis, and a
// range of 360 gives the full circle. The polar angle is drawn evenly, so directions crowd towards
// the axis. A cone of 0 gives the axis itself.
ePoint3 eParticleEmiter::coneDirection() const {
    const int a = truncToInt(randFloat() * azimuthRange * 10.0f);
    const int p = truncToInt(randFloat() * coneAngle * 10.0f);
    return ePoint3(angleCos(a) * angleSin(p), angleSin(a) * angleSin(p), angleCos(p));
}

void eParticleEmiter::scriptFollow(eNode* node) {
    setFollow(node, nullptr, ePoint3(0.0f, 0.0f, 0.0f));
}

// A message handled here returns 1 and does not reach eGroup; everything else, including the
// enumeration, is passed on. A new message needs both an entry in the list and a branch below.
int eParticleEmiter::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        if (msg->isKindOf(&eEnumMsg::typeInfo)) {
            auto* e = static_cast<eEnumMsg*>(msg);
            for (const char* m : {"play", "restartThenPlay", "finishEmit", "startEmit", "kill", "stopEmit"})
                e->enumMessage(m, nullptr);
            e->enumMessage("setMasterBlend", &eFloat::typeInfo);
            enumNativeMethod<eParticleEmiter>(e, "follow", &eParticleEmiter::scriptFollow, ST_VOID,
                                              {scriptTypeWord(&eNode::typeInfo)});
        }
    } else if (object && object->isKindOf(&eParticleEmiter::typeInfo)) {
        auto* emitter = static_cast<eParticleEmiter*>(object);
        if (name == "play") {
            emitter->setStopped(false);
        } else if (name == "restartThenPlay") {
            emitter->restartThenPlay();
        } else if (name == "finishEmit") {
            emitter->finishEmit();
        } else if (name == "startEmit") {
            emitter->setStopped(false);
            emitter->startEmission();
        } else if (name == "kill") {
            // An effect that does not start stopped goes on from the beginning after this.
            emitter->restoreInitialState(nullptr);
        } else if (name == "stopEmit") {
            emitter->restoreInitialState(nullptr);
            // Comes after the restore, which sets stopped from startStopped and would undo it.
            emitter->setStopped(true);
        } else if (name == "setMasterBlend") {
            float value = 0.0f;
            // A message without a float changes nothing but still counts as handled.
            if (carriedFloat(msg, value))
                emitter->curves.masterBlend = std::clamp(value, 0.0f, 1.0f);
        } else {
            return eGroup::typeInfo.handler()(object, msg);
        }
        return 1;
    }
    return eGroup::typeInfo.handler()(object, msg);
}

// ---- the shapes ----

void ePointEmiter::emit(eParticle& particle, float birth, float fraction) {
    particle.birth = birth;
    // Spreads births along the movement of this step, so a fast emitter leaves a trail instead of
    // clumps. The other shapes ignore fraction.
    particle.start = mixPoints(previousPosition, worldPosition, fraction);
    ePoint3 d = worldRotation.rotate(coneDirection());
    // Tilts are in degrees and converted to 16-bit angles, where 65536 is a full turn: 90 becomes
    // 16384. They come after the world rotation, so they turn about the fixed Y and then X axes,
    // and swapping them changes the result.
    d = eQuat::fromAxisAngle16(ePoint3(0.0f, 1.0f, 0.0f), truncToInt(tiltY * 65536.0f / 360.0f)).rotate(d);
    d = eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), truncToInt(tiltX * 65536.0f / 360.0f)).rotate(d);
    particle.direction = d;
}

eLineEmiter::eLineEmiter(const eLineEmiter& source, eCloner& cloner)
    : eParticleEmiter(source, cloner), length(source.length), lineStart(source.lineStart),
      lineEnd(source.lineEnd) {}

// The ends are relative to worldPosition, which emit adds. A length of 128 at scale 2 gives ends
// at -128 and 128 on x before rotation. In local space scale and rotation are left out because
// drawAt's matrix applies them; using them here would count them twice.
void eLineEmiter::refreshLine() {
    const float half = length / 2.0f;
    if (localSpace) {
        lineStart = ePoint3(-half, 0.0f, 0.0f);
        lineEnd = ePoint3(half, 0.0f, 0.0f);
        return;
    }
    lineStart = worldRotation.rotate(ePoint3(-half * worldScale, 0.0f, 0.0f));
    lineEnd = worldRotation.rotate(ePoint3(half * worldScale, 0.0f, 0.0f));
}

void eLineEmiter::draw(eSceneDraw& context) {
    // Done before the base class draws, because that call can step the effect and emit, and emit
    // reads the stored ends.
    refreshLine();
    eParticleEmiter::draw(context);
}

void eLineEmiter::restoreInitialState(eAnimate* animation) {
    eParticleEmiter::restoreInitialState(animation);
    refreshLine();
}

void eLineEmiter::emit(eParticle& particle, float birth, float) {
    particle.birth = birth;
    const float r = randFloat();
    particle.start = mixPoints(lineStart, lineEnd, r) + worldPosition;
    particle.direction = worldRotation.rotate(coneDirection());
}

void eLineEmiter::serializeShape(Archive& archive) {
    archive.serialize(length);
    archive.serializePoint3(lineStart);
    archive.serializePoint3(lineEnd);
}

ePlaneEmiter::ePlaneEmiter(const ePlaneEmiter& source, eCloner& cloner)
    : eParticleEmiter(source, cloner), width(source.width), height(source.height) {}

void ePlaneEmiter::emit(eParticle& particle, float birth, float) {
    particle.birth = birth;
    const float r1 = randFloat();
    const float r2 = randFloat();
    // The rectangle is centred on the emitter in its local xy plane: with width 256 and r1 = 0.25,
    // x is 128 - 64 = 64 before scaling. Directions spread around local z, so the default cone of
    // 0 sends particles straight along the normal.
    const ePoint3 local((width / 2.0f - r1 * width) * worldScale, (height / 2.0f - r2 * height) * worldScale,
                        0.0f);
    particle.start = worldRotation.rotate(local) + worldPosition;
    particle.direction = worldRotation.rotate(coneDirection());
}

void ePlaneEmiter::serializeShape(Archive& archive) {
    archive.serialize(width);
    archive.serialize(height);
}

eSphereEmiter::eSphereEmiter(const eSphereEmiter& source, eCloner& cloner)
    : eParticleEmiter(source, cloner), radius(source.radius), inward(source.inward) {}

void eSphereEmiter::emit(eParticle& particle, float birth, float) {
    particle.birth = birth;
    // Both angles run over a full turn of 3600 tenths, independent of the cone settings. Even
    // angles do not give an even surface: starts lie denser near the two poles on z.
    const int a = truncToInt(randFloat() * 3600.0f);
    const int p = truncToInt(randFloat() * 3600.0f);
    const ePoint3 d(angleCos(a) * angleSin(p), angleSin(a) * angleSin(p), angleCos(p));
    // Particles start on the surface, not inside. With inward set, which is the default, they head
    // for the centre.
    particle.start = worldPosition + d * (radius * worldScale);
    particle.direction = inward ? -d : d;
}

void eSphereEmiter::serializeShape(Archive& archive) {
    archive.serialize(radius);
    archive.serialize(inward);
}

// ---- particle assets ----

eRef<eRefCounter> loadParticleAsset(const eString& fileName, const eTypeInfo*) {
    eRef<eRefCounter> loaded = theFactory.getUnique(fileName.c_str(), loadGroupFromFile);
    if (!loaded)
        return nullptr;
    if (!loaded->isKindOf(&eParticleEmiter::typeInfo)) {
        eContinuableErrorf("%s is not a ParticleAsset (got %s'),", fileName.c_str(),
                           loaded->getTypeInfo()->name());
        return nullptr;
    }
    auto* emitter = static_cast<eParticleEmiter*>(loaded.get());
    emitter->assetName = fileName;
    // Puts the emitter in its start state before anyone uses it; a one-shot effect is therefore
    // handed out disabled until it is started.
    emitter->restoreInitialState(nullptr);
    return loaded;
}

void registerParticleAssetType() {
    // The last argument maps an asset back to its file name, which works because loadParticleAsset
    // stores that name in the emitter.
    theAssetTypeRegistry.registerType(
        &eParticleEmiter::typeInfo, "Particle Asset File", "*.ar", loadParticleAsset,
        [](eRefCounter* asset) { return static_cast<eParticleEmiter*>(asset)->assetName; });
}

namespace {

// The cast must go through eParticleEmiter: the UI interface is its second base, so the conversion
// adjusts the pointer. Null and objects of other classes give null.
eIUIParticleSystem* particleSystemOf(eRefCounter* object) {
    return object && object->isKindOf(&eParticleEmiter::typeInfo) ? static_cast<eParticleEmiter*>(object)
                                                                  : nullptr;
}

// Has static storage because installParticleLinks hands out its address, which must stay valid
// after that call.
const eUIParticleLink PARTICLE_LINK{particleSystemOf, registerParticleAssetType};

} // namespace

void installParticleLinks() {
    setUIParticleLink(&PARTICLE_LINK);
}

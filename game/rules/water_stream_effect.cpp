/*
 * Connects the scripted hose gadget to a stream object that does the per-frame work. begin makes
 * the stream, through the installed factory if there is one, and end destroys it; calls that need
 * the stream do nothing outside that span. update drives the stream, whose overridable steps leave
 * their results in public fields that the gadget reads back for scripts. The gadget holds the
 * bitmap as well, so it can be set before the stream exists.
 */
#include "game/rules/water_stream_effect.h"

#include "data/global_settings.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/scene/core/scene.h"
#include "game/rules/dirt_pixels.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eWaterStreamEffect, Gadget, eCreate<eWaterStreamEffect>, eWaterStreamEffect::meta);

namespace {

using W = eWaterStreamEffect;

eWaterStreamFactory installedFactory = nullptr;

// Null for a message without an object or with one that is not a bitmap, so the listener below
// then removes the current bitmap instead of keeping it.
eBitmap* bitmapArgument(eMsg* msg) {
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return nullptr;
    eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
    return value && value->isKindOf(&eBitmap::typeInfo) ? static_cast<eBitmap*>(value) : nullptr;
}

int heardModifiedBitmap(eObject* gadget, eMsg* msg) {
    static_cast<W*>(gadget)->setModifiedBitmap(bitmapArgument(msg));
    return 1;
}

void declare(eEnumMsg* e) {
    // The property defaults below repeat the members' initial values, such as 10 and 30 for the
    // particle sizes; a change has to be made in both places.
    e->enumEvent("wasCollisionEvent", nullptr);
    e->enumMessage("startFlame", nullptr);
    e->enumMessage("stopFlame", nullptr);
    e->enumStringProp("flamerXformName", propertyOffset(&W::flamerXformName), "+sikawka");
    e->enumFloatProp("effectStartLatency", propertyOffset(&W::effectStartLatency), 4.0f);
    enumNativeMethod<W>(e, "getRigthSideAlphaPercent", &W::getRigthSideAlphaPercent, ST_FLOAT, {});
    enumNativeMethod<W>(e, "getLeftSideAlphaPercent", &W::getLeftSideAlphaPercent, ST_FLOAT, {});
    enumNativeMethod<W>(e, "addCollisionEvent", &W::addCollisionEvent, ST_VOID, {ST_PT3F});
    enumNativeMethod<W>(e, "getCollisionEvent", &W::getCollisionEvent, ST_INT, {});
    e->enumFloatProp("prtStartSize", propertyOffset(&W::prtStartSize), 10.0f);
    e->enumFloatProp("prtEndSize", propertyOffset(&W::prtEndSize), 30.0f);
    e->enumFloatProp("randomPrtTimeout", propertyOffset(&W::randomPrtTimeout), 10.0f);
    e->enumBoolProp("enableBlend", propertyOffset(&W::enableBlend), true);
    enumNativeMethod<W>(e, "enableDirt", &W::enableDirt, ST_VOID, {});
    enumNativeMethod<W>(e, "disableDirt", &W::disableDirt, ST_VOID, {});
    enumNativeMethod<W>(e, "getStreamCollisionPoint", &W::getStreamCollisionPoint, ST_PT3F, {});
    enumNativeMethod<W>(e, "setModifiedBitmap", &W::setModifiedBitmap, ST_VOID,
                        {scriptTypeWord(&eBitmap::typeInfo)});
    e->enumListener("setModifiedBitmap", &heardModifiedBitmap, &eBitmap::typeInfo);
    enumNativeMethod<W>(e, "wasAnyCollision", &W::wasAnyCollision, ST_BOOL, {});
}

float sceneFrameStep(eScene* scene) {
    return scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
}

} // namespace

eWaterStream::eWaterStream() = default;

eWaterStream::~eWaterStream() = default;

void eWaterStream::startEmission() {
    _emitting = true;
    emissionPeriod = 0.0f;
}

void eWaterStream::stopEmission() {
    _emitting = false;
}

// The collision regions, the emission rate and previousTime are left alone; a caller that restarts
// the clock resets previousTime itself, as the gadget's restart does.
void eWaterStream::resetStream() {
    randomParticleTimer = 0.0f;
    _emitting = false;
    dropParticles();
    advanceRings(0.0f, 0.0f, splashPosition, eQuat::identity(), false);
}

void eWaterStream::updateStream() {
    eScene* scene = eScene::current();
    const float now = scene ? scene->time : 0.0f;
    // The value -1 marks a stream that has not run yet. previousTime is stored on every run,
    // emitting or not, so a pause in emission does not build up a burst for the next start.
    const float elapsed = previousTime == -1.0f ? 1.0f : now - previousTime;
    previousTime = now;
    advanceRings(now, elapsed, splashPosition, eQuat::identity(), splashTrigger);
    // The trigger raised by the previous particle step has been used above. It has to be cleared
    // before stepParticles below, or a hit found in this frame would be lost instead of starting
    // rings in the next.
    splashTrigger = false;
    // At rate 3, one elapsed frame and quality 50, n is 3 * 1 * 1.5 = 4.5: k runs from 0 to 4 and
    // five particles are emitted, at fractions 0, 0.22, 0.44, 0.67 and 0.89.
    const float n = emissionRate * elapsed * (theGlobalSettings.getQuality() / 100.0f + 1.0f);
    stepParticles(sceneFrameStep(scene));
    // A clock that jumps to infinity (or NaN) would never end the loop.
    if (!_emitting || !(n > 0.0f) || !std::isfinite(n))
        return;
    for (int k = 0; float(k) < n; ++k)
        emitParticle(float(k) / n);
}

void eWaterStream::emitParticle(float) {
    ++emitted;
}

void eWaterStream::stepParticles(float) {}

void eWaterStream::advanceRings(float, float, const ePoint3&, const eQuat&, bool) {}

void eWaterStream::setModifiedBitmap(eBitmap* bitmap) {
    _bitmap = bitmap;
}

void eWaterStream::addCollisionRegion(float u, float v, float radius) {
    _regions.push(Region{u, v, radius});
}

// The index follows the order of addition. The scan does not stop at the first match, so a later
// region wins over an earlier one it overlaps: with radius 0.2 at (0.5, 0.5) and at (0.6, 0.5),
// the point (0.55, 0.5) lies in both and gives 1. A distance equal to the radius counts as
// outside.
int eWaterStream::regionAt(float u, float v) const noexcept {
    int found = -1;
    for (int i = 0; i < _regions.count(); ++i) {
        const Region& r = _regions[i];
        if (r.radius > std::hypot(u - r.u, v - r.v))
            found = i;
    }
    return found;
}

void setWaterStreamFactory(eWaterStreamFactory factory) {
    installedFactory = factory;
}

eWaterStreamEffect::eWaterStreamEffect() : flamerXformName("+sikawka") {}

eWaterStreamEffect::~eWaterStreamEffect() = default;

int eWaterStreamEffect::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (object && object->isKindOf(&eWaterStreamEffect::typeInfo)) {
        auto* self = static_cast<eWaterStreamEffect*>(object);
        if (name == "startFlame") {
            self->startFlame();
            return 1;
        }
        if (name == "stopFlame") {
            self->stopFlame();
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// Each begin makes a new stream, so collision regions added earlier are gone, and a factory
// installed later takes effect only at the next begin. A factory may return null; the counting
// stream is then used.
Actor* eWaterStreamEffect::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _stream = installedFactory ? installedFactory(*this) : nullptr;
    if (!_stream)
        _stream = std::make_unique<eWaterStream>();
    _stream->setModifiedBitmap(_bitmap.get());
    return result;
}

void eWaterStreamEffect::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    _stream.reset();
}

void eWaterStreamEffect::restart() {
    Gadget::restart();
    if (!_stream)
        return;
    _stream->emissionRate = eWaterStream::DEFAULT_RATE;
    // A restarted level's clock starts again: the first update counts one frame.
    _stream->previousTime = -1.0f;
    _stream->resetStream();
    _dirtEnabled = false;
    _stream->setSplashesEnabled(false);
}

void eWaterStreamEffect::update(eAnimate*) {
    if (_stream) {
        _stream->updateStream();
        // Tested after updateStream, because the particle step inside it sets collisionEvent. The
        // message is repeated each frame while the index stays at 0 or above.
        if (_stream->collisionEvent >= 0 && owner())
            sendMsg(owner(), "wasCollisionEvent");
    }
    _left.valid = false;
    _right.valid = false;
}

float eWaterStreamEffect::measure(Measure& cache, bool right) {
    if (cache.valid)
        return cache.value;
    cache.valid = true;
    cache.value = halfAlphaMeasure(_bitmap.get(), right);
    return cache.value;
}

float eWaterStreamEffect::getRigthSideAlphaPercent() {
    return measure(_right, true);
}

float eWaterStreamEffect::getLeftSideAlphaPercent() {
    return measure(_left, false);
}

// The point packs a region: x and y are the texture coordinates, z is the radius. Without a stream
// the region is dropped, not kept for later.
void eWaterStreamEffect::addCollisionEvent(ePoint3 region) {
    if (_stream)
        _stream->addCollisionRegion(region.x, region.y, region.z);
}

int eWaterStreamEffect::getCollisionEvent() const {
    return _stream ? _stream->collisionEvent : -1;
}

ePoint3 eWaterStreamEffect::getStreamCollisionPoint() const {
    return _stream ? _stream->collisionPoint : ePoint3(0.0f, 0.0f, 0.0f);
}

void eWaterStreamEffect::setModifiedBitmap(eBitmap* bitmap) {
    _bitmap = bitmap;
    if (_stream)
        _stream->setModifiedBitmap(bitmap);
}

void eWaterStreamEffect::enableDirt() {
    _dirtEnabled = true;
    if (_stream)
        _stream->setSplashesEnabled(true);
}

void eWaterStreamEffect::disableDirt() {
    _dirtEnabled = false;
    if (_stream)
        _stream->setSplashesEnabled(false);
}

bool eWaterStreamEffect::wasAnyCollision() const {
    return _stream && _stream->anyCollision;
}

void eWaterStreamEffect::startFlame() {
    if (_stream)
        _stream->startEmission();
}

void eWaterStreamEffect::stopFlame() {
    if (_stream)
        _stream->stopEmission();
}

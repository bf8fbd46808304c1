/*
 * Starts sounds at a scene node, holds them in _sounds while they last and works out each one's
 * gain and pan. play, playOnce and playKey append a new sound, store its values and call applyNow;
 * the voice itself starts only in a later update. updateFrame handles the transform and the clip's
 * sound track first, then updates every sound, which may call back into computeVolumePan, the part
 * the subclasses override. stopAndRelease is the one way out of the list, so a sound that leaves
 * it no longer points at its emitter.
 */
#include "sound/snd_emiter.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "platform/perf_graph_probe.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/footstep_table.h"
#include "sound/listener.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/sound.h"
#include "sound/sound_device.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eSndEmiter, eTransform, eCreateNothing, eSndEmiter::meta);
E_TABLE_CLASS_RECORD(eSndEmiterOmni, eSndEmiter, eCreate<eSndEmiterOmni>, eSndEmiterOmni::meta);
E_TABLE_CLASS_RECORD(eSndEmiterAmb, eSndEmiter, eCreate<eSndEmiterAmb>, eSndEmiterAmb::meta);
E_TABLE_CLASS_RECORD(eSndEmiterBox, eSndEmiter, eCreate<eSndEmiterBox>, eSndEmiterBox::meta);
E_TABLE_CLASS_RECORD(eSndEmiterDir, eSndEmiterOmni, eCreate<eSndEmiterDir>, eSndEmiterDir::meta);

eSndEmiter::eSndEmiter() = default;

eSndEmiter::eSndEmiter(const eString& name) : eTransform(name) {}

// The track memory is shared with the source, not copied. Link, own position and forced camera are
// not taken over and start from their defaults.
eSndEmiter::eSndEmiter(const eSndEmiter& source, eCloner& cloner)
    : eTransform(source, cloner), _tracks(source._tracks), _trackMemory(source._trackMemory),
      _attenuation(source._attenuation), _scale(source._scale), _stepSurface(source._stepSurface) {}

// Others may still hold references to these sounds, so each must lose its emitter pointer before
// the emitter is gone.
eSndEmiter::~eSndEmiter() {
    stopAll();
}

void eSndEmiter::serialize(Archive& archive) {
    eTransform::serialize(archive);
    archive.serializeArray(_tracks);
    std::int32_t layout = 0;
    archive.serialize(layout);
    if (layout != 0)
        eErrorf("%s: ar.version() no longer supported. THIS SHOULD NEVER HAPPEN.", getTypeInfo()->name());
    // Subclass fields come last in the archive, after the tracks and the layout word. A subclass
    // overrides this hook and leaves serialize alone, which keeps that order.
    serializeOwnFields(archive);
}

// Never shortens the list, and also fills gaps that were there before. With tracks [A, null] and a
// trackCount of 4 the result is [A, S, S, S]; S is a single object, so a key added to it would
// show up in all three places.
void eSndEmiter::fillTrackGaps(int trackCount) {
    while (_tracks.count() < trackCount)
        _tracks.push(eRef<eSoundCtrl>());
    eRef<eSoundCtrl> silent;
    for (int i = 0; i < _tracks.count(); ++i) {
        if (_tracks[i])
            continue;
        if (!silent)
            silent = new eSoundCtrl;
        _tracks[i] = silent;
    }
}

void eSndEmiter::restoreInitialState(eAnimate* animation) {
    eTransform::restoreInitialState(animation);
    stopAll();
    _attenuation = 1.0f;
    _scale = 1.0f;
}

void eSndEmiter::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                             bool parentMoved) {
    if (animation)
        eTransform::updateFrame(animation, step, time, parentWorld, parentMoved);
    // Sounds get the size of the step without its sign, so a negative step does not run them
    // backwards.
    const float dt = std::fabs(step);
    // A frozen animation halts only its track; the sounds already started are still updated below.
    if (animation && !animation->isFrozen() && _tracks.count() > 0) {
        const ePlayRecord& record = animation->head();
        // The clip id may lie outside the track list, and an entry may be null; either way no
        // track advances.
        if (record.trackIndex >= 0 && record.trackIndex < _tracks.count())
            if (eSoundCtrl* track = _tracks[record.trackIndex])
                advanceSoundTrack(
                    *track, _trackMemory.get(),
                    {record.trackIndex, record.prevFrame, record.frame, record.rangeStart, record.rangeEnd},
                    this);
    }
    eScene* scene = eScene::current();
    // The index moves on only when the sound stays, because releasing one shifts the next sound
    // into its slot.
    for (std::size_t i = 0; i < _sounds.size();) {
        if (_sounds[i]->update(scene, dt, time, _ownPosition))
            ++i;
        else
            stopAndRelease(i);
    }
}

void eSndEmiter::refreshSound(eSound* sound, float step, float second) {
    // Sounds of an emitter without its own position are left alone here, since this refresh would
    // compute them from the emitter's place.
    if (!_ownPosition)
        return;
    // The sound may already have left the list, and only sounds still held here are updated.
    auto at = std::find_if(_sounds.begin(), _sounds.end(),
                           [sound](const eRef<eSound>& held) { return held == sound; });
    if (at == _sounds.end())
        return;
    if (!sound->update(eScene::current(), step, second, true))
        stopAndRelease(std::size_t(at - _sounds.begin()));
}

void eSndEmiter::append(eSound* sound) {
    _sounds.push_back(eRef<eSound>(sound));
}

void eSndEmiter::stopAndRelease(std::size_t index) {
    // The local reference keeps the sound alive after the erase, which may drop the last other
    // one, for the two calls below.
    eRef<eSound> sound = _sounds[index];
    _sounds.erase(_sounds.begin() + std::ptrdiff_t(index));
    sound->stopVoice();
    sound->forgetEmitter();
}

void eSndEmiter::stopAll() {
    while (!_sounds.empty())
        stopAndRelease(_sounds.size() - 1);
}

// Walks backwards, so an erase shifts only sounds already checked. Sounds from play and playOnce
// have no key and go on playing.
void eSndEmiter::removeSoundKeys() {
    // The sounds of track keys point at their keys, which go with the tracks.
    for (std::size_t i = _sounds.size(); i-- > 0;)
        if (_sounds[i]->key)
            stopAndRelease(i);
    _tracks.clear();
}

// An existing memory is kept, so clones that share one go on sharing it.
void eSndEmiter::enableTrackMemory() {
    if (!_trackMemory)
        _trackMemory = std::make_shared<eTrackMemory>();
}

// The folder must be set before this runs, as it is part of each sample's path. The changes land
// in the track controllers, which clones share.
void eSndEmiter::uploadSamples() {
    bool any = false;
    for (eSoundCtrl* track : _tracks) {
        if (!track)
            continue;
        any = true;
        for (eSoundKey& key : track->keys) {
            eSample* sample = loadSample((_folder + "/_sound/" + key.sampleName).c_str());
            // playKey and the test below rely on this flag; a sample that fails to load counts as
            // not looping.
            key.looped = sample && sample->isLooped();
        }
        // Both modes must be set to count as a choice; if just one is set, the default loop
        // replaces it.
        bool modesSet = track->beforeMode != OORT_NONE && track->afterMode != OORT_NONE;
        // A single looping key at time 2 gives a track that loops from 2 to 32.
        if (track->keys.count() == 1 && track->keys[0].looped && !modesSet) {
            track->beforeMode = OORT_LOOP;
            track->afterMode = OORT_LOOP;
            track->start = track->keys[0].time;
            track->end = track->keys[0].time + 30.0f;
        }
    }
    if (any)
        enableTrackMemory();
}

void eSndEmiter::dumpTracks(std::ostream& os) {
    for (int i = 0; i < _tracks.count(); ++i) {
        os << "track: " << i << ": ";
        if (_tracks[i])
            _tracks[i]->dump(os, 0);
        else
            os << "null\n";
    }
}

bool eSndEmiter::computeVolumePan(eVolumePan& out, float, const eNode*) {
    out = eVolumePan{};
    return false;
}

// The list holds the reference, and the returned pointer does not own the sound. Null does not
// mean failure: a one-shot returns it too, as does a null sample.
eSound* eSndEmiter::play(eSample* sample, float volume, float pitch, float panOffset, eNode* positionNode,
                         eSoundCallback* callback) {
    if (noSoundDevice())
        return &eSound::nullSound();
    if (!sample)
        return nullptr;
    eSample* translated = translateFootstep(sample, _stepSurface);
    auto* sound = new eSound(translated, this, callback);
    append(sound);
    sound->setVolume(volume);
    sound->setPitch(pitch);
    sound->setPanOffset(panOffset);
    // applyNow hands volume, pitch and pan offset to the voice, so the setters must come first. It
    // only notes whether the voice should start; update starts it.
    sound->applyNow();
    sound->positionNode = positionNode;
    return sound->isLooped() ? sound : nullptr;
}

eSound* eSndEmiter::playOnce(eSample* sample, eSoundCallback* callback) {
    if (noSoundDevice())
        return &eSound::nullSound();
    if (!sample)
        return nullptr;
    eSample* translated = translateFootstep(sample, _stepSurface);
    auto* sound = new eSound(translated, this, callback);
    append(sound);
    // onStart follows directly, before the voice runs and even when the listener is out of range.
    sound->applyNow();
    if (callback)
        callback->onStart(sound);
    return sound->isLooped() ? sound : nullptr;
}

eSound* eSndEmiter::playKey(const eSoundKey& key) {
    if (noSoundDevice())
        return &eSound::nullSound();
    if (key.looped) {
        // Keys are matched by sample name and time, not by address. With looping keys of one
        // sample at 2 and 5, the key at 2 starts the sound, 2 again leaves it, 5 stops it, and the
        // next 2 starts a new one.
        for (std::size_t i = 0; i < _sounds.size(); ++i) {
            const eSoundKey* started = _sounds[i]->key;
            if (!started || started->sampleName != key.sampleName)
                continue;
            if (started->time != key.time)
                stopAndRelease(i);
            return nullptr;
        }
    }
    eSample* sample = loadSample((_folder + "/_sound/" + key.sampleName).c_str());
    if (!sample)
        return nullptr;
    // The sound keeps the key's address, so the key must outlive it; removeSoundKeys stops such
    // sounds before it drops the tracks.
    auto* sound = new eSound(translateFootstep(sample, _stepSurface), &key, this);
    append(sound);
    // Drawn once per start, so a loop keeps its values. With key volume 0.8 and both draws 0.5,
    // the volume is 0.8 * 0.75 = 0.6 and the pitch 1.0.
    if (key.random) {
        const float r1 = randFloat();
        const float r2 = randFloat();
        sound->setVolume(key.volume * (0.5f + 0.5f * r1));
        sound->setPitch(0.8f + 0.4f * r2);
    } else {
        sound->setVolume(key.volume);
        sound->setPitch(1.0f);
    }
    sound->applyNow();
    return sound->isLooped() ? sound : nullptr;
}

// Without a listener both outputs stay untouched, so callers must check the result before using
// them.
bool eSndEmiter::listenerPlace(ePoint3& position, eQuat& rotation) const {
    eTransform* listener = soundListener(_forceCamera);
    if (!listener)
        return false;
    position = listener->getWorldSRP().position;
    rotation = listener->getWorldSRP().rotation;
    return true;
}

ePoint3 eSndEmiter::sourcePosition(const eNode* positionNode) const {
    // The cast gives null for a null node and for one that is not a transform; both fall back to
    // the emitter's own place.
    if (auto* node = dynamic_cast<const eTransform*>(positionNode))
        return node->getWorldSRP().position;
    return getWorldSRP().position;
}

// Adds the script methods to an enumeration, then passes the message on so that the base class can
// handle it as well.
int eSndEmiter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eSndEmiter>(e, "setEmiterScale", &eSndEmiter::setEmiterScale, ST_VOID, {ST_FLOAT});
        enumNativeMethod<eSndEmiter>(e, "setAttenuation", &eSndEmiter::setAttenuation, ST_VOID, {ST_FLOAT});
    }
    return eTransform::meta(object, msg);
}

namespace {

// The direction from the source to the listener in the listener's frame, its x cubed; 0 when the
// listener stands at the source.
float sideCubed(const ePoint3& listener, const eQuat& listenerRotation, const ePoint3& source) {
    ePoint3 v = listenerRotation.inverse().rotate(listener - source);
    if (!v.normalizeChecked())
        return 0.0f;
    // The cube keeps the sign but flattens small values: 0.5 becomes 0.125 while 1 stays 1, so the
    // pan grows strong only when the source is almost fully to one side.
    return v.x * v.x * v.x;
}

} // namespace

bool eSndEmiterOmni::computeVolumePan(eVolumePan& out, float, const eNode* positionNode) {
    out = eVolumePan{};
    ePoint3 listener;
    eQuat rotation;
    if (!listenerPlace(listener, rotation))
        return false;
    const ePoint3 source = sourcePosition(positionNode);
    // The distance counts double, so the ranges act as diameters. With ranges 4 and 10, scale 1
    // and attenuation 1, a listener 3.5 away has d = 7 and a gain of 1 - 3/6 = 0.5; beyond 5 the
    // sound is out of range.
    const float d = 2.0f * (source - listener).length();
    const float maxR = _outerRange * scale();
    // Written as a negation so that a NaN distance also counts as out of range.
    if (!(d <= maxR))
        return false;
    const float minR = _innerRange * scale();
    // Past the inner range d > minR, and d <= maxR, so the span is never 0 here.
    const float g = d <= minR ? 1.0f : std::clamp(1.0f - (d - minR) / (maxR - minR), 0.0f, 1.0f);
    out.gain = std::max(out.gain, attenuation() * g);
    if (isStereoOn()) {
        out.pan = 0.3f * sideCubed(listener, rotation, source);
        // Inside the inner range the pan shrinks towards the centre, so it does not jump as the
        // listener walks through the source. The division is sound because 0 <= d < minR.
        if (d < minR)
            out.pan = out.pan * d / minR;
    }
    out.gain = std::clamp(out.gain, 0.0f, 1.0f);
    out.pan = std::clamp(out.pan, -1.0f, 1.0f);
    // The graph has one curve to spare: the pan, around its middle line at 50.
    if (isStereoOn() && getDebugKeyCount('\\') % 13 == 7)
        perfGraphProbe = {"p->pan * 50.0f + 50.0f", out.pan * 50.0f + 50.0f};
    return true;
}

void eSndEmiterOmni::debugDraw(eSceneDraw& context) {
    eSndEmiter::debugDraw(context);
    if (!isDebugKeyToggled('/'))
        return;
    const ePoint3 at = getWorldSRP().position;
    // The centre is already a world position, so the node's own matrix must not apply to it.
    // Matrix and fade are put back afterwards for whatever is drawn next.
    context.pushMatrix();
    context.loadBottomMatrix();
    context.syncWorldMatrix();
    const float fade = context.multiplyFade(0.1f);
    context.drawDebugSphere(eSphere(at, _outerRange), ePoint3(1.0f, 0.0f, 1.0f), true);
    context.drawDebugSphere(eSphere(at, _innerRange), ePoint3(1.0f, 1.0f, 1.0f), true);
    context.setFade(fade);
    context.popMatrix();
    context.invalidateWorldMatrix();
}

// Needs no listener. The emitter's attenuation still counts, since the sound multiplies it in when
// it sets its voice.
bool eSndEmiterAmb::computeVolumePan(eVolumePan& out, float, const eNode*) {
    out = eVolumePan{0.0f, 1.0f, 1.0f};
    return true;
}

// Measures from the emitter's own box and ignores the position node. With inner 1 and outer 5 on
// each axis and the listener at local (2, 0, 0), the excess is 1 and the depth 3, so the gain is 1
// - 1/4 = 0.75.
bool eSndEmiterBox::computeVolumePan(eVolumePan& out, float, const eNode*) {
    out = eVolumePan{};
    ePoint3 listener;
    eQuat rotation;
    if (!listenerPlace(listener, rotation))
        return false;
    const eSRP& world = getWorldSRP();
    const ePoint3 local = world.rotation.inverse().rotate(listener - world.position);
    const float p[3] = {std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)};
    const float in[3] = {inner.x, inner.y, inner.z};
    const float out3[3] = {outer.x, outer.y, outer.z};
    bool insideOuter = true;
    bool insideInner = true;
    float excess = 0.0f;
    float depth = 0.0f;
    for (int i = 0; i < 3; ++i) {
        insideOuter = insideOuter && p[i] <= out3[i];
        insideInner = insideInner && p[i] <= in[i];
        const float over = std::max(p[i] - in[i], 0.0f);
        excess += over * over;
        // The depth is the distance to the nearest outer face; the first axis seeds the minimum.
        depth = i == 0 ? out3[i] - p[i] : std::min(depth, out3[i] - p[i]);
    }
    // Returning false lets the sound stop its voice, whereas a gain of 0 with true keeps it
    // running silently.
    if (!insideOuter)
        return false;
    if (insideInner) {
        out.gain = 1.0f;
        return true;
    }
    const float a = std::sqrt(excess);
    const float t = a + depth;
    // A sum below 1 (boxes touching, or an inner box wider than the outer one) gives silence.
    out.gain = t < 1.0f ? 0.0f : std::clamp(1.0f - a / t, 0.0f, 1.0f);
    // The pan fades in as the gain falls: at most 0.05 at gain 0.75, and at most 0.2 at the outer
    // faces.
    if (isStereoOn())
        out.pan =
            std::clamp(0.2f * sideCubed(listener, rotation, world.position) * (1.0f - out.gain), -1.0f, 1.0f);
    return true;
}

void eSndEmiterOmni::serializeOwnFields(Archive& archive) {
    archive.serialize(_innerRange);
    archive.serialize(_outerRange);
}

void eSndEmiterBox::serializeOwnFields(Archive& archive) {
    archive.serializePoint3(inner);
    archive.serializePoint3(outer);
}

// The archive order is inner, outer, then the two extras, unlike the constructor's argument order.
void eSndEmiterDir::serializeOwnFields(Archive& archive) {
    eSndEmiterOmni::serializeOwnFields(archive);
    archive.serialize(extra[0]);
    archive.serialize(extra[1]);
}

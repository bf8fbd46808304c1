/*
 * Script messages reach a gadget through its class's meta function, which declares the interface
 * on "enum", handles the gadget's own names and passes the rest down to the base class. A begin
 * turns the wave name into a path, loads samples or queues the gadget for uploadLocalisedSounds,
 * and picks an emitter. Play computes volume, pitch and pan once, hands them to that emitter and
 * keeps the returned sounds; update later eases the pitch, moves the fades and reports the finish.
 * The upload queue and the not-looped flag are shared by all gadgets, so begin, end and the
 * destructor must keep the queue in order.
 */
#include "sound/gadgets/snd_gadget.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "io/path.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/gadgets/music_manager.h"
#include "sound/listener.h"
#include "sound/sample_cache.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Each record ties a class to its base, its factory and the meta function that receives its
// messages.
E_TABLE_CLASS_RECORD(eSnd, Gadget, eCreate<eSnd>, eSnd::meta);
E_TABLE_CLASS_RECORD(eStaticSnd, eSnd, eCreate<eStaticSnd>, eStaticSnd::meta);

namespace {

// Gadgets begun with a localised sample, loaded when the level has loaded. Plain pointers: end
// takes a gadget out.
eArray<eSnd*> theWaitingUploads;

// Walks backwards so that removing an entry does not shift one that is still to be visited.
void forgetUpload(eSnd* gadget) {
    for (int i = theWaitingUploads.count() - 1; i >= 0; --i)
        if (theWaitingUploads[i] == gadget)
            theWaitingUploads.removeAt(i);
}

// The stereo file of a channel: the extension replaced by "L.wav" or "R.wav", appended when the
// path has none.
eString channelFile(const eString& path, const char* suffix) {
    // A dot counts as an extension only when it comes after the last separator. "steps\a.wav"
    // gives "steps\aL.wav", while "v1.2\step" has its last dot in the folder name and gives
    // "v1.2\stepL.wav".
    int dot = path.findLast('.');
    int slash = std::max(path.findLast('\\'), path.findLast('/'));
    eString stem = dot > slash ? path.left(dot) : path;
    return stem + suffix;
}

// The x of the source-to-listener direction in the listener's frame, cubed; 0 at the source.
float sideCubed(const ePoint3& listener, const eQuat& rotation, const ePoint3& source) {
    // The inverse of the listener's rotation turns the world direction into the listener's own
    // axes, so x is sideways for the listener whichever way it faces.
    ePoint3 v = rotation.inverse().rotate(listener - source);
    // A zero-length vector has no direction, so a source exactly at the listener counts as
    // centred.
    if (!v.normalizeChecked())
        return 0.0f;
    // The cube keeps the sign but weakens directions near the middle: 0.5 becomes 0.125, while 1
    // stays 1.
    return v.x * v.x * v.x;
}

// A template because the properties are strings, floats and bools, each with its own member
// pointer type.
template <class Member>
int offsetOf(Member eSnd::*member) {
    return propertyOffset(member);
}

// The defaults given here repeat the member initialisers in the header, so a change to one needs
// the same change in the other. Names declared with enumMessage are answered by
// handleGadgetMessage and need a branch there; those declared with enumNativeMethod are bound to a
// member function directly.
void declareInterface(eEnumMsg* e) {
    e->enumStringProp("wave", offsetOf(&eSnd::wave), "");
    e->enumStringProp("emiterName", offsetOf(&eSnd::emiterName), "");
    e->enumFloatProp("randomVolRange", offsetOf(&eSnd::randomVolRange), 0.0f);
    e->enumFloatProp("randomPitchRange", offsetOf(&eSnd::randomPitchRange), 0.0f);
    e->enumFloatProp("randomPanRange", offsetOf(&eSnd::randomPanRange), 0.0f);
    e->enumFloatProp("pan", offsetOf(&eSnd::pan), 0.0f);
    e->enumBoolProp("sendFinishMessage", offsetOf(&eSnd::sendFinishMessage), false);
    e->enumBoolProp("forceListenerToCamera", offsetOf(&eSnd::forceListenerToCamera), false);
    e->enumMessage("play", nullptr);
    e->enumMessage("stop", nullptr);
    e->enumMessage("setPitch", &eFloat::typeInfo);
    e->enumMessage("setVolume", &eFloat::typeInfo);
    e->enumMessage("fadeOutSnd", &eFloat::typeInfo);
    e->enumMessage("fadeInSnd", &eFloat::typeInfo);
    e->enumBoolProp("stereo", offsetOf(&eSnd::stereo), false);
    e->enumFloatProp("volume", offsetOf(&eSnd::volume), 1.0f);
    e->enumBoolProp("calculateVolumeForAmbients", offsetOf(&eSnd::calculateVolumeForAmbients), false);
    e->enumBoolProp("perModel", offsetOf(&eSnd::perModel), false);
    e->enumFloatProp("ambientMinDistant", offsetOf(&eSnd::ambientMinDistant), 256.0f);
    e->enumFloatProp("ambientMaxDistant", offsetOf(&eSnd::ambientMaxDistant), 1024.0f);
    e->enumFloatProp("ambientMaxAttenuation", offsetOf(&eSnd::ambientMaxAttenuation), 0.2f);
    e->enumBoolProp("isLocalised", offsetOf(&eSnd::isLocalised), false);
    e->enumBoolProp("createOmniEmiter", offsetOf(&eSnd::createOmniEmiter), false);
    e->enumFloatProp("omniR1", offsetOf(&eSnd::omniR1), 512.0f);
    e->enumFloatProp("omniR2", offsetOf(&eSnd::omniR2), 2048.0f);
    e->enumFloatProp("persistantFloatID", offsetOf(&eSnd::persistantFloatID), -100.0f);
    e->enumFloatProp("persistantFloatValue", offsetOf(&eSnd::persistantFloatValue), -1.0f);
    enumNativeMethod<eSnd>(e, "getMaterialType", &eSnd::getMaterialType, ST_INT, {});
    enumNativeMethod<eSnd>(e, "setMaterialType", &eSnd::setMaterialType, ST_VOID, {ST_INT});
    enumNativeMethod<eSnd>(e, "playP", &eSnd::playP, ST_VOID, {ST_FLOAT});
    enumNativeMethod<eSnd>(e, "setForcedVolume", &eSnd::setForcedVolume, ST_VOID, {ST_FLOAT});
    e->enumEvent("finished", nullptr);
    enumNativeMethod<eSnd>(e, "isAnyCallbackForNonLoopedSoundsActive",
                           &eSnd::isAnyCallbackForNonLoopedSoundsActive, ST_BOOL, {});
    e->enumBoolProp("isSpeech", offsetOf(&eSnd::isSpeech), false);
}

// The messages of one gadget; -1 for a name that is not its own. A value message without its
// float is taken and changes nothing.
int handleGadgetMessage(eSnd& gadget, const eString& name, eMsg* msg) {
    float value = 0.0f;
    if (name == "play") {
        // The hero's sounds come from its replicated calls, so other machines hear them too.
        Actor* owner = gadget.owner();
        // Answering 1 without playing marks the message as handled, so the base class does not see
        // it either. While a replicated call is being replayed the test fails and the hero's sound
        // does start.
        if (owner && owner == runtimeLink().currentHero() && !RplReader::isReplaying())
            return 1;
        gadget.play(owner);
    } else if (name == "stop") {
        gadget.stop();
    } else if (name == "setPitch" || name == "setVolume" || name == "fadeOutSnd" || name == "fadeInSnd") {
        // Filled in here once for the four messages that carry a number.
        if (!carriedFloat(msg, value))
            return 1;
        if (name == "setPitch")
            gadget.setTargetPitch(value);
        else if (name == "setVolume")
            gadget.setVolume(value);
        else if (name == "fadeOutSnd")
            gadget.fadeOutSnd(value);
        else
            gadget.fadeInSnd(value);
    } else {
        // Tells eSnd::meta to offer the message to Gadget, whereas 1 ends the dispatch.
        return -1;
    }
    return 1;
}

} // namespace

// The enum message is not ended here: after this class has declared its own names it goes on to
// Gadget's handler, so the base can add to the same list.
int eSnd::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        if (msg->isKindOf(&eEnumMsg::typeInfo))
            declareInterface(static_cast<eEnumMsg*>(msg));
    } else if (object && object->isKindOf(&eSnd::typeInfo)) {
        int answer = handleGadgetMessage(*static_cast<eSnd*>(object), name, msg);
        if (answer != -1)
            return answer;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// Handles only what eStaticSnd adds. The enum message and every other name go on to eSnd::meta,
// which in turn falls back to Gadget.
int eStaticSnd::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        if (msg->isKindOf(&eEnumMsg::typeInfo))
            static_cast<eEnumMsg*>(msg)->enumMessage("playAtActor", &Actor::typeInfo);
    } else if (msg->name() == "playAtActor" && object && object->isKindOf(&eStaticSnd::typeInfo)) {
        // The actor to play at travels inside the message. If the message carries no object, or
        // one that is not an actor, it still counts as handled and nothing plays.
        eRefCounter* carried =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        if (carried && carried->isKindOf(&Actor::typeInfo))
            static_cast<eStaticSnd*>(object)->play(static_cast<Actor*>(carried));
        return 1;
    }
    return eSnd::meta(object, msg);
}

// The queue holds plain pointers, so a gadget destroyed while waiting would otherwise leave
// uploadLocalisedSounds calling upload on freed memory.
eSnd::~eSnd() {
    forgetUpload(this);
}

// Prepares everything play depends on: the path, the emitter and the finish callback. The base
// begin runs first and its result is what the caller gets.
Actor* eSnd::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // An empty wave leaves the path empty, which play and playP take as having nothing to play.
    _path = wave.isEmpty() ? eString() : owner->resolveScriptPath((eString("_sound\\") + wave).c_str());
    _emitter = nullptr;
    _sample = nullptr;
    if (isLocalised) {
        // Removing the gadget first keeps it in the queue once, even if begin runs again with no
        // end in between.
        forgetUpload(this);
        theWaitingUploads.push(this);
    } else if (!_path.isEmpty()) {
        // Loads one file per model, named "models/", the model, "/" and the path. _sample keeps
        // the first one that loaded.
        if (perModel) {
            if (owner->modelNames().count() == 0)
                errorf("prop '%s.perModel' requires 'misc.models'", name().c_str());
            for (const eString& model : owner->modelNames()) {
                eSample* loaded = loadSample((eString("models/") + model + "/" + _path).c_str());
                if (!_sample)
                    _sample = loaded;
            }
        } else if (stereo) {
            // Both channels are loaded now, but _sample keeps only the left one. Play does not use
            // _sample and asks for each channel by path through channelSample.
            loadSample(channelFile(_path, "R.wav").c_str());
            _sample = loadSample(channelFile(_path, "L.wav").c_str());
        } else {
            _sample = loadSample(_path.c_str());
        }
    }
    findEmitter(owner);
    // One callback object serves every sound the gadget plays, so it can follow only one at a
    // time; play warns when a second start finds it still in use.
    if (sendFinishMessage) {
        _finishCallback = new eNotLoopedSoundCallback();
    } else {
        _finishCallback = nullptr;
    }
    _sound = nullptr;
    _secondSound = nullptr;
    return result;
}

// Tries the sources in a fixed order: an omni emitter made here, then the node called emiterName,
// then the scene's ambient emitter. _emitter is a plain pointer and does not keep the node alive.
void eSnd::findEmitter(Actor* owner) {
    // With createOmniEmiter set, emiterName is not looked up; it only names the new node.
    if (createOmniEmiter) {
        auto* omni = new eSndEmiterOmni();
        omni->setName(emiterName.isEmpty() ? eString("OmniEmiterCreatedByGadget") : emiterName);
        omni->setRanges(omniR1, omniR2);
        omni->setForceCamera(forceListenerToCamera);
        owner->attachChild(omni, -1);
        _emitter = omni;
        return;
    }
    if (!emiterName.isEmpty()) {
        eNode* node = owner->findNode(emiterName);
        if (!node) {
            if (owner->modelNames().count() == 0)
                errorf("Cannot find sound emiter %s.", emiterName.c_str());
            // Models do not carry emitters of their own yet: their sounds play everywhere.
            warningf("no emitter '%s' on the actor's model: the scene's ambient emitter plays it",
                     emiterName.c_str());
        } else if (!node->isKindOf(&eSndEmiter::typeInfo)) {
            errorf("'%s' is not a sound emiter.", emiterName.c_str());
        } else {
            _emitter = static_cast<eSndEmiter*>(node);
            return;
        }
    }
    // Reached when no emitter was named, or when the named one was not found on an actor that has
    // models.
    _emitter = getSceneAmbientSoundEmitter(eScene::current());
}

void eSnd::end(Actor* owner, State* state) {
    forgetUpload(this);
    _finishCallback = nullptr;
    _speechCallback = nullptr;
    Gadget::end(owner, state);
}

// Inserts the voice folder before the file name. With the language "en", "a\b\hi.wav" becomes
// "a\b\voices\en\hi.wav". The result replaces _path, so that channelSample finds the localised
// files later; a second call without a new begin would insert the folder twice.
void eSnd::upload() {
    eString path = normalizePath(_path, PATH_KEEP);
    int cut = path.findLast('\\');
    eString folder = path.left(cut + 1);
    eString file = path.mid(cut + 1, path.length() - cut - 1);
    _path = folder + "voices\\" + theLang.voiceLangID + "\\" + file;
    if (stereo) {
        _sample = loadSample(channelFile(_path, "L.wav").c_str(), true);
        loadSample(channelFile(_path, "R.wav").c_str(), true);
    } else {
        _sample = loadSample(_path.c_str(), true);
    }
}

// Goes by the current path rather than by _sample, which holds one channel only. Any channel other
// than 0 is the right one, and a mono gadget ignores the number.
eSample* eSnd::channelSample(int channel) {
    if (stereo)
        return loadSample(channelFile(_path, channel == 0 ? "L.wav" : "R.wav").c_str());
    return loadSample(_path.c_str());
}

void eSnd::play(Actor* at) {
    // Stands before the checks, so even a call that starts nothing cancels a running fade-out.
    _fadingOut = false;
    // A sound still held blocks a new start. Stop and restart clear the two references and so
    // allow the next one.
    if (_path.isEmpty() || !_emitter || _sound || _secondSound)
        return;
    const float r1 = randFloat();
    const float r2 = randFloat();
    const float r3 = randFloat();
    // The random part only lowers the volume: with randomVolRange 0.2 and r1 0.5 the factor is
    // 0.9.
    float v = (1.0f - r1 * randomVolRange) * volume * forcedVolume;
    // The pitch spreads evenly around 1: with randomPitchRange 0.2 it is 1.1 for r2 0 and 0.9 for
    // r2 1.
    const float p = 1.0f + randomPitchRange / 2.0f - r2 * randomPitchRange;
    float side = 0.0f;
    if (calculateVolumeForAmbients && at) {
        if (eTransform* listener = soundListener(forceListenerToCamera)) {
            const eSRP& hear = listener->getWorldSRP();
            const ePoint3 source = at->getWorldSRP().position;
            const float d = (hear.position - source).length();
            float a = 1.0f;
            // Falls linearly from 1 at the near distance to 0 at the far one. With 256 and 1024, a
            // distance of 640 gives 1 - 384 / 768 = 0.5.
            if (d > ambientMinDistant)
                a = std::clamp(1.0f - (d - ambientMinDistant) / (ambientMaxDistant - ambientMinDistant), 0.0f,
                               1.0f);
            // Despite its name ambientMaxAttenuation is the lowest factor allowed: at 0.2 a
            // distant sound keeps a fifth of its volume.
            v *= std::max(a, ambientMaxAttenuation);
            side = 0.3f * sideCubed(hear.position, hear.rotation, source);
            // Closer than 512 the side shift shrinks in step with the distance, half of it at 256,
            // so the sound does not jump across when the listener walks past the source.
            if (d < 512.0f)
                side *= d / 512.0f;
        }
    }
    // The random part is centred: a randomPanRange of 0.4 with r3 between 0 and 1 adds -0.2 to
    // 0.2. The clamp is needed because the three parts together can pass the ends.
    const float finalPan = std::clamp(side + pan + randomPanRange * r3 - randomPanRange / 2.0f, -1.0f, 1.0f);
    eNode* positionNode = _emitter->ownPosition() ? nullptr : at;
    if (_finishCallback && _finishCallback->state == eNotLoopedSoundCallback::PLAYING)
        warningf(" sendFinishMessage is enable only for one sound on time");
    if (stereo) {
        // The channels get the opposite ends of the pan range in place of finalPan, so the pan
        // properties do not affect a stereo sound. Both take the same volume and pitch, which
        // keeps them matched.
        _sound = _emitter->play(channelSample(0), v, p, 1.0f, positionNode, _finishCallback.get());
        _secondSound = _emitter->play(channelSample(1), v, p, -1.0f, positionNode, _finishCallback.get());
        if (!_sound && !_secondSound)
            errorf("Both channels should be looped !  %s", _path.c_str());
    } else {
        _sound = _emitter->play(channelSample(0), v, p, finalPan, positionNode, _finishCallback.get());
    }
    if (_finishCallback) {
        setNotLoopedCallbackActive(true);
        _finishCallback->state = eNotLoopedSoundCallback::PLAYING;
    }
    // With both values equal update sends no pitch, so the random pitch given above holds until
    // setPitch asks for another.
    _pitch = _targetPitch = 1.0f;
}

// Uses only the volume and pitch randomisation. The forced volume, the pan properties and the
// distance weakening do not enter, and a stereo gadget plays its left file.
void eSnd::playP(float panValue) {
    if (_path.isEmpty() || !_emitter)
        return;
    const float r1 = randFloat();
    const float r2 = randFloat();
    const float v = (1.0f - r1 * randomVolRange) * volume;
    const float p = 1.0f + randomPitchRange / 2.0f - r2 * randomPitchRange;
    _sound = _emitter->play(channelSample(0), v, p, panValue, owner(), nullptr);
}

// Loops over the addresses of the references, not copies, because both must end up null before
// play will start again.
void eSnd::stop() {
    for (eRef<eSound>* held : {&_sound, &_secondSound}) {
        if (*held) {
            (*held)->stopVoice();
            (*held)->markFinished();
        }
        *held = nullptr;
    }
}

void eSnd::setBothVolumes(float value) {
    for (eSound* held : {_sound.get(), _secondSound.get()})
        if (held)
            held->setVolume(value);
}

// Changes only the sounds now held. The volume property stays as it is, so the next play and the
// fades still start from it. A value of 0.8 with a forced volume of 0.5 sets 0.4.
void eSnd::setVolume(float value) {
    setBothVolumes(std::clamp(value * forcedVolume, 0.0f, 1.0f));
}

// Starts from where the fade-in stands, so that reversing a half-done fade does not jump. The time
// is for the whole range: from level 0.4, a fade of 2 seconds takes 0.8.
void eSnd::fadeOutSnd(float seconds) {
    _fadeOutLevel = _fadeInLevel;
    _fadingOut = true;
    _fadingIn = false;
    _fadeOutTime = seconds;
}

// The mirror of fadeOutSnd: it rises from the level the last fade-out reached, or from 0 if there
// was none since the restart.
void eSnd::fadeInSnd(float seconds) {
    _fadingIn = true;
    _fadingOut = false;
    _fadeInLevel = _fadeOutLevel;
    _fadeInTime = seconds;
}

int eSnd::getMaterialType() {
    return _emitter ? int(_emitter->stepSurface()) : 0;
}

// The surface is stored through the emitter and not in the gadget, and the scene's ambient emitter
// can serve several gadgets.
void eSnd::setMaterialType(int surface) {
    if (_emitter)
        _emitter->setMaterialType(std::uint16_t(surface));
}

// Answers for all gadgets together: the flag is shared, raised by play and lowered by update and
// restart.
bool eSnd::isAnyCallbackForNonLoopedSoundsActive() {
    return notLoopedCallbackActive();
}

void eSnd::setSpeechCallback(eSpeechSoundCallback* callback) {
    _speechCallback = callback;
}

void eSnd::update(eAnimate* animation) {
    // The step is counted in frames at 30 a second, so 15 frames are half a second. Without an
    // animation the time stands still and a timed fade holds its level.
    const float dt = animation ? animation->frameStep() / 30.0f : 0.0f;
    if (_finishCallback && _finishCallback->state == eNotLoopedSoundCallback::FINISHED) {
        setNotLoopedCallbackActive(false);
        // Set before the message goes out: a script that answers "finished" with another play sets
        // PLAYING again, and a later reset would wipe that out.
        _finishCallback->state = eNotLoopedSoundCallback::IDLE;
        std::printf(" sendv(getActor(), finished);  \n");
        sendMsg(owner(), "finished");
    }
    if ((_sound || _secondSound) && _pitch != _targetPitch) {
        // Halves the remaining gap at each update, whatever the time step: from 1 towards 2 it
        // goes 1.5, 1.75, 1.875.
        _pitch = (_pitch + _targetPitch) / 2.0f;
        for (eSound* held : {_sound.get(), _secondSound.get()})
            if (held)
                held->setPitch(_pitch);
    }
    // A zero fade time ends the fade at once rather than dividing by zero.
    if (_fadingOut && _fadeOutLevel > 0.0f) {
        // With a fade time of 2 seconds and a step of half a second the level drops by 0.25.
        _fadeOutLevel = _fadeOutTime > 0.0f ? _fadeOutLevel - dt / _fadeOutTime : 0.0f;
        if (_fadeOutLevel < 0.0f) {
            _fadeOutLevel = 0.0f;
            _fadingOut = false;
        }
        std::printf(" fadeOutVolume * _volume %f\n", double(_fadeOutLevel * volume));
        setBothVolumes(_fadeOutLevel * volume);
    }
    // Once the level is 1 nothing more is sent, so a setVolume after the fade is not overwritten.
    if (_fadingIn && _fadeInLevel < 1.0f) {
        _fadeInLevel = _fadeInTime > 0.0f ? _fadeInLevel + dt / _fadeInTime : 1.0f;
        if (_fadeInLevel > 1.0f) {
            _fadeInLevel = 1.0f;
            _fadingIn = false;
        }
        std::printf(" fadeInVolume * _volume %f\n", double(_fadeInLevel * volume));
        setBothVolumes(_fadeInLevel * volume);
    }
}

void eSnd::restart() {
    Gadget::restart();
    _pitch = _targetPitch = 1.0f;
    _sound = nullptr;
    _secondSound = nullptr;
    _fadingOut = _fadingIn = false;
    // These levels make the first fade-out start from full volume and the first fade-in from
    // silence, since each fade takes its start from the other's level.
    _fadeOutLevel = 0.0f;
    _fadeInLevel = 1.0f;
    setNotLoopedCallbackActive(false);
    if (_speechCallback) {
        _speechCallback->targetVolume = 1.0f;
        _speechCallback->currentVolume = 0.9f;
    }
}

void uploadLocalisedSounds() {
    eArray<eSnd*> waiting;
    // Empties the shared queue before any loading, so the loop runs over a list of its own and a
    // gadget queued meanwhile waits for the next call.
    std::swap(waiting, theWaitingUploads);
    for (eSnd* gadget : waiting)
        gadget->upload();
}

int waitingLocalisedSounds() {
    return theWaitingUploads.count();
}

namespace {

// Lives for the whole program, so the span handed out below stays valid.
constexpr eClassRegistration SOUND_GADGET_CLASSES[] = {
    eRegistrationOf<eMusicManager>(),
    eRegistrationOf<eSnd>(),
    eRegistrationOf<eStaticSnd>(),
};

} // namespace

std::span<const eClassRegistration> soundGadgetClassRegistrations() {
    return SOUND_GADGET_CLASSES;
}

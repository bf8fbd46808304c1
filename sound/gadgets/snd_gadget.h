// The script's sound gadgets. eSnd plays one wave file of the actor's script folder through an
// emitter: a named emitter node of the actor, an omni emitter it makes, or the scene's ambient
// emitter. It randomises volume, pitch and pan, can weaken ambient sounds with the listener's
// distance, plays a stereo effect as two mono files panned hard left and right, fades, and tells
// the script when a one-shot ends. Localised speech waits for the end of the level load. eStaticSnd
// is one gadget shared by every clone of its actor, with no per-frame work, that can play at
// another actor. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <span>

class eSample;
class eSndEmiter;
class eSound;
class eNotLoopedSoundCallback;
class eSpeechSoundCallback;

class eSpeechUploader {
public:
    virtual void upload() = 0;

protected:
    ~eSpeechUploader() = default;
};

class eSnd : public Gadget, public eSpeechUploader {
    E_CLASS(eSnd)

    eSnd() = default;
    ~eSnd() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    // The finish message, the pitch easing and the fades; dt is the actor's step in seconds.
    void update(eAnimate* animation) override;
    void restart() override;
    // Loads the localised sample from the voice language's folder.
    void upload() override;

    // Starts the sound at the actor (its emitter's place unless the emitter follows a model).
    void play(Actor* at);
    // The sound at the given pan, at the actor, with no finish message.
    void playP(float pan);
    void stop();
    void setTargetPitch(float value) noexcept { _targetPitch = value; }
    void setVolume(float value);
    void fadeOutSnd(float seconds);
    void fadeInSnd(float seconds);
    void setForcedVolume(float value) { forcedVolume = value; }
    int getMaterialType();
    void setMaterialType(int surface);
    bool isAnyCallbackForNonLoopedSoundsActive();

    const eString& path() const noexcept { return _path; }
    eSndEmiter* emitter() const noexcept { return _emitter; }
    eSound* sound() const noexcept { return _sound.get(); }
    eSound* secondSound() const noexcept { return _secondSound.get(); }
    float pitch() const noexcept { return _pitch; }
    float fadeOutLevel() const noexcept { return _fadeOutLevel; }
    float fadeInLevel() const noexcept { return _fadeInLevel; }
    eNotLoopedSoundCallback* finishCallback() const noexcept { return _finishCallback.get(); }
    void setSpeechCallback(eSpeechSoundCallback* callback);

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    bool forceListenerToCamera = false;
    eString wave;
    eString emiterName;
    float volume = 1.0f;
    float randomVolRange = 0.0f;
    float randomPitchRange = 0.0f;
    bool calculateVolumeForAmbients = false;
    float ambientMinDistant = 256.0f;
    float ambientMaxDistant = 1024.0f;
    float ambientMaxAttenuation = 0.2f;
    bool isLocalised = false;
    float randomPanRange = 0.0f;
    float pan = 0.0f;
    bool perModel = false;
    bool createOmniEmiter = false;
    float omniR1 = 512.0f;
    float omniR2 = 2048.0f;
    float persistantFloatID = -100.0f;
    float persistantFloatValue = -1.0f;
    bool stereo = false;
    bool sendFinishMessage = false;
    bool isSpeech = false;
    float forcedVolume = 1.0f;

protected:
    // The sample for channel 0 (mono or left) or 1 (right).
    eSample* channelSample(int channel);
    void findEmitter(Actor* owner);
    void setBothVolumes(float value);

    eRef<eNotLoopedSoundCallback> _finishCallback;
    eRef<eSpeechSoundCallback> _speechCallback;
    eString _path;
    eSndEmiter* _emitter = nullptr;
    eRef<eSound> _sound;
    eRef<eSound> _secondSound;
    eSample* _sample = nullptr;
    float _pitch = 1.0f;
    float _targetPitch = 1.0f;
    bool _fadingOut = false;
    bool _fadingIn = false;
    float _fadeOutLevel = 0.0f;
    float _fadeOutTime = 1.0f;
    float _fadeInLevel = 1.0f;
    float _fadeInTime = 1.0f;
};

class eStaticSnd : public eSnd {
    E_CLASS(eStaticSnd)

    eStaticSnd() = default;

    // Every clone of the actor shares this gadget.
    eObject* clone(eCloner&) override { return this; }
    void update(eAnimate*) override {}

    static int meta(eObject* object, eMsg* msg);
};

// Called when a level has loaded: the gadgets waiting for their localised samples load them.
void uploadLocalisedSounds();
// How many gadgets wait for uploadLocalisedSounds.
int waitingLocalisedSounds();

std::span<const eClassRegistration> soundGadgetClassRegistrations();

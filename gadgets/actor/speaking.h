// eSpeaking: an actor speaks a localisation tag. speakTag plays "voices_<voice language>\<tag>.wav"
// once on the scene's ambient emitter, through an eSpeechSoundCallback that fades the voice in and
// out, and moves up to two jaw bones with the loudness envelope of the sample. The jaws are driven
// by eExtraRotMultiCtrl wrappers in fixed-step mode, installed at begin and put back at end. A
// tag without a sample, a missing bone and disableBone/enableBone outside 1..2 are fatal. The
// writer that asked for the tag (set by the writer before speakTag) hears the sample's length in
// frames. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eExtraRotMultiCtrl;
class eNode;
class eSample;
class eSndEmiter;
class eSpeechSoundCallback;

// The side of a text writer that a speaker talks back to: a lower library's view of it.
class eSpeechPacer {
public:
    // The spoken sample lasts frames (two envelope entries a frame).
    virtual void fitLetterTimeToVoice(float frames) = 0;

protected:
    ~eSpeechPacer() = default;
};

// "voices_" + voice language + '\' + the tag, zero-padded to 4 characters when it has 1..3, + ".wav".
eString voiceSamplePath(const eString& tag, const eString& voiceLanguage);

class eSpeaking : public Gadget {
    E_CLASS(eSpeaking)

    static constexpr int BONES = 2;
    // Frames a stopped voice keeps its sample.
    static constexpr float STOP_DELAY = 5.0f;

    eSpeaking();
    ~eSpeaking() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;

    void speakTag(const eString& tag);
    void stopSpeaking();
    bool isSpeaking() const;
    // One update with a frame step of dt frames (update passes the current scene's).
    void advance(float dt);
    // n is 1 or 2; the factor of that bone's angle.
    void setBoneFactor(float n, float factor, bool enabling);

    eExtraRotMultiCtrl* jawCtrl(int bone) const noexcept { return _jawCtrl[bone].get(); }
    eSpeechSoundCallback* callback() const noexcept { return _callback.get(); }
    eSample* sample() const noexcept { return _sample; }
    float envelopePos() const noexcept { return _envelopePos; }
    float level() const noexcept { return _level; }
    float amplitude() const noexcept { return _amplitude; }
    float boneFactor(int bone) const noexcept { return _boneFactor[bone]; }
    bool speakingFlag() const noexcept { return _speaking; }

    static int meta(eObject* object, eMsg* msg);

    float tempo = 5.0f;
    float bone1MinAngle = -10.0f;
    float bone2MinAngle = -10.0f;
    float bone1MaxAngle = 90.0f;
    float bone2MaxAngle = 90.0f;
    float bone1AxisX = 0.0f, bone1AxisY = 0.0f, bone1AxisZ = 1.0f;
    float bone2AxisX = 0.0f, bone2AxisY = 0.0f, bone2AxisZ = 1.0f;
    float bone1Offset = -10.0f;
    float bone1Scale = 1.0f;
    float bone2Offset = 0.0f;
    float bone2Scale = -1.0f;
    float speakAngle = 30.0f;
    eString bone1Name;
    eString bone2Name;
    float scale = 1.0f;
    bool disableTextWriterControl = false;

    // The writer that asked for the current tag; cleared at restart.
    eSpeechPacer* writer = nullptr;

private:
    void installJaw(int bone, eNode* node);
    void uninstallJaws();
    void jawsToRest();

    eSndEmiter* _emitter = nullptr;
    eRef<eExtraRotMultiCtrl> _jawCtrl[BONES];
    eRef<eNode> _jawBone[BONES];
    // What the bone had before a wrapper of ours replaced it (null for none).
    eRef<eCtrl<eSRP>> _previousCtrl[BONES];
    bool _installed[BONES] = {false, false};
    // The sample is the cache's; it lives until the cache is cleared.
    eSample* _sample = nullptr;
    float _envelopePos = 0.0f;
    eQuat _restRotation = eQuat::identity();
    float _stopDelay = 0.0f;
    bool _speaking = false;
    bool _noSample = false;
    float _level = 0.0f;
    float _amplitude = 0.0f;
    float _mouthTimer = 0.0f;
    float _boneFactor[BONES] = {1.0f, 1.0f};
    eRef<eSpeechSoundCallback> _callback;
};

/*
 * Plays a voice sample and moves up to two jaw bones in step with its loudness. begin wraps the
 * bones' controllers and creates the sound callback; speakTag loads the sample and starts the
 * sound; each update then walks the envelope through advance, which turns loudness into a smoothed
 * level and a random amplitude into the jaw angle. The sample pointer is what keeps the jaws
 * moving: once it is null, advance leaves them alone. stopSpeaking or the envelope's end sends the
 * jaws to rest, and end or the destructor gives the bones their controllers back.
 */
#include "gadgets/actor/speaking.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "io/file_not_found_exception.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/math/point.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_device.h"

#include <cstdint>

E_TABLE_CLASS_RECORD(eSpeaking, Gadget, eCreate<eSpeaking>, eSpeaking::meta);

namespace {

constexpr eErrorSite DISABLE_BONE_RANGE{"eSpeaking", 171};
constexpr eErrorSite ENABLE_BONE_RANGE{"eSpeaking", 185};
constexpr eErrorSite NO_SAMPLE{"eSpeaking", 227};

// 65536 / 360: a full turn is 65536 units, so 90 degrees is 16384.
constexpr float DEGREES_TO_ANGLE16 = 182.04445f;
// Two loudness entries a frame; the mouth closes over the last few.
constexpr float ENTRIES_PER_FRAME = 2.0f;
constexpr int CLOSING_ENTRIES = 10;

// A zero axis turns nothing rather than giving a rotation of NaNs.
eQuat jawRotation(float x, float y, float z, std::int32_t angle) {
    ePoint3 axis(x, y, z);
    if (axis.length() == 0.0f)
        return eQuat::identity();
    return eQuat::fromAxisAngle16(axis.normalized(), angle);
}

// Without a scene or its animation the step is 0, so an update moves neither the envelope nor the
// timers.
float sceneFrameStep() {
    eScene* scene = eScene::current();
    return scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
}

} // namespace

eString voiceSamplePath(const eString& tag, const eString& voiceLanguage) {
    eString padded = tag;
    int length = int(tag.length());
    // Only 1 to 3 characters are padded, so "12" becomes "0012"; an empty tag or one of 4 or more
    // passes unchanged.
    if (length >= 1 && length <= 3)
        padded = eString(std::string(std::size_t(4 - length), '0').c_str()) + tag;
    return eString("voices_") + voiceLanguage + "\\" + padded + ".wav";
}

eSpeaking::eSpeaking() = default;

eSpeaking::~eSpeaking() {
    uninstallJaws();
}

Actor* eSpeaking::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Puts back wrappers left from an earlier begin, so that a second begin without an end does
    // not lose the controllers they replaced.
    uninstallJaws();
    const eString* names[BONES] = {&bone1Name, &bone2Name};
    for (int bone = 0; bone < BONES; ++bone) {
        // An unnamed bone is allowed: its jaw controller stays null, and the code that moves the
        // jaws tests for that.
        if (names[bone]->isEmpty())
            continue;
        eNode* node = owner ? findNode(owner, *names[bone]) : nullptr;
        if (!node || !node->isKindOf(&eTransform::typeInfo))
            errorf("no bone %s in actor %s", names[bone]->c_str(),
                   owner ? owner->getName().c_str() : "(null)");
        installJaw(bone, node);
    }
    _envelopePos = 0.0f;
    _sample = nullptr;
    _restRotation = eQuat::identity();
    _mouthTimer = 0.0f;
    eScene* scene = eScene::current();
    _emitter = scene ? getSceneAmbientSoundEmitter(scene) : nullptr;
    _callback = new eSpeechSoundCallback;
    return result;
}

// Makes sure the bone has an extra-rotation controller. A bone without a controller gets a wrapper
// around its present pose, one with another kind gets a wrapper around that controller, and one
// that already has the right kind shares it. Node must be an eTransform, which begin checks before
// the cast here.
void eSpeaking::installJaw(int bone, eNode* node) {
    auto* transform = static_cast<eTransform*>(node);
    eCtrl<eSRP>* current = transform->getSRPCtrl();
    eRef<eExtraRotMultiCtrl> ctrl;
    if (!current)
        ctrl = new eExtraRotMultiCtrl(transform->getLocalSRP());
    else if (current->isKindOf(&eExtraRotMultiCtrl::typeInfo))
        ctrl = static_cast<eExtraRotMultiCtrl*>(current);
    else
        ctrl = new eExtraRotMultiCtrl(current);
    ctrl->setPostRotated(true);
    ctrl->setFixedStepMode(true);
    // True only for a wrapper made here. If both names lead to the same bone, the second finds the
    // first's wrapper and shares it, so only the first slot restores the bone.
    _installed[bone] = current != ctrl.get();
    // Held before the wrapper goes in, so that the old controller is still there for uninstallJaws
    // to put back.
    _previousCtrl[bone] = current;
    if (_installed[bone])
        transform->setSRPCtrl(ctrl.get());
    _jawCtrl[bone] = ctrl;
    _jawBone[bone] = node;
}

// A wrapper this gadget put on a bone gives the bone its previous controller back; one it found
// there stays.
void eSpeaking::uninstallJaws() {
    for (int bone = 0; bone < BONES; ++bone) {
        if (_installed[bone] && _jawCtrl[bone] && _jawBone[bone]) {
            auto* transform = static_cast<eTransform*>(_jawBone[bone].get());
            // If something else has replaced the wrapper since, the bone keeps that newer
            // controller.
            if (transform->getSRPCtrl() == _jawCtrl[bone].get())
                transform->setSRPCtrl(_previousCtrl[bone].get());
        }
        _installed[bone] = false;
        _previousCtrl[bone] = nullptr;
        _jawCtrl[bone] = nullptr;
        _jawBone[bone] = nullptr;
    }
}

void eSpeaking::end(Actor* owner, State* state) {
    // From here on speakTag starts no sound and isSpeaking answers from the flag, until begin
    // makes a new callback.
    _callback = nullptr;
    uninstallJaws();
    Gadget::end(owner, state);
}

void eSpeaking::restart() {
    _restRotation = eQuat::identity();
    // Without a sample, advance returns before it touches the jaws, so the rest targets set below
    // stay in place.
    _sample = nullptr;
    writer = nullptr;
    _speaking = false;
    for (eRef<eExtraRotMultiCtrl>& ctrl : _jawCtrl)
        if (ctrl) {
            ctrl->setFactor(1.0f);
            ctrl->setTarget(eQuat::identity());
        }
    _boneFactor[0] = _boneFactor[1] = 1.0f;
}

void eSpeaking::jawsToRest() {
    for (eRef<eExtraRotMultiCtrl>& ctrl : _jawCtrl)
        if (ctrl)
            ctrl->setTarget(eQuat::identity());
}

void eSpeaking::speakTag(const eString& tag) {
    // A voice file that is not there is a tag without a sample, reported as such below.
    try {
        // A missing file and a null result both end in the same report below.
        _sample = loadSample(voiceSamplePath(tag, theLang.voiceLangID).c_str(), true);
    } catch (const eFileNotFoundException&) {
        _sample = nullptr;
    }
    _level = _amplitude = _mouthTimer = 0.0f;
    if (!_sample) {
        _speaking = false;
        _noSample = true;
        eErrorfAt(NO_SAMPLE, "NO SAMPLE Actor %s tag %s ", owner() ? owner()->getName().c_str() : "(null)",
                  tag.c_str());
    }
    // Without a device or callback nothing is heard, yet the sample stays set, so advance still
    // moves the jaws and the writer still gets its length.
    if (!noSoundDevice() && _callback) {
        _callback->targetVolume = 1.0f;
        _callback->currentVolume = 0.9f;
        if (_emitter)
            _emitter->playOnce(_sample, _callback.get());
        _speaking = true;
    } else {
        _speaking = false;
    }
    _envelopePos = 0.0f;
    // Cancels the delay of an earlier stop, which would otherwise drop the new sample after a few
    // frames.
    _stopDelay = 0.0f;
    _noSample = false;
    // Two entries make a frame: 120 entries give the writer 60 frames.
    if (writer)
        writer->fitLetterTimeToVoice(float(_sample->envelopeCount()) * 0.5f);
}

// Only asks the callback for silence; the sample stays for STOP_DELAY frames, during which advance
// counts down and leaves the jaws at rest.
void eSpeaking::stopSpeaking() {
    _speaking = false;
    jawsToRest();
    _stopDelay = STOP_DELAY;
    if (!noSoundDevice() && _callback)
        _callback->targetVolume = 0.0f;
}

// With a device and a callback the answer is the callback's playing flag, so it can differ from
// _speaking, for instance after stopSpeaking has cleared that.
bool eSpeaking::isSpeaking() const {
    if (noSoundDevice() || !_callback)
        return _speaking;
    return _callback->playing;
}

void eSpeaking::update(eAnimate*) {
    advance(sceneFrameStep());
}

// The order of the tests matters: no sample, then a pending stop, then the end of the envelope,
// and only then the jaws. The stop comes before the envelope so that a stopped voice cannot open
// the mouth again.
void eSpeaking::advance(float dt) {
    if (!_sample) {
        if (_noSample) {
            _speaking = false;
            _noSample = false;
            if (_callback)
                _callback->targetVolume = 0.0f;
        }
        return;
    }
    if (_stopDelay > 0.0f) {
        if (dt >= _stopDelay) {
            _sample = nullptr;
            _envelopePos = 0.0f;
            _stopDelay = 0.0f;
            if (writer)
                _speaking = false;
        } else {
            _stopDelay -= dt;
        }
        return;
    }
    int i = int(_envelopePos);
    // The last index is the end mark: 100 entries stop the speech once the position reaches 99,
    // after about 49.5 frames. An envelope of one entry or none ends at the first update.
    int n = _sample->envelopeCount() - 1;
    if (i >= n) {
        _envelopePos = 0.0f;
        _level = 0.0f;
        _sample = nullptr;
        jawsToRest();
        _speaking = false;
        if (_callback)
            _callback->targetVolume = 0.0f;
        return;
    }
    const std::vector<std::int16_t>& envelope = _sample->envelope();
    // An entry missing from the vector counts as silence. The entry is read as unsigned, so a
    // stored negative number is 32768 or more and counts as loud.
    unsigned x = i < int(envelope.size()) ? std::uint16_t(envelope[std::size_t(i)]) : 0u;
    float target = x < 512 ? 0.0f : (x < 10000 ? 0.7f : 1.0f);
    // With 100 entries the target is 0 from entry 90 on, so the level is already sinking when the
    // jaws are sent to rest.
    if (n - i < CLOSING_ENTRIES)
        target = 0.0f;
    // Smoothed per call, whatever dt is: from 0 towards 1 the level goes 0.09, then about 0.172.
    // It never leaves the range 0 to 1.
    _level = _level * 0.91f + target * 0.09f;
    _mouthTimer += dt;
    if (_mouthTimer > tempo) {
        randFloat();
        float r = randFloat();
        // Wide and narrow openings take turns. With speakAngle 30 and r between 0 and 1, an
        // amplitude up to 15 is followed by one from 15 to 30, and a larger one by 0 to 12.
        if (_amplitude <= speakAngle * 0.5f)
            _amplitude = (r * 0.5f + 0.5f) * speakAngle;
        else
            _amplitude = r * speakAngle * 0.4f;
        // Starting the timer part of the way in varies the rhythm: with tempo 5 and a draw between
        // 0 and 1 it starts between 0 and 2, leaving 3 to 5 frames to the next change.
        _mouthTimer = randFloat() * tempo * 0.4f;
    }
    float angle = _amplitude * _level;
    if (_jawCtrl[0]) {
        // A higher tempo value lowers the factor: tempo 5 gives 0.3 here and 0.29 for the second
        // bone.
        _jawCtrl[0]->setFactor(0.425f - tempo * 0.025f);
        // The offset is subtracted, so the default -10 adds 10 degrees: an angle of 20 becomes 30
        // degrees, or 5461 units. This bone is cut to whole units before scaling and again after.
        auto a = std::int32_t((angle - bone1Offset) * DEGREES_TO_ANGLE16);
        a = std::int32_t(float(a) * bone1Scale * _boneFactor[0]);
        _jawCtrl[0]->setTarget(jawRotation(bone1AxisX, bone1AxisY, bone1AxisZ, a));
    }
    if (_jawCtrl[1]) {
        _jawCtrl[1]->setFactor(0.415f - tempo * 0.025f);
        // Scaled in degrees and cut once: with the defaults an angle of 20 becomes -20 degrees, or
        // -3640 units, so this bone turns against the first.
        auto a = std::int32_t((angle - bone2Offset) * bone2Scale * _boneFactor[1] * DEGREES_TO_ANGLE16);
        _jawCtrl[1]->setTarget(jawRotation(bone2AxisX, bone2AxisY, bone2AxisZ, a));
    }
    // Moved on only after the entry was used, so speech starts at entry 0. A dt of 1 skips to
    // entry 2; a dt of 0.25 stays on entry 0 for two updates.
    _envelopePos += ENTRIES_PER_FRAME * dt;
}

// Bone n has the factor's slot n - 1: the script counts its bones from 1.
void eSpeaking::setBoneFactor(float n, float factor, bool enabling) {
    // NaN passes both range tests, hence the comparison with itself. The index below relies on the
    // fatal reports not returning. A fraction is cut down, so 1.5 means bone 1.
    if (n < 1.0f || n > 2.0f || !(n == n)) {
        if (enabling)
            eErrorfAt(ENABLE_BONE_RANGE, "enabledBone cannot be otheer than 1 or 2");
        eErrorfAt(DISABLE_BONE_RANGE, "disableBone cannot be otheer than 1 or 2");
    }
    _boneFactor[int(n) - 1] = factor;
}

int eSpeaking::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Null for a missing object or one of another class; the enum branch needs no instance, the
    // script messages do.
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eSpeaking*>(object) : nullptr;
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        // The defaults listed here repeat the member initialisers in the header, so change both
        // together.
        e->enumFloatProp("tempo", propertyOffset(&eSpeaking::tempo), 5.0f);
        e->enumFloatProp("bone1MinAngle", propertyOffset(&eSpeaking::bone1MinAngle), -10.0f);
        e->enumFloatProp("bone2MinAngle", propertyOffset(&eSpeaking::bone2MinAngle), -10.0f);
        e->enumFloatProp("bone1MaxAngle", propertyOffset(&eSpeaking::bone1MaxAngle), 90.0f);
        e->enumFloatProp("bone2MaxAngle", propertyOffset(&eSpeaking::bone2MaxAngle), 90.0f);
        e->enumFloatProp("bone1Axsis.x", propertyOffset(&eSpeaking::bone1AxisX), 0.0f);
        e->enumFloatProp("bone1Axsis.y", propertyOffset(&eSpeaking::bone1AxisY), 0.0f);
        e->enumFloatProp("bone1Axsis.z", propertyOffset(&eSpeaking::bone1AxisZ), 1.0f);
        e->enumFloatProp("bone2Axsis.x", propertyOffset(&eSpeaking::bone2AxisX), 0.0f);
        e->enumFloatProp("bone2Axsis.y", propertyOffset(&eSpeaking::bone2AxisY), 0.0f);
        e->enumFloatProp("bone2Axsis.z", propertyOffset(&eSpeaking::bone2AxisZ), 1.0f);
        e->enumFloatProp("bone1Offset", propertyOffset(&eSpeaking::bone1Offset), -10.0f);
        e->enumFloatProp("bone1Scale", propertyOffset(&eSpeaking::bone1Scale), 1.0f);
        e->enumFloatProp("bone2Offset", propertyOffset(&eSpeaking::bone2Offset), 0.0f);
        e->enumFloatProp("bone2Scale", propertyOffset(&eSpeaking::bone2Scale), -1.0f);
        e->enumFloatProp("speakAngle", propertyOffset(&eSpeaking::speakAngle), 30.0f);
        e->enumStringProp("bone1Name", propertyOffset(&eSpeaking::bone1Name), "");
        e->enumStringProp("bone2Name", propertyOffset(&eSpeaking::bone2Name), "");
        e->enumFloatProp("scale", propertyOffset(&eSpeaking::scale), 1.0f);
        e->enumBoolProp("disableTextWriterControl", propertyOffset(&eSpeaking::disableTextWriterControl),
                        false);
        e->enumMessage("setTextWriterEx", nullptr);
        e->enumMessage("disableBone", &eFloat::typeInfo);
        e->enumMessage("enableBone", &eFloat::typeInfo);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self && (name == "disableBone" || name == "enableBone")) {
        // The starting 0 is outside 1..2, so if no number is filled in, setBoneFactor reports it.
        float n = 0.0f;
        carriedFloat(msg, n);
        bool enabling = name == "enableBone";
        self->setBoneFactor(n, enabling ? 0.0f : 1.0f, enabling);
        return 1;
    }
    if (self && name == "setTextWriterEx")
        return 1;
    return Gadget::typeInfo.handler()(object, msg);
}

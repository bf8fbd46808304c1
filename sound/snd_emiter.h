// Sound emitters: scene nodes (transforms) at whose place sounds play. An emitter owns the sounds
// it starts, updates them from its node update and gives each a gain and a pan from the listener
// (listener.h); it also plays the sound tracks of an animated actor's clips. eSndEmiter itself is
// never made from an archive and is never audible; eSndEmiterOmni fades between two ranges,
// eSndEmiterAmb plays everywhere, eSndEmiterBox fades between two boxes and eSndEmiterDir keeps
// what its sounds hold. Gadgets start sounds with play and playOnce. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "sound/sound_ctrl.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

class eSample;
class eSound;
class eSoundCallback;

// What an emitter computes for one sound.
struct eVolumePan {
    float pan = 0.0f;
    float gain = 0.0f;
    float thirdValue = 1.0f;
};

class eSndEmiter : public eTransform {
    E_CLASS(eSndEmiter)

    eSndEmiter();
    explicit eSndEmiter(const eString& name);
    // Tracks (shared), step surface, attenuation and scale; the clone has no folder and no sounds.
    eSndEmiter(const eSndEmiter& source, eCloner& cloner);
    ~eSndEmiter() override;

    eObject* clone(eCloner& cloner) override { return new eSndEmiter(*this, cloner); }
    // A word written as 0 after the tracks; any other value read is fatal, naming the class.
    void serialize(Archive& archive) override;
    // The transform's restart, then every sound stopped and released, attenuation and scale 1.
    void restoreInitialState(eAnimate* animation) override;
    // The transform's update, the sound tracks of the animation's clip (unless it is frozen), then
    // every sound; a sound that is over is stopped and released.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;

    // Releases and empties the sound tracks, stopping the sounds their keys started.
    void removeSoundKeys();
    // Loads every key's sample (folder + "/_sound/" + name) and marks the looping keys; a track
    // whose only key loops becomes a loop of 30 from that key. Gives the emitter a track memory.
    void uploadSamples();
    void enableTrackMemory();
    eTrackMemory* trackMemory() const noexcept { return _trackMemory.get(); }
    // The track list: "track: i: " before each track's dump.
    void dumpTracks(std::ostream& os);

    // Gain and pan for the emitter's place (or the node's, when given); false when out of range.
    virtual bool computeVolumePan(eVolumePan& out, float step, const eNode* positionNode);
    // Starts a sample (translated for the step surface). The sound when the sample loops, null for
    // a one-shot (which plays on and is removed when it ends); the null sound without a device.
    virtual eSound* play(eSample* sample, float volume, float pitch, float panOffset, eNode* positionNode,
                         eSoundCallback* callback);
    // play with volume 1, pitch 1, no pan offset and no position node; the callback hears onStart.
    virtual eSound* playOnce(eSample* sample, eSoundCallback* callback);
    // A key of a sound track. A looping key's sound runs until the next key of the same sample: that
    // key stops it and starts nothing, while the same key again leaves it playing.
    eSound* playKey(const eSoundKey& key);
    // Refreshes a sound of this emitter that nothing updated during the frame, once, at its end.
    virtual void refreshSound(eSound* sound, float step, float second);

    // The sounds started and not yet over, in start order.
    const std::vector<eRef<eSound>>& sounds() const noexcept { return _sounds; }

    // The sound tracks, indexed by animation clip id (null entries allowed).
    eArray<eRef<eSoundCtrl>>& tracks() noexcept { return _tracks; }
    // Extends the tracks to trackCount; every empty one gets the same new, silent controller.
    void fillTrackGaps(int trackCount);
    const eString& folder() const noexcept { return _folder; }
    void setFolder(const eString& folder) { _folder = folder; }
    std::uint16_t stepSurface() const noexcept { return _stepSurface; }
    virtual void setMaterialType(std::uint16_t surface) { _stepSurface = surface; }
    // Cleared for an emitter a model takes over: its sounds then follow the node they start at.
    bool ownPosition() const noexcept { return _ownPosition; }
    void setOwnPosition(bool own) noexcept { _ownPosition = own; }
    float attenuation() const noexcept { return _attenuation; }
    void setAttenuation(float attenuation) noexcept { _attenuation = attenuation; }
    float scale() const noexcept { return _scale; }
    void setEmiterScale(float scale) noexcept { _scale = scale; }
    bool forceCamera() const noexcept { return _forceCamera; }
    void setForceCamera(bool force) noexcept { _forceCamera = force; }
    // An opaque per-instance value the instance updating a shared emitter hands to it.
    void* link() const noexcept { return _link; }
    void setLink(void* link) noexcept { _link = link; }

    static int meta(eObject* object, eMsg* msg);

protected:
    // The fields each subclass adds after the common ones.
    virtual void serializeOwnFields(Archive&) {}

    // The listener's world position and rotation; false without a listener.
    bool listenerPlace(ePoint3& position, eQuat& rotation) const;
    // The source of a sound: the position node's world position when given, else the emitter's.
    ePoint3 sourcePosition(const eNode* positionNode) const;

private:
    void append(eSound* sound);
    void stopAndRelease(std::size_t index);
    void stopAll();

    eArray<eRef<eSoundCtrl>> _tracks;
    std::shared_ptr<eTrackMemory> _trackMemory;
    std::vector<eRef<eSound>> _sounds;
    eString _folder;
    void* _link = nullptr;
    float _attenuation = 1.0f;
    float _scale = 1.0f;
    std::uint16_t _stepSurface = 0;
    bool _ownPosition = true;
    bool _forceCamera = false;
};

class eSndEmiterOmni : public eSndEmiter {
    E_CLASS(eSndEmiterOmni)

    eSndEmiterOmni() = default;
    eSndEmiterOmni(const eSndEmiterOmni& source, eCloner& cloner)
        : eSndEmiter(source, cloner), _innerRange(source._innerRange), _outerRange(source._outerRange) {}

    eObject* clone(eCloner& cloner) override { return new eSndEmiterOmni(*this, cloner); }

    // Full gain within the inner range, silence beyond the outer one.
    void setRanges(float inner, float outer) noexcept {
        _innerRange = inner;
        _outerRange = outer;
    }
    float innerRange() const noexcept { return _innerRange; }
    float outerRange() const noexcept { return _outerRange; }
    bool computeVolumePan(eVolumePan& out, float step, const eNode* positionNode) override;
    // With the debug key '/' toggled: its two ranges as faint spheres (outer magenta, inner white).
    void debugDraw(eSceneDraw& context) override;

    static int meta(eObject* object, eMsg* msg) { return eSndEmiter::meta(object, msg); }

protected:
    void serializeOwnFields(Archive& archive) override;

private:
    float _innerRange = 1.0f;
    float _outerRange = 1.0f;
};

class eSndEmiterAmb : public eSndEmiter {
    E_CLASS(eSndEmiterAmb)

    eSndEmiterAmb() = default;
    eSndEmiterAmb(const eSndEmiterAmb& source, eCloner& cloner) : eSndEmiter(source, cloner) {}

    eObject* clone(eCloner& cloner) override { return new eSndEmiterAmb(*this, cloner); }
    bool computeVolumePan(eVolumePan& out, float step, const eNode* positionNode) override;

    static int meta(eObject* object, eMsg* msg) { return eSndEmiter::meta(object, msg); }
};

class eSndEmiterBox : public eSndEmiter {
    E_CLASS(eSndEmiterBox)

    eSndEmiterBox() = default;
    eSndEmiterBox(const eSndEmiterBox& source, eCloner& cloner)
        : eSndEmiter(source, cloner), inner(source.inner), outer(source.outer) {}

    eObject* clone(eCloner& cloner) override { return new eSndEmiterBox(*this, cloner); }
    bool computeVolumePan(eVolumePan& out, float step, const eNode* positionNode) override;

    static int meta(eObject* object, eMsg* msg) { return eSndEmiter::meta(object, msg); }

    // Half-extents of the boxes centred on the emitter.
    ePoint3 inner{1.0f, 1.0f, 1.0f};
    ePoint3 outer{2.0f, 2.0f, 2.0f};

protected:
    void serializeOwnFields(Archive& archive) override;
};

class eSndEmiterDir : public eSndEmiterOmni {
    E_CLASS(eSndEmiterDir)

    eSndEmiterDir() = default;
    eSndEmiterDir(float inner, float first, float outer, float second) : extra{first, second} {
        setRanges(inner, outer);
    }
    eSndEmiterDir(const eSndEmiterDir& source, eCloner& cloner)
        : eSndEmiterOmni(source, cloner), extra{source.extra[0], source.extra[1]} {}

    eObject* clone(eCloner& cloner) override { return new eSndEmiterDir(*this, cloner); }
    // The sounds keep the gain and pan they hold.
    bool computeVolumePan(eVolumePan&, float, const eNode*) override { return true; }

    static int meta(eObject* object, eMsg* msg) { return eSndEmiter::meta(object, msg); }

    // Kept and archived; nothing reads them yet.
    float extra[2] = {0.0f, 0.0f};

protected:
    void serializeOwnFields(Archive& archive) override;
};

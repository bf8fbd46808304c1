// Sound emitters: scene nodes (transforms) at whose place sounds play. This library holds their
// data, archive form, clone and script interface; there are no samples or voices yet, so an
// emitter starts nothing and its sample upload does nothing. eSndEmiter itself is never made from
// an archive; eSndEmiterOmni fades between two ranges, eSndEmiterAmb plays everywhere,
// eSndEmiterBox fades between two boxes and eSndEmiterDir keeps what its sounds hold. Main thread.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eSound;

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
    // The transform's restart, then attenuation and scale back to 1.
    void restoreInitialState(eAnimate* animation) override;

    // Releases and empties the sound tracks.
    void removeSoundKeys();
    // Loads the samples the tracks name; there are no samples yet, so nothing is loaded.
    void uploadSamples();
    // Refreshes a sound of this emitter that nothing updated during the frame, once, at its end.
    virtual void refreshSound(eSound*, float, float) {}
    // Sets a sound's gain and pan for the emitter's place (or the node's, when given); false when
    // out of range. The emitters' ranges do not compute anything yet: nothing is in range.
    virtual bool computeSound(eSound&, const eNode*) { return false; }

    // The sound tracks, indexed by animation clip id (null entries allowed).
    eArray<eRef<eRefCounter>>& tracks() noexcept { return _tracks; }
    const eString& folder() const noexcept { return _folder; }
    void setFolder(const eString& folder) { _folder = folder; }
    std::uint16_t stepSurface() const noexcept { return _stepSurface; }
    void setMaterialType(std::uint16_t surface) noexcept { _stepSurface = surface; }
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

private:
    eArray<eRef<eRefCounter>> _tracks;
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

    static int meta(eObject* object, eMsg* msg) { return eSndEmiter::meta(object, msg); }
};

class eSndEmiterBox : public eSndEmiter {
    E_CLASS(eSndEmiterBox)

    eSndEmiterBox() = default;
    eSndEmiterBox(const eSndEmiterBox& source, eCloner& cloner)
        : eSndEmiter(source, cloner), inner(source.inner), outer(source.outer) {}

    eObject* clone(eCloner& cloner) override { return new eSndEmiterBox(*this, cloner); }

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

    static int meta(eObject* object, eMsg* msg) { return eSndEmiter::meta(object, msg); }

    // Kept and archived; nothing reads them yet.
    float extra[2] = {0.0f, 0.0f};

protected:
    void serializeOwnFields(Archive& archive) override;
};

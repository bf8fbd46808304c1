// eParticleEmiter, as a stand-in until the particle systems themselves exist: a group node that
// reads and writes its group part, counts how often it was restarted and finished, keeps its
// transform, time and colour override, and draws nothing. It serves the UI's particle nodes and
// the "Particle Asset File" type; the four concrete emitter classes are bound to it so that
// particle assets of every shape load. installParticleLinks hands both to the UI at start-up.
// Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_particles.h"

class eParticleEmiter : public eGroup, public eIUIParticleSystem {
    E_CLASS(eParticleEmiter)

    eParticleEmiter() = default;
    eParticleEmiter(const eParticleEmiter& source, eCloner& cloner);

    void restartThenPlay() override;
    void finishEmit() override;
    void setTransform(float scale, const eQuat& rotation, const ePoint3& position) override;
    void drawAtTime(eDrawContext* context, float time, float opacity) override;
    void setColorOverride(bool on, float r, float g, float b) override;

    int restartCount() const noexcept { return _restarts; }
    int finishCount() const noexcept { return _finishes; }
    bool isEmitting() const noexcept { return _emitting; }
    float scale() const noexcept { return _scale; }
    const ePoint3& position() const noexcept { return _position; }
    // The time and opacity of the last draw.
    float drawnTime() const noexcept { return _drawnTime; }
    float drawnOpacity() const noexcept { return _drawnOpacity; }
    bool colorOverride() const noexcept { return _colorOverride; }
    const ePoint3& overrideColor() const noexcept { return _overrideColor; }

    const eString& assetName() const noexcept { return _assetName; }
    void setAssetName(const eString& name) { _assetName = name; }

private:
    int _restarts = 0;
    int _finishes = 0;
    bool _emitting = true;
    float _scale = 1.0f;
    eQuat _rotation = eQuat::identity();
    ePoint3 _position{0.0f, 0.0f, 0.0f};
    float _drawnTime = 0.0f;
    float _drawnOpacity = 0.0f;
    bool _colorOverride = false;
    ePoint3 _overrideColor{1.0f, 1.0f, 1.0f};
    eString _assetName;
};

#define E_PARTICLE_SHAPE(Name)                                                                               \
    class Name : public eParticleEmiter {                                                                    \
        E_CLASS(Name)                                                                                        \
        Name() = default;                                                                                    \
        Name(const Name& source, eCloner& cloner) : eParticleEmiter(source, cloner) {}                       \
        eObject* clone(eCloner& cloner) override { return new Name(*this, cloner); }                         \
    };
E_PARTICLE_SHAPE(ePointEmiter)
E_PARTICLE_SHAPE(eLineEmiter)
E_PARTICLE_SHAPE(ePlaneEmiter)
E_PARTICLE_SHAPE(eSphereEmiter)
#undef E_PARTICLE_SHAPE

// The particle asset loader: the emitter archive of that name through the resource cache. Another
// class is a continuable error naming the file and the class; null then.
eRef<eRefCounter> loadParticleAsset(const eString& fileName, const eTypeInfo* type);
// Registers the "Particle Asset File" type.
void registerParticleAssetType();
// Installs the UI's particle link.
void installParticleLinks();

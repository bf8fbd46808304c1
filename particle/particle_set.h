// eParticleSet: one layer of a particle effect, a particle geometry that is a child of an emitter.
// It keeps one record per live particle; the emitter's advances make it emit (asking the emitter's
// shape where each particle starts), the age pass removes particles at the end of their lives
// (the last record takes the dead one's place), and once per drawn frame its four controllers turn
// each record and its normalised age into colour, orientation, position and size before the
// quads are built. Motion is a function of start values and age, never integrated. At most 2048
// particles live at once (the shared age table). Main thread only.
#pragma once

#include "engine/material/ifl.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "particle/effect_ctrl.h"
#include "particle/particle_geometry.h"

#include <cstdint>
#include <vector>

class eParticleEmiter;

// The shared table of normalised ages bounds the particles of one set.
constexpr int E_MAX_PARTICLES_PER_SET = 2048;

// The low-quality ambient effects switch ("-lqae"): particle counts are cut as effects load.
extern bool lowQualityAmbientEffects;

class eParticleSet : public eParticleGeometry {
    E_CLASS(eParticleSet)

    // Live sets (a statistic).
    static std::int32_t instanceCount() noexcept;

    eParticleSet();
    eParticleSet(const eParticleSet& source, eCloner& cloner);
    ~eParticleSet() override;

    eObject* clone(eCloner& cloner) override;
    void serialize(Archive& archive) override;
    void draw(eSceneDraw& context) override;
    // Empty, emission enabled, capacity maxParticles; with an animation a continuous set prewarms.
    void restoreInitialState(eAnimate* animation) override;
    // The colour controller learns whether the material adds.
    bool setMaterial(eMaterial* material) override;
    void prepareUpload() override;
    void setCapacity(int n) override;
    int getMemoryUsage() const override;

    // New particles for the state's time (the emitter's advance and prewarm).
    void emitFrom(const eEmissionState& state);
    // Ages the particles and removes those whose life is over.
    void agePass(const eEmissionState& state);
    // The age pass, the controllers and the quads (once per drawn frame).
    void update(const eEmissionState& state);
    void stopEmission() noexcept { emissionStopped = 1; }
    // Emission resumes at the state's time without a burst.
    void startEmission(const eEmissionState& state);
    int getParticleCount() const noexcept { return particleCount; }
    void bakeControllers();
    // Loads the image list named by imageListName once, with the blend mode of the material.
    void createImageList();
    // The image list is made with the textures.
    void prepareForDrawing() override;
    const eParticle& particle(int i) const { return _particles[std::size_t(i)]; }
    // The emitter above, or null.
    eParticleEmiter* emitter() const;

    std::int32_t lastFrame = -1;
    eRef<ePosCtrl> posCtrl;
    eRef<eRotCtrl> spinCtrl;
    eRef<eColorCtrl> colorCtrl;
    eRef<eOscilationCtrl> wobbleCtrl;
    float rate = 0.0f;
    std::int32_t maxParticles = 0;
    std::int32_t deadCount = 0;
    std::int32_t emittedCount = 0;
    float lifetime = 0.0f;
    float sizeVariance = 0.0f;
    float lifeVariance = 0.0f;
    float speedVariance = 0.0f;
    float spinVariance = 0.0f;
    float extra[4] = {};
    std::uint8_t continuous = 0;
    std::uint8_t spin = 0;
    std::uint8_t extraFlag1 = 0;
    std::uint8_t extraFlag2 = 0;
    std::uint8_t additive = 0;
    std::uint8_t extraFlag3 = 0;
    std::uint8_t wobble = 0;
    std::int32_t extraWord = 0;
    float extraFloat1 = 0.0f;
    float extraFloat2 = 0.0f;
    std::uint8_t orientationsSet = 0;
    std::uint8_t emissionStopped = 0;
    std::uint8_t visible = 1;
    eString imageListName;
    eRef<eIfl> imageList;
    float imageListFps = 5.0f;
    std::uint8_t ownClock = 0;
    float clock = 0.0f;

private:
    void resetOrientations(int n);

    std::vector<eParticle> _particles;
    std::int32_t _clockFrame = -1;
};

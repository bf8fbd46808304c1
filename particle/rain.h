// eRain: snow tuned to fast grey streaks, plus splashes on the ground around the player and a
// looped rain sound whose volume follows the effect's strength. Splashes are clones of two
// prepared models, recycled from fixed pools of 61 drop splashes and 11 particle splashes, placed
// where a vertical trace through the rain's collision box meets the ground; new drop splashes
// need a strength above 0.95. The sound plays on the scene's ambient emitter through an
// eRainSoundCallback, which eases the volume towards the strength. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "particle/snow.h"
#include "sound/sound.h"

#include <cstdint>

class eEnvironment;
class eObserver;
class eSndEmiter;
class eTransform;

class eRainSoundCallback : public eSoundCallback {
    E_CLASS(eRainSoundCallback)

    // One easing step towards the target (the sound's volume follows, with a slow sway by the
    // second timing value); always keeps the sound playing.
    bool onUpdate(eSound* sound, eScene* scene, float step, float second) override;

    float targetVolume = 1.0f;
    float currentVolume = 0.0f;
};

class eRain : public eSnow {
    E_CLASS(eRain)

    static constexpr int DROP_SPLASHES = 61;
    static constexpr int PARTICLE_SPLASHES = 11;
    // Frames a splash lives at a frame step of 1.
    static constexpr float DROP_SPLASH_LIFE = 16.0f;
    static constexpr float PARTICLE_SPLASH_LIFE = 15.0f;

    eRain();
    eRain(const eRain& source, eCloner& cloner);
    ~eRain() override;

    eObject* clone(eCloner& cloner) override;
    // Starts the loop sound once, places the box between observer and hero, maybe starts a splash
    // where the ground is hit, and ages the live splashes; nothing more without an observer or hero.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    // The node, then every splash of both pools.
    int traverse(eTraverseAction& action) override;
    // Once: the sound, both splash pools, the collision box and the "Rain group".
    void registerObject() override;
    void restoreInitialState(eAnimate* animation) override;

    ePoint3 getGroupOffset(float t, int g) const override;
    void initSystem(int unused) override;
    void createDefaultMaterial() override;

    // One splash attempt at the ground point found under (x, y) of the box, r a random draw for
    // the particle splash's scale; false when the trace meets nothing.
    bool splashAt(float x, float y, float r);
    // Ages the live splashes by a frame step.
    void ageSplashes(float s);

    eSndEmiter* ambientEmitter = nullptr;
    // Held by the emitter, which may let it go: never read here.
    eSound* rainSound = nullptr;
    eRef<eRainSoundCallback> soundCallback;
    eArray<eRef<eTransform>> dropSplashes;
    eArray<float> dropTimers;
    eArray<int> activeDrops;
    eArray<int> freeDrops;
    eArray<eRef<eTransform>> particleSplashes;
    eArray<float> particleTimers;
    eArray<int> activeParticleSplashes;
    eArray<int> freeParticleSplashes;
    eRef<eEnvironment> rainGroup;
    std::uint8_t soundStarted = 0;

private:
    void applyRainDefaults();
    void startSound();
};

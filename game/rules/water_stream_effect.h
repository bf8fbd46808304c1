// eWaterStreamEffect: the hose of the washing game. Its stream (eWaterStream) emits water particles
// at a rate scaled by the picture quality; the particle step washes dirt off the modified bitmap
// (the alpha of an RGBA8 bitmap such as a dirt layer's) where the water hits and notes which
// registered texture region it hit. Every frame the gadget's update runs the stream once, raises
// "wasCollisionEvent" on its actor while a region is hit and forgets the cached left and right
// dirt measures, which are otherwise computed at most once per frame. Without a modified bitmap,
// or on one of fewer than two pixels, the measures are 0.
//
// eWaterStream: the stream's schedule and state without its particles. The particle library
// derives the real stream from it (emission, particle step, splash rings) and installs a factory;
// until then the stream only counts what it would emit. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <memory>

class eBitmap;
class eWaterStreamEffect;

class eWaterStream {
public:
    // Particles per frame at quality 0.
    static constexpr float DEFAULT_RATE = 3.0f;

    eWaterStream();
    virtual ~eWaterStream();
    eWaterStream(const eWaterStream&) = delete;
    eWaterStream& operator=(const eWaterStream&) = delete;

    virtual void startEmission();
    virtual void stopEmission();
    // The random-particle timer, emission and every particle dropped; the rings reset.
    virtual void resetStream();
    // One frame: the rings advance, the particles step with the scene's frame step, and while
    // emitting ⌈rate × elapsed frames × (quality / 100 + 1)⌉ particles are emitted with fractions
    // k / n. The first run counts one elapsed frame.
    virtual void updateStream();
    // One new particle at a fraction of the frame; here it is only counted.
    virtual void emitParticle(float fraction);
    // The particles moved; here nothing moves.
    virtual void stepParticles(float frameStep);
    // The splash rings advanced; here there are none.
    virtual void advanceRings(float time, float elapsed, const ePoint3& position, const eQuat& rotation,
                              bool trigger);
    virtual void dropParticles() { emitted = 0; }
    // The splash rings shown or not ("enableDirt", "disableDirt"; a restart hides them).
    virtual void setSplashesEnabled(bool) {}

    void setModifiedBitmap(eBitmap* bitmap);
    eBitmap* modifiedBitmap() const noexcept { return _bitmap.get(); }
    void addCollisionRegion(float u, float v, float radius);
    int regionCount() const noexcept { return _regions.count(); }
    // The last region whose radius exceeds the texture-space distance to (u, v), or -1.
    int regionAt(float u, float v) const noexcept;
    bool isEmitting() const noexcept { return _emitting; }

    float emissionRate = DEFAULT_RATE;
    float emissionPeriod = 0.0f;
    float previousTime = -1.0f;
    float randomParticleTimer = 0.0f;
    // Set by the particle step.
    bool splashTrigger = false;
    ePoint3 splashPosition{0.0f, 0.0f, 0.0f};
    int collisionEvent = -1;
    bool anyCollision = false;
    ePoint3 collisionPoint{0.0f, 0.0f, 0.0f};
    // Particles emitted since the last drop (the stand-in's live count).
    int emitted = 0;

private:
    struct Region {
        float u, v, radius;
    };

    eRef<eBitmap> _bitmap;
    eArray<Region> _regions;
    bool _emitting = false;
};

// Makes the stream of a gadget; installed by the particle library.
using eWaterStreamFactory = std::unique_ptr<eWaterStream> (*)(eWaterStreamEffect& effect);
// Null goes back to the counting stream.
void setWaterStreamFactory(eWaterStreamFactory factory);

class eWaterStreamEffect : public Gadget {
    E_CLASS(eWaterStreamEffect)

    eWaterStreamEffect();
    ~eWaterStreamEffect() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    bool wantsScriptUpdate() override { return true; }

    // Script interface.
    float getRigthSideAlphaPercent();
    float getLeftSideAlphaPercent();
    void addCollisionEvent(ePoint3 region);
    int getCollisionEvent() const;
    void enableDirt();
    void disableDirt();
    ePoint3 getStreamCollisionPoint() const;
    void setModifiedBitmap(eBitmap* bitmap);
    bool wasAnyCollision() const;
    void startFlame();
    void stopFlame();

    eWaterStream* stream() const noexcept { return _stream.get(); }
    bool isDirtEnabled() const noexcept { return _dirtEnabled; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString flamerXformName;
    float effectStartLatency = 4.0f;
    float prtStartSize = 10.0f;
    float prtEndSize = 30.0f;
    float randomPrtTimeout = 10.0f;
    bool enableBlend = true;

private:
    struct Measure {
        float value = 0.0f;
        bool valid = false;
    };

    float measure(Measure& cache, bool right);

    std::unique_ptr<eWaterStream> _stream;
    eRef<eBitmap> _bitmap;
    Measure _left;
    Measure _right;
    bool _dirtEnabled = false;
};

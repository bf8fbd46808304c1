// The hose's real stream. installWaterStream gives the water stream gadget (game/rules) a stream
// whose particles fly from the nozzle, fall, and are traced against the horse's collision box:
// a particle that meets the horse's collision mesh washes the dirt bitmap where it hit, notes the
// texture region it hit, sets off a splash ring and a small effect (dirt or water on the horse),
// and ends. The nodes live in the scene: a particle group with three effect pools, a transform
// under the nozzle holding the stream's geometry, and one splash group shared by every stream of
// the scene, holding the rings.
//
// eWaterStreamEffectGeometry: the particle records of one stream. It draws nothing itself; the
// pools and the rings show the water. Its bounds are a fixed sphere of radius 1024.
//
// eStreamRings: the splash rings, copies of one ring model that grow and fade where the water
// lands, at most one new ring every MIN_INTERVAL frames, taken in turn.
//
// Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "game/rules/water_stream_effect.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "particle/particle_geometry.h"

#include <memory>
#include <vector>

class eGroup;
class eManagedParticleContainer;
class eNode;

class eStreamRings {
public:
    // Frames between two new rings, and a ring's life in frames.
    static constexpr float MIN_INTERVAL = 4.0f;
    static constexpr float RING_LIFE = 24.0f;

    // count copies of the model (loaded once through the resource cache) under parent, hidden. A
    // model that does not load leaves the emitter without rings.
    void load(const char* modelName, int count, eGroup* parent);
    // A new ring at the position when triggered and the interval has passed; then every ring
    // grows with its age and is hidden at the end of its life.
    void update(float time, float elapsed, const ePoint3& position, const eQuat& rotation, bool trigger);
    // Every ring hidden; the next one may start at once.
    void reset();

    int count() const noexcept { return _rings.count(); }
    eTransform* ring(int i) const noexcept { return _rings[i].get(); }
    // Frames since the ring started, or a negative value for a hidden ring.
    float age(int i) const noexcept { return _ages[std::size_t(i)]; }

private:
    eArray<eRef<eTransform>> _rings;
    std::vector<float> _ages;
    int _next = 0;
    float _lastStart = 0.0f;
    bool _started = false;
};

class eWaterStreamEffectGeometry : public eParticleGeometry {
    E_CLASS(eWaterStreamEffectGeometry)

    static constexpr float BOUNDING_RADIUS = 1024.0f;

    eWaterStreamEffectGeometry();
    eWaterStreamEffectGeometry(const eWaterStreamEffectGeometry& source, eCloner& cloner);
    ~eWaterStreamEffectGeometry() override;

    eObject* clone(eCloner& cloner) override;
    void draw(eSceneDraw&) override {}
    void computeLocalBox() override;
    void setCapacity(int n) override;

    // Per particle: velocity (units a frame) and age (frames).
    std::vector<ePoint3> velocities;
    std::vector<float> ages;
};

class eParticleWaterStream : public eWaterStream {
public:
    static constexpr int CAPACITY = 50;
    // Launch speed along the nozzle's y axis (units a frame), the fall (units a frame, each frame)
    // and the life of a particle that meets nothing (frames).
    static constexpr float SPEED = 12.0f;
    static constexpr float GRAVITY = 0.25f;
    static constexpr float LIFE = 40.0f;
    // The wash where a particle hits: power, radius, floor; a larger sum is a hit on dirt.
    static constexpr int WASH_POWER = 10;
    static constexpr int WASH_RADIUS = 10;
    static constexpr std::uint32_t DIRT_HIT = 3000;

    // Builds the stream's nodes in the current scene for the gadget (begin); fatal without the
    // collision box actor or the collision mesh, or when an effect or the material does not load.
    explicit eParticleWaterStream(eWaterStreamEffect& effect);
    ~eParticleWaterStream() override;

    void resetStream() override;
    void emitParticle(float fraction) override;
    void stepParticles(float frameStep) override;
    void advanceRings(float time, float elapsed, const ePoint3& position, const eQuat& rotation,
                      bool trigger) override;
    void dropParticles() override;
    void setSplashesEnabled(bool on) override;

    eWaterStreamEffectGeometry* geometry() const noexcept { return _geometry.get(); }
    eGroup* particleGroup() const noexcept { return _group.get(); }
    eGroup* splashGroup() const noexcept { return _splash.get(); }
    eTransform* nozzleTransform() const noexcept { return _transform.get(); }
    const eStreamRings& rings() const noexcept { return _rings; }
    eManagedParticleContainer* container(int i) const noexcept { return _containers[i].get(); }
    int liveParticles() const noexcept;

private:
    void createSplashGroup();
    void removeParticle(int i);

    eWaterStreamEffect& _effect;
    eRef<eGroup> _group;
    eRef<eTransform> _transform;
    eRef<eWaterStreamEffectGeometry> _geometry;
    eRef<eGroup> _splash;
    eRef<eManagedParticleContainer> _containers[3];
    eNode* _mesh = nullptr;
    eNode* _boxOwner = nullptr;
    eStreamRings _rings;
};

// The factory behind the water stream gadget: a particle stream when a scene is current, else
// the gadget's counting stream.
std::unique_ptr<eWaterStream> makeParticleWaterStream(eWaterStreamEffect& effect);
// Installs makeParticleWaterStream at start-up.
void installWaterStream();

// eSnow and its flake kinds: weather drawn around the camera. A fixed set of flakes falls through
// a box centred on the observer, wraps as the camera moves, sways in groups and fades at the edges
// of the box and of its fall; every flake's place is a closed function of its seed, the draw time
// and the camera, recomputed as it is drawn. Each flake is four particles of the particle
// geometry. Only the geometry's fields are archived: every object takes its class's defaults and
// rebuilds its flakes after loading or cloning (a clone keeps its class). "-lqae" halves the flakes.
// Main thread only.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "particle/particle_geometry.h"

#include <cstdint>

class eSnow : public eParticleGeometry {
    E_CLASS(eSnow)

    eSnow();
    // The geometry's copy with the class's defaults (subclasses set theirs over them).
    eSnow(const eSnow& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override;
    // The geometry's fields; reading rebuilds the flakes.
    void serialize(Archive& archive) override;
    // Fades towards the target strength, builds the flakes around the observer and draws them.
    void draw(eSceneDraw& context) override;

    // The sway of group g at time t (frames).
    virtual ePoint3 getGroupOffset(float t, int g) const;
    // Seeds, colours and sizes of every flake from the class's settings.
    virtual void initSystem(int unused);
    // The class's own texture as the geometry's material (level data normally bring one).
    virtual void createDefaultMaterial();

    // The flakes for time t seen from position k looking along d (the drawn count follows).
    void buildFlakes(float t, const ePoint3& k, const ePoint3& d);
    // Moves the strength towards the target by a frame step s; false once it is hidden for good.
    bool fade(float s);
    int flakesDrawnAtMost() const noexcept;

    // "showSystem", "hideSystem"; "-lqae" on "parseOption".
    static int meta(eObject* object, eMsg* msg);

    eRef<eGeoArray<ePoint4>> seeds{new eGeoArray<ePoint4>};
    std::int32_t numFlakes = 500;
    std::int32_t groupSize = 100;
    float period = 120.0f;
    float acceleration = 0.0001f;
    float boxSize = 2000.0f;
    float heightShift = 0.0f;
    float wrapScale = 1.0f;
    float maxSpeed = 0.0045f;
    float alpha = 1.0f;
    float targetAlpha = 1.0f;

private:
    float _lastDrawTime = -1.0f;
};

class eForrestFlakes : public eSnow {
    E_CLASS(eForrestFlakes)
    eForrestFlakes();
    eForrestFlakes(const eForrestFlakes& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override;
    ePoint3 getGroupOffset(float t, int g) const override;
    void initSystem(int unused) override;
};

class eLavaFlakes : public eSnow {
    E_CLASS(eLavaFlakes)
    eLavaFlakes();
    eLavaFlakes(const eLavaFlakes& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override;
    void initSystem(int unused) override;
    void createDefaultMaterial() override;
};

class ePlanktonFlakes : public eForrestFlakes {
    E_CLASS(ePlanktonFlakes)
    ePlanktonFlakes();
    ePlanktonFlakes(const ePlanktonFlakes& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override;
    ePoint3 getGroupOffset(float t, int g) const override;
    void initSystem(int unused) override;
    void createDefaultMaterial() override;
};

class eBubbleFlakes : public eForrestFlakes {
    E_CLASS(eBubbleFlakes)
    eBubbleFlakes();
    eBubbleFlakes(const eBubbleFlakes& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override;
    ePoint3 getGroupOffset(float t, int g) const override;
    void initSystem(int unused) override;
    void createDefaultMaterial() override;
};

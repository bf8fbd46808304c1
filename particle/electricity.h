// Electric arcs. eElectricity gives its actor a flickering arc between two corners of a box: a
// mesh of four crossed ribbons whose vertices eElectricityModyfier rewrites before every draw,
// shaking the interior points by a noise table indexed with the scene clock. The gadget alternates
// an active and an inactive phase (in frames) and tells the script of each change; the script
// shows and hides the arc with "enableElectricity" and "disableElectricity", which also start and
// stop the optional hum. Main thread only.
#pragma once

#include "engine/scene/nodes/modifier.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "sound/sound.h"

#include <cstdint>

class eSample;
class eSndEmiterOmni;
class eSound;
class eTriMesh;

class eElectricityModyfier : public eModifier {
    E_CLASS(eElectricityModyfier)

    static constexpr int NOISE_TABLE_SIZE = 256;

    eElectricityModyfier() = default;

    // The lattice hash of the fractal noise: a value in (-1, 1].
    static float latticeNoise(std::int32_t i);
    // Six octaves of the smoothed lattice noise at x; the table holds it at whole numbers.
    static float fractalNoise(float x);
    // The shared table, filled at each set-up.
    static const float* noiseTable();
    // The table entry of trunc(x) modulo the table size.
    static float tableNoise(float x);

    // Gives the mesh a geometry set of strips ribbons of 2 × segments vertices each, with this as
    // its modifier; draws the phase and fills the noise table.
    void setUp(eTriMesh* mesh, int segments, eArray<ePoint4>* points, float radius, float width,
               const ePoint3& minCorner, const ePoint3& maxCorner, int strips);
    // The arc from minCorner towards maxCorner, its inner points shaken.
    void apply(eGeoSet* geoSet) override;

    eArray<ePoint4>* points = nullptr;
    eTriMesh* meshNode = nullptr;
    std::int32_t segments = 0;
    float radius = 0.0f;
    float width = 0.0f;
    float phase = 0.0f;
    ePoint4 minCorner{0.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 maxCorner{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t noiseInteger = 0;
    float noiseFraction = 0.0f;

protected:
    // The scene clock the arc shakes with (frames), plus the phase.
    float clock() const;
    int _strips = 0;
};

class eElectricity : public Gadget {
    E_CLASS(eElectricity)

    static constexpr const char* SAMPLE = "_sound//objects//electricity//electr.wav";

    eElectricity();
    ~eElectricity() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // One frame of the phases, dt frames long.
    void advance(float dt);
    void enableElectricity();
    void disableElectricity();

    static int meta(eObject* object, eMsg* msg);

    eRef<eTriMesh> mesh;
    eRef<eElectricityModyfier> modifier;
    eArray<ePoint4> points;
    std::int32_t numSegments = 8;
    float radius = 32.0f;
    ePoint3 boxMin{0.0f, 0.0f, 0.0f};
    ePoint3 boxMax{0.0f, 0.0f, 0.0f};
    float minX = 0.0f;
    float minY = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    float maxZ = 0.0f;
    eString textureName;
    std::int32_t blendMode = 2;
    float activeTime = 90.0f;
    float notActiveTime = 30.0f;
    bool alwaysActive = false;
    float width = 16.0f;
    float phaseTime = 0.0f;
    std::uint8_t active = 0;
    float preDelay = 0.0f;
    float preDelayLeft = 0.0f;
    bool emitSound = false;
    eSndEmiterOmni* soundEmitter = nullptr;
    // Held so that a voice the emitter drops is never reached through a freed pointer.
    eRef<eSound> sound;
    eSample* sample = nullptr;
};

// eWindEffect makes the triangle meshes of its actor sway: each gets an eWindEffectModifier that,
// before every draw, rebuilds the vertex positions from the rest pose taken at begin, pushed
// against the normal and downwards by sines of the height and of a phase travelling across the
// mesh. The weight of a vertex is the alpha painted into its colour (then set to 1), so vertices
// of alpha 0 stay put. Meshes of fixed-point vertices, or whose colours do not cover every vertex,
// are left alone with a warning. Main thread only.
#pragma once

#include "engine/scene/nodes/modifier.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eTriMesh;

class eWindEffectModifier : public eModifier {
public:
    // Attaches the modifier to the mesh and takes the rest pose, weights and phases.
    void init(eTriMesh* mesh);
    void setParams(float horizontal, float vertical, float side, float minimal, float speed,
                   float verticalShift, float horizontalShift);
    void apply(eGeoSet* geoSet) override;
    bool sharesGeometry() const override { return false; }

    float highest = 0.0f;
    float lowest = 0.0f;
    eArray<ePoint4> rest;
    eArray<float> weights;
    eArray<float> phases;
    float time = 0.0f;
    float horizontalPower = 0.0f;
    float verticalPower = 0.0f;
    float sidePower = 0.0f;
    float minimalDisturbance = 0.0f;
    float deformationSpeed = 0.0f;
    float verticalShift = 0.0f;
    float horizontalShift = 0.0f;
    float height = 0.0f;
};

class eWindEffect : public Gadget {
    E_CLASS(eWindEffect)

    eWindEffect();
    ~eWindEffect() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    eArray<eRef<eWindEffectModifier>> modifiers;
    float horizontalDeformationPower = 200.0f;
    float verticalDeformationPower = 15.0f;
    float sideDeformationPower = 15.0f;
    float minimalDisturbance = 0.7f;
    float deformationSpeed = 1.0f;
    float verticalShift = 3.0f;
    float horizontalShift = 3.0f;
};

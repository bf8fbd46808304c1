// eWaterEffect: turns its owner's meshes into animated water. At begin every mesh of the actor
// draws with the renderer's water effect through an eWaterEffectModyfier, which hands the water
// shader its time and its deformation and blending parameters on every draw; the deformation is
// the shader's. Nothing is set up on the console simulations other than the Xbox. Property
// changes reach the modifiers at restart. Main thread only.
#pragma once

#include "engine/scene/nodes/modifier.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eWaterEffectModyfier : public eModifier {
public:
    // The shader's six values: the scene's time x 2, then power, speed, blending speed, maximum,
    // minimum.
    void waterParameters(float (&values)[6]) const;
    // The values on the renderer's water effect, when it exists.
    void apply(eGeoSet* geoSet) override;
    // The shader deforms; the vertices stay shared.
    bool sharesGeometry() const override { return true; }

    float elapsed = 0.0f;
    bool alphaMultiplication = true;
    float blendMin = 0.2f;
    float blendMax = 0.8f;
    float deformationPower = 64.0f;
    float deformationSpeed = 1.0f;
    float blendingSpeed = 1.0f;
    bool deformUsingTexCoords = false;
};

class eWaterEffect : public Gadget {
    E_CLASS(eWaterEffect)

    eWaterEffect() = default;

    // A mesh in a packed vertex format is skipped with a warning; an actor without meshes is
    // reported and tolerated.
    Actor* begin(Actor* owner, State* state) override;
    // The modifiers are let go; the meshes keep theirs.
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    // The properties into every modifier, their clocks back to 0.
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    std::vector<eRef<eWaterEffectModyfier>> modifiers;
    std::uint8_t useAlphaMulitplication = 1;
    float blendMin = 0.2f;
    float blendMax = 0.8f;
    float deformationPower = 64.0f;
    float deformationSpeed = 1.0f;
    float blendingSpeed = 1.0f;
    std::uint8_t deformUsingTextCoords = 0;

private:
    void copyInto(eWaterEffectModyfier& modifier) const;
};

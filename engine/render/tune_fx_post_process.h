// eTuneFXPostProcess: the gadget by which a level tunes the full-screen image: it hands the
// post-process effect its blur size, blur strength and motion-blur amount, sets three debug
// switches of the default static-mesh effect every frame, takes the fog-colour override and blend
// fog into the draw context when edited, and can keep the light "Direct02spec" of the current
// scene looking along the camera's heading. Its begin is fatal when the static-mesh effect lacks
// the debug parameters. Main thread only; needs the renderer's effects.
#pragma once

#include "lang/math/point.h"
#include "lang/registration.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <span>

class eDirectionalLight;

class eTuneFXPostProcess : public Gadget {
    E_CLASS(eTuneFXPostProcess)

    eTuneFXPostProcess() = default;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override { apply(); }
    bool queryFalse() override;
    // Prints the fog settings, gives them to the draw context and the blur amount to the effects.
    bool postEdit() override;

    // The effects take the gadget's settings.
    void apply();

    static int meta(eObject* object, eMsg* msg);

    std::uint8_t _isFogColorOverridden = 0;
    ePoint3 _fogColorOverride{0.0f, 0.0f, 0.0f};
    std::uint8_t _isBlendFog = 0;
    float blurSize = 1.5f;
    float blurStrength = 1.0f;
    float _motionBlurStrength = 0.0f;
    // The light follows the camera's heading.
    std::uint8_t _useFrontSpecular = 0;
    // The light's elevation, in degrees.
    float _specularAngleDegrees = 0.0f;
    ePoint3 savedTargetPosition{0.0f, 0.0f, 0.0f};
    const void* scatterHandle = nullptr;
    const void* isIHandle = nullptr;
    const void* isPHandle = nullptr;
    eDirectionalLight* light = nullptr;
    float _blurrAmount = 0.0f;
};

std::span<const eClassBinding> tuneFXClassBindings();

// eMaterialState: the lighting part of a material: ambient, diffuse, emissive and specular
// colours, a shininess and the flag that says whether the scene's lights light the surface.
// Shared between materials. The draw context takes the specular colour (the fourth) and the
// shininess, and switches the lights by the flag.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>

class eMaterialState : public eRefCounter {
    E_CLASS(eMaterialState)

    static std::int32_t liveCount;

    eMaterialState();
    ~eMaterialState() override;

    ePoint4 ambient{0.5f, 0.5f, 0.5f, 1.0f};
    ePoint4 diffuse{0.5f, 0.5f, 0.5f, 1.0f};
    ePoint4 emissive{0.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 1.0f;
    // Lit by the scene's lights.
    std::uint8_t a3d = 1;
};

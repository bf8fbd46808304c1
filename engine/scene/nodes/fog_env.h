// eFogEnv: the fog of an environment: its colour (the fourth component unused), the distances
// where it starts and is complete, and a maximum amount kept within [0, 1]. The draw context
// applies colour, start and end while the environment's subtree draws.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

class eFogEnv : public eRefCounter {
    E_CLASS(eFogEnv)

    eFogEnv() = default;
    eFogEnv(const ePoint4& color_, float start_, float end_) : color(color_), start(start_), end(end_) {}

    // Colour, start and end, then the amount from archive version 119 (clamped; 1 before).
    void serialize(Archive& archive) override;

    ePoint4 color = ePoint4(1.0f, 0.0f, 1.0f, 1.0f);
    float start = -1.0f;
    float end = -1.0f;
    float max = 1.0f;
};

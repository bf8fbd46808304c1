// eFogEnv: the fog of an environment: its colour and the distances where it starts and is
// complete. The draw context applies it while the environment's subtree draws.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

class eFogEnv : public eRefCounter {
    E_CLASS(eFogEnv)

    eFogEnv() = default;
    eFogEnv(const ePoint4& color_, float start_, float end_) : color(color_), start(start_), end(end_) {}

    ePoint4 color;
    float start = 0.0f;
    float end = 0.0f;
};

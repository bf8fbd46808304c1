#include "engine/anim/blend_srp.h"

eSRP blendSRP(const eSRP& a, const eSRP& b, float t) {
    return eSRP((1.0f - t) * a.scale + t * b.scale, quatSlerp(a.rotation, b.rotation, t),
                a.position * (1.0f - t) + b.position * t);
}

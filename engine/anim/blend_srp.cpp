/*
 * Hands both transforms and t, unclamped, to eSRP::interpolate.
 */
#include "engine/anim/blend_srp.h"

eSRP blendSRP(const eSRP& a, const eSRP& b, float t) {
    return eSRP::interpolate(a, b, t);
}

// blendSRP: the one blend of two transforms, used wherever tracks or states fade into each
// other: the rotations by the shorter-arc slerp, position and scale linearly.
#pragma once

#include "lang/math/srp.h"

// t = 0 gives a, t = 1 gives b.
eSRP blendSRP(const eSRP& a, const eSRP& b, float t);

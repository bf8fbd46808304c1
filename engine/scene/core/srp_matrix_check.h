// The round-trip check of eSRP::fromMatrix4: a transform built from scale, rotation and position,
// turned into a matrix and back, must come back within 0.001 in scale and 1e-6 in every rotation and
// position component. Nothing calls it at run time; it stands as a self-test of the conversion.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"

// Prints the input and output transforms when they differ.
bool testSRPMatrix4Single(float scale, const eQuat& rotation, const ePoint3& position);
// Runs every case, then reports a fatal "FAILED..." when any failed.
void testSRPMatrix4();

// Matrix helpers of the drawing code, for row-vector matrices (v' = v x M). product(a, b) is
// the transform a followed by b, written out so that no reader has to recall which way the
// matrix type's operator* runs.
#pragma once

#include "lang/math/matrix4.h"

// a then b.
eMatrix4 product(const eMatrix4& a, const eMatrix4& b);
// The inverse; false (and out the identity) for a singular matrix. An affine matrix (last column
// 0, 0, 0, 1) takes a shorter way to the very results of generalMatrixInverse.
bool matrixInverse(eMatrix4& out, const eMatrix4& m);
bool generalMatrixInverse(eMatrix4& out, const eMatrix4& m);
// Rotation about an axis (need not be unit) by an angle in radians.
eMatrix4 rotationAxis(float x, float y, float z, float radians);
eMatrix4 translation(float x, float y, float z);
eMatrix4 scaling(float x, float y, float z);
// Right-handed projections with depth 0..1.
eMatrix4 orthoOffCenterRH(float left, float right, float bottom, float top, float zNear, float zFar);
eMatrix4 perspectiveFovRH(float fovY, float aspect, float zNear, float zFar);

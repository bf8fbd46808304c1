/*
 * Keeps the current transform in the entry at _topEntry, a pointer into the object's own array,
 * and changes it in place. Rotations, translations, projections, mirrors and the camera are built
 * as matrices and go through mult(), while the two scaling methods edit the rows of the top
 * directly. A push() before such changes and a pop() after them give the caller's transform back.
 */
#include "engine/render/immediate/matrix_stack.h"

#include "engine/render/effects/matrix_ops.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>

eMatrixStack::eMatrixStack() : _topEntry(_entries) {
    identity();
}

// The top pointer is rebuilt from the depth, because a plain member copy would leave it pointing
// into the other stack's entries.
eMatrixStack::eMatrixStack(const eMatrixStack& other) : _topEntry(_entries + other.depth()) {
    std::copy(other._entries, other._entries + E_MAX_MATRIX_STACK_DEPTH, _entries);
}

eMatrixStack& eMatrixStack::operator=(const eMatrixStack& other) {
    if (this != &other) {
        std::copy(other._entries, other._entries + E_MAX_MATRIX_STACK_DEPTH, _entries);
        _topEntry = _entries + other.depth();
    }
    return *this;
}

void eMatrixStack::end() {
    if (_topEntry != _entries)
        eErrorf("eMatrixStack::end(): stack is not empty.");
}

void eMatrixStack::push() {
    _topEntry[1] = _topEntry[0];
    ++_topEntry;
}

void eMatrixStack::pop() {
    --_topEntry;
}

void eMatrixStack::identity() {
    _topEntry->matrix = eMatrix4::identity();
    _topEntry->scale = 1.0f;
}

void eMatrixStack::load(const eMatrix4& m, float s) {
    _topEntry->matrix = m;
    _topEntry->scale = s;
}

void eMatrixStack::mult(const eMatrix4& m, float s) {
    _topEntry->matrix = product(m, _topEntry->matrix);
    _topEntry->scale = _topEntry->scale * s;
}

void eMatrixStack::multSRP(const eSRP& srp) {
    mult(srp.getMatrix4(), srp.scale);
}

void eMatrixStack::multQuat(const eQuat& q) {
    mult(eMatrix4::fromQuat(q), 1.0f);
}

void eMatrixStack::translate(const ePoint3& v) {
    mult(translation(v.x, v.y, v.z), 1.0f);
}

void eMatrixStack::scaleUniform(float s) {
    // Elements 0 to 11 are the first three rows; the translation in 12 to 14 stays, so a point is
    // scaled before it is moved.
    for (int i = 0; i < 12; ++i)
        _topEntry->matrix.m[i] *= s;
    _topEntry->scale *= s;
}

// Scales the same rows axis by axis but leaves the entry's scale factor alone: even scale(2, 2, 2)
// keeps it at 1.
void eMatrixStack::scale(float sx, float sy, float sz) {
    for (int c = 0; c < 4; ++c) {
        _topEntry->matrix.m[c] *= sx;
        _topEntry->matrix.m[4 + c] *= sy;
        _topEntry->matrix.m[8 + c] *= sz;
    }
}

void eMatrixStack::ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    eMatrix4 m;
    for (float& e : m.m)
        e = 0.0f;
    m.m[0] = 2.0f / (right - left);
    m.m[5] = 2.0f / (top - bottom);
    m.m[10] = -1.0f / (zFar - zNear);
    m.m[12] = -(right + left) / (right - left);
    m.m[13] = -(top + bottom) / (top - bottom);
    // For zNear -1000 and zFar 1000 this is 0.5 - 0 / 4000 = 0.5, so z = 0 lands at mid depth; z =
    // -zNear gives 0 and z = -zFar gives 1.
    m.m[14] = 0.5f - (zFar + zNear) / (2.0f * (zFar - zNear));
    m.m[15] = 1.0f;
    mult(m, 1.0f);
}

void eMatrixStack::reflect(float a, float b, float c, float d) {
    const float n[3] = {a, b, c};
    eMatrix4 r = eMatrix4::identity();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[4 * row + col] -= 2.0f * n[row] * n[col];
    r.m[12] = -2.0f * a * d;
    r.m[13] = -2.0f * b * d;
    r.m[14] = -2.0f * c * d;
    mult(r, 1.0f);
}

void eMatrixStack::lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) {
    mult(eMatrix4::lookAtRotation(eye, centre, up), 1.0f);
    // Multiplied later, the move applies first: the eye goes to the origin, and the rotation then
    // turns the world about it.
    translate(-eye);
}

void addTranslation(eMatrix4& matrix, const ePoint3& v) {
    matrix.m[12] += v.x;
    matrix.m[13] += v.y;
    matrix.m[14] += v.z;
}

void setIdentity(eMatrix4& matrix) {
    matrix = eMatrix4::identity();
}

void copyMatrix(eMatrix4& dst, const eMatrix4& src) {
    dst = src;
}

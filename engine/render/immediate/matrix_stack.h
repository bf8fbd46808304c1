// eMatrixStack: the fixed-depth stack of model transforms that drawing pushes and pops. Each
// entry pairs a row-vector matrix with the accumulated uniform scale of its transforms, so that
// a bounding-sphere radius can be scaled without taking the matrix apart. Multiplying the top
// by M makes top = M x top: M applies to a point before the transforms already on the stack.
// 64 entries and no bound checks on push and pop: callers keep them balanced; end() is the
// check. A plain value type; main thread only.
#pragma once

#include "lang/math/matrix4.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"

constexpr int E_MAX_MATRIX_STACK_DEPTH = 64;

struct MatrixStackEntry {
    eMatrix4 matrix;
    float scale;
};

class eMatrixStack {
public:
    eMatrixStack();
    // A copy's top is at the same depth in its own entries.
    eMatrixStack(const eMatrixStack& other);
    eMatrixStack& operator=(const eMatrixStack& other);

    void begin() {}
    // Fatal when an entry above the bottom is still pushed.
    void end();
    void push();
    void pop();
    MatrixStackEntry& top() noexcept { return *_topEntry; }
    const MatrixStackEntry& top() const noexcept { return *_topEntry; }
    const MatrixStackEntry& bottom() const noexcept { return _entries[0]; }
    int depth() const noexcept { return int(_topEntry - _entries); }

    void identity();
    void load(const eMatrix4& m, float s);
    void copyFrom(const MatrixStackEntry& entry) { *_topEntry = entry; }
    void copyTo(MatrixStackEntry& entry) const { entry = *_topEntry; }
    void loadBottom() { *_topEntry = _entries[0]; }
    // Replaces the view entry under the others.
    void setBottom(const MatrixStackEntry& entry) { _entries[0] = entry; }
    void getMatrix(eMatrix4& out) const { out = _topEntry->matrix; }
    const eMatrix4& getTopMatrix() const noexcept { return _topEntry->matrix; }
    float getScale() const noexcept { return _topEntry->scale; }

    void mult(const eMatrix4& m, float s);
    void multSRP(const eSRP& srp);
    void multQuat(const eQuat& q);
    void translate(const ePoint3& v);
    void scaleUniform(float s);
    void scale(float sx, float sy, float sz);
    void scaleVector(const ePoint3& v) { scale(v.x, v.y, v.z); }
    // Depth mapped to 0..1.
    void ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    void ortho2D(float left, float right, float bottom, float top) {
        ortho(left, right, bottom, top, -1000.0f, 1000.0f);
    }
    // Mirror in the plane a x + b y + c z + d = 0 with a unit normal.
    void reflect(float a, float b, float c, float d);
    void lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up);

private:
    MatrixStackEntry _entries[E_MAX_MATRIX_STACK_DEPTH];
    MatrixStackEntry* _topEntry;
};

void addTranslation(eMatrix4& matrix, const ePoint3& v);
void setIdentity(eMatrix4& matrix);
void copyMatrix(eMatrix4& dst, const eMatrix4& src);

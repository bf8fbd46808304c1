/*
 * Evaluates three float curves at one frame and joins the results into a point, or into a
 * quaternion through eulerToQuat. The shared template handles archiving, dumping, comparing and
 * hashing the children, and the two classes pass it their own name and class id. A null child
 * reads as 0, matches only another null and counts as not animated.
 */
#include "engine/anim/xyz_ctrl.h"

#include "lang/archive.h"
#include "lang/registration.h"

#include <bit>
#include <cmath>
#include <utility>

E_TABLE_CLASS_RECORD(eXYZPoint3Ctrl, eCtrl<ePoint3>, eCreate<eXYZPoint3Ctrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eXYZEulerRotation, eCtrl<eQuat>, eCreate<eXYZEulerRotation>, noMsgHandler);

namespace {

// When only b is null the answer comes from a's own equal, so a controller's equal has to accept
// null.
bool childrenMatch(eCtrlBase* a, eCtrlBase* b) {
    return a ? a->equal(b) : !b;
}

// A damaged archive may leave an axis out: it reads as 0 rather than faulting.
float axisAt(eCtrl<float>* axis, float frame) {
    return axis ? axis->evaluate(frame) : 0.0f;
}

} // namespace

eQuat eulerToQuat(float a1, float a2, float a3, std::int32_t order) {
    const int i = order & 3;
    const int j = (order >> 2) & 3;
    const int k = (order >> 4) & 3;
    const bool odd = order & EULER_ODD_PARITY;
    // The angles trade places but the axis indices stay, so with 0x24 and this bit the first angle
    // turns about z.
    if (order & EULER_ROTATING_FRAME)
        std::swap(a1, a3);
    if (odd)
        a2 = -a2;
    const float ci = std::cos(a1 / 2), cj = std::cos(a2 / 2), ch = std::cos(a3 / 2);
    const float si = std::sin(a1 / 2), sj = std::sin(a2 / 2), sh = std::sin(a3 / 2);
    const float cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    // Zeroed because two axis fields can name the same index, such as 3 wrapping to 0, and then
    // one component gets no value below.
    float q[3] = {0.0f, 0.0f, 0.0f};
    float w;
    // Axis bits outside 0..2 would index past the vector: they wrap, as bad data gets no fault.
    float& qi = q[i % 3];
    float& qj = q[j % 3];
    float& qk = q[k % 3];
    if (order & EULER_REPEATED_AXIS) {
        // The third turn is about axis i again, yet k must still name the remaining axis. With a2
        // = 0 this is sin((a1 + a3) / 2), so the two turns add up.
        qi = cj * (cs + sc);
        qj = sj * (cc + ss);
        qk = sj * (cs - sc);
        w = cj * (cc - ss);
    } else {
        // With a2 and a3 zero only sc and cc remain, giving qi = sin(a1 / 2) and w = cos(a1 / 2).
        qi = cj * sc - sj * cs;
        qj = cj * ss + sj * cc;
        qk = cj * cs - sj * sc;
        w = cj * cc + sj * ss;
    }
    if (odd)
        qj = -qj;
    return eQuat(q[0], q[1], q[2], w);
}

template <class T>
void eXYZCtrl<T>::serializeAxes(Archive& archive) {
    eCtrl<T>::serialize(archive);
    archive.serializeRef(_x);
    archive.serializeRef(_y);
    archive.serializeRef(_z);
}

template <class T>
void eXYZCtrl<T>::dumpAxes(std::ostream& os, int indent, const char* name) {
    // eString takes the character first and the count second, the reverse of std::string.
    const eString pad(' ', indent);
    os << pad << "[" << name << "]\n";
    const std::pair<eCtrl<float>*, const char*> axes[] = {{_x, "X"}, {_y, "Y"}, {_z, "Z"}};
    for (auto [axis, letter] : axes)
        if (axis)
            axis->dump(os, indent + 2);
        else
            os << pad << "no " << letter << " ctrl\n";
}

template <class T>
bool eXYZCtrl<T>::anyAnimated() {
    return (_x && _x->isAnimated()) || (_y && _y->isAnimated()) || (_z && _z->isAnimated());
}

template <class T>
bool eXYZCtrl<T>::sameAxes(const eXYZCtrl& other) {
    return childrenMatch(_x, other._x) && childrenMatch(_y, other._y) && childrenMatch(_z, other._z);
}

template <class T>
std::uint32_t eXYZCtrl<T>::hashAxes(std::uint32_t classId) {
    std::uint32_t h = _x ? _x->hash() ^ (classId << 16) : classId;
    // With y and z both present the two rotations by 16 bring the seed back into place: the result
    // is seed ^ rotl(hy, 16) ^ hz.
    if (_y)
        h = std::rotl(h, 16) ^ _y->hash();
    if (_z)
        h = std::rotl(h, 16) ^ _z->hash();
    return h;
}

// The template bodies are in this source file and the header declares these two instances extern,
// so another value type needs its own line here.
template class eXYZCtrl<ePoint3>;
template class eXYZCtrl<eQuat>;

void eXYZPoint3Ctrl::serialize(Archive& archive) {
    serializeAxes(archive);
}

void eXYZPoint3Ctrl::dump(std::ostream& os, int indent) {
    dumpAxes(os, indent, typeInfo.name());
}

bool eXYZPoint3Ctrl::equal(eCtrlBase* other) {
    return equalOfClass(this, other, [this](const eXYZPoint3Ctrl& xyz) { return sameAxes(xyz); });
}

ePoint3 eXYZPoint3Ctrl::evaluate(float frame) {
    return ePoint3(axisAt(_x, frame), axisAt(_y, frame), axisAt(_z, frame));
}

void eXYZEulerRotation::serialize(Archive& archive) {
    serializeAxes(archive);
    archive.serialize(_order);
}

void eXYZEulerRotation::dump(std::ostream& os, int indent) {
    dumpAxes(os, indent, typeInfo.name());
}

bool eXYZEulerRotation::equal(eCtrlBase* other) {
    return equalOfClass(this, other, [this](const eXYZEulerRotation& xyz) { return sameAxes(xyz); });
}

eQuat eXYZEulerRotation::evaluate(float frame) {
    eQuat q = eulerToQuat(axisAt(_x, frame), axisAt(_y, frame), axisAt(_z, frame), _order);
    // Flipping w alone gives the inverse turn: it is the conjugate with all four signs changed,
    // and q and -q turn alike.
    q.w = -q.w;
    return q;
}

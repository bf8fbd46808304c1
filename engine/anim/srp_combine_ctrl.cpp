/*
 * Assembles an SRP by asking up to three child controllers for its parts and leaving the
 * identity's value where a child is missing. Both evaluate overloads run through one template, and
 * the archive, dump, comparison and hash code each treat a null child as a valid state.
 */
#include "engine/anim/srp_combine_ctrl.h"

#include "lang/archive.h"
#include "lang/registration.h"

#include <bit>

E_TABLE_CLASS_RECORD(eSRPCombineCtrl, eCtrl<eSRP>, eCreate<eSRPCombineCtrl>, noMsgHandler);

namespace {

// Null matches only null; otherwise the first's equal decides.
bool childrenMatch(eCtrlBase* a, eCtrlBase* b) {
    return a ? a->equal(b) : !b;
}

// Callers name Arg explicitly: deduction would make it a plain eAnimate and copy the whole state
// for each call.
template <class Arg>
eSRP combine(eCtrl<float>* scale, eCtrl<eQuat>* rotation, eCtrl<ePoint3>* position, Arg at) {
    eSRP srp = eSRP::identity();
    if (position)
        srp.position = position->evaluate(at);
    if (rotation)
        srp.rotation = rotation->evaluate(at);
    if (scale)
        srp.scale = scale->evaluate(at);
    return srp;
}

} // namespace

// The order of the three references is the archive layout, for reading as for writing; changing it
// would break stored archives.
void eSRPCombineCtrl::serialize(Archive& archive) {
    eCtrl<eSRP>::serialize(archive);
    archive.serializeRef(_scale);
    archive.serializeRef(_rotation);
    archive.serializeRef(_position);
}

// Children print two columns deeper, while the note for a missing one stays at this controller's
// own indent.
void eSRPCombineCtrl::dump(std::ostream& os, int indent) {
    const eString pad(' ', indent);
    os << pad << "[" << typeInfo.name() << "] " << static_cast<const void*>(this) << "\n";
    if (_position)
        _position->dump(os, indent + 2);
    else
        os << pad << "no pos ctrl\n";
    if (_rotation)
        _rotation->dump(os, indent + 2);
    else
        os << pad << "no rot ctrl\n";
    if (_scale)
        _scale->dump(os, indent + 2);
    else
        os << pad << "no scl ctrl\n";
}

bool eSRPCombineCtrl::isAnimated() {
    return (_scale && _scale->isAnimated()) || (_rotation && _rotation->isAnimated()) ||
           (_position && _position->isAnimated());
}

bool eSRPCombineCtrl::equal(eCtrlBase* other) {
    return equalOfClass(this, other, [this](const eSRPCombineCtrl& combine) {
        return childrenMatch(_scale, combine._scale) && childrenMatch(_rotation, combine._rotation) &&
               childrenMatch(_position, combine._position);
    });
}

// The turn before each XOR makes the result depend on the children's order. A missing rotation or
// position skips its turn too, and with no children the hash is 0x9020.
std::uint32_t eSRPCombineCtrl::hash() {
    std::uint32_t h = _scale ? _scale->hash() ^ 0x90200000u : 0x9020u;
    if (_rotation)
        h = std::rotl(h, 16) ^ _rotation->hash();
    if (_position)
        h = std::rotl(h, 16) ^ _position->hash();
    return h;
}

eSRP eSRPCombineCtrl::evaluate(const eAnimate& animation) {
    return combine<const eAnimate&>(_scale, _rotation, _position, animation);
}

eSRP eSRPCombineCtrl::evaluate(float frame) {
    return combine<float>(_scale, _rotation, _position, frame);
}

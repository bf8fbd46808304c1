/*
 * Two wrappers that modify the SRP coming from an inner controller: one works a gradually followed
 * rotation into it, the other scales or shifts its position. Their evaluate for an animation asks
 * the inner controller first and then applies the change, while the frame overload and delta leave
 * the change out. Since wrappers can wrap wrappers, setInner and loading both check the chain
 * first: one that led back to itself would make evaluate recurse without end.
 */
#include "engine/scene/core/extra_ctrls.h"

#include "engine/scene/core/transform.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eExtraRotMultiCtrl, eCtrl<eSRP>, eCreate<eExtraRotMultiCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eExtraPosMultiCtrl, eCtrl<eSRP>, eCreate<eExtraPosMultiCtrl>, noMsgHandler);

namespace {

// Whether following the inner links of wrappers from start reaches self. Bounded, so that a cycle
// that does not pass self cannot hold the walk.
bool leadsBackTo(const eCtrl<eSRP>* self, eCtrl<eSRP>* start) {
    eCtrl<eSRP>* at = start;
    for (int steps = 0; at && steps < 4096; ++steps) {
        if (at == self)
            return true;
        // Only these two classes are followed, and any other controller ends the chain. A further
        // wrapper class with an inner link would need its own branch here.
        if (at->isKindOf(&eExtraRotMultiCtrl::typeInfo))
            at = static_cast<eExtraRotMultiCtrl*>(at)->inner();
        else if (at->isKindOf(&eExtraPosMultiCtrl::typeInfo))
            at = static_cast<eExtraPosMultiCtrl*>(at)->inner();
        else
            return false;
    }
    return false;
}

void readInner(Archive& archive, eCtrl<eSRP>* self, eRef<eCtrl<eSRP>>& inner) {
    archive.serializeRef(inner);
    // Only reading can bring in a new link, so writing skips the check.
    if (archive.isReading() && leadsBackTo(self, inner)) {
        // The cycle is cut; the report's unwinding then frees the wrapper, which nothing else holds.
        const char* className = self->getTypeInfo()->name();
        // Taken before inner is cleared: in a cycle inner may lead to the only reference to self,
        // and clearing it first could destroy the object being worked on.
        eRef<eCtrl<eSRP>> last(self);
        inner = nullptr;
        eErrorf("archive %s: %s wraps itself.", archive.name(), className);
    }
}

// quatNlerp and the quaternion product written out where the compiler can inline them, with the
// same arithmetic in the same order (so the same bits): every wrapped node takes this step each
// frame, and the two calls cost about as much as the arithmetic.
inline eQuat nlerpStep(const eQuat& a, const eQuat& b, float t) {
    const float wa = 1.0f - t;
    // q and -q are the same rotation, so a negative dot product flips b to take the shorter way.
    // For a = (0, 0, 0, 1), b = (0, 0, 0, -1) and t = 0.5 the sum has w = 1; without the flip it
    // would be zero.
    float wb = t;
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        wb = -wb;
    eQuat r(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    const float sq = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    // A zero quaternion cannot be normalised and is returned as it is.
    if (sq != 0.0f) {
        const float inv = 1.0f / std::sqrt(sq);
        r.x *= inv;
        r.y *= inv;
        r.z *= inv;
        r.w *= inv;
    }
    return r;
}

inline eQuat product(const eQuat& a, const eQuat& b) {
    return eQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                 a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Without a node the world counts as the identity, so callers need no null test.
eSRP worldOf(eTransform* node) {
    return node ? node->getWorldSRP() : eSRP::identity();
}

} // namespace

eExtraRotMultiCtrl::eExtraRotMultiCtrl(eCtrl<eSRP>* inner) : _inner(inner) {}

// A copy starts from the same rotation but belongs to no node yet.
eExtraRotMultiCtrl::eExtraRotMultiCtrl(const eExtraRotMultiCtrl& source, eCloner& cloner)
    : eCtrl<eSRP>(source, cloner), _inner(source._inner), _base(source._base), _target(source._target),
      _current(source._current), _postRotated(source._postRotated), _factor(source._factor),
      _applyInWorld(source._applyInWorld), _worldNode(nullptr), _fixedStepMode(source._fixedStepMode),
      _cancelWorld(source._cancelWorld) {}

// Beyond the base's data only the inner link is stored; the rotation, factor and modes are not.
void eExtraRotMultiCtrl::serialize(Archive& archive) {
    eCtrl<eSRP>::serialize(archive);
    readInner(archive, this, _inner);
}

void eExtraRotMultiCtrl::setInner(eCtrl<eSRP>* inner) {
    // Tested before the assignment, so a refused link leaves the old one in place.
    if (leadsBackTo(this, inner))
        eErrorf("%s cannot wrap itself.", typeInfo.name());
    _inner = inner;
}

// Every call moves _current on towards _target, so the result depends on how often it is called.
// Outside fixed-step mode a factor of 0 stands still and 1 arrives at once.
eSRP eExtraRotMultiCtrl::evaluate(const eAnimate& animation) {
    eSRP s = _inner ? _inner->evaluate(animation) : _base;
    if (!_fixedStepMode) {
        _current = nlerpStep(_current, _target, _factor);
    } else {
        // Steps of a tenth of a frame keep the follow speed independent of the frame rate.
        _fixedStepTime = std::fmin(_fixedStepTime + std::fabs(animation.frameStep()), 4.0f);
        // The remainder is carried to the next call: 0.25 gives two steps and leaves about 0.05.
        // The cap of 4 above limits a long stall to about 40 steps.
        while (_fixedStepTime - 0.1f > 0.0f) {
            _current = nlerpStep(_current, _target, _factor * 0.17f);
            _fixedStepTime -= 0.1f;
        }
    }
    if (_applyInWorld && !_cancelWorld) {
        // The inner rotation is discarded here; cancelling the node's world rotation makes
        // _current count in world space. Scale and position stay the inner controller's.
        s.rotation = _current * worldOf(_worldNode).rotation.inverse();
    } else if (_applyInWorld) {
        const eSRP world = worldOf(_worldNode);
        s = world * world.inverse() * eSRP(1.0f, _current, ePoint3(0.0f, 0.0f, 0.0f)) * s;
    } else {
        // Quaternion products do not commute, so the flag decides on which side of the inner
        // rotation _current stands.
        s.rotation = _postRotated ? product(s.rotation, _current) : product(_current, s.rotation);
    }
    return s;
}

// Leaves _current and the step clock untouched, so asking for a frame does not disturb the
// following.
eSRP eExtraRotMultiCtrl::evaluate(float frame) {
    return _inner ? _inner->evaluate(frame) : _base;
}

eSRP eExtraRotMultiCtrl::delta(const eAnimate& animation) {
    return _inner ? _inner->delta(animation) : eSRP::identity();
}

eExtraPosMultiCtrl::eExtraPosMultiCtrl(eCtrl<eSRP>* inner) : _inner(inner) {}

// The copy shares the inner controller and starts without a parentNode, which ensureExtraPosCtrl
// fills in once the copy is on a node.
eExtraPosMultiCtrl::eExtraPosMultiCtrl(const eExtraPosMultiCtrl& source, eCloner& cloner)
    : eCtrl<eSRP>(source, cloner), scaleMode(source.scaleMode), positionScale(source.positionScale),
      worldOffset(source.worldOffset), parentNode(nullptr), scaleFactor(source.scaleFactor),
      _inner(source._inner) {}

void eExtraPosMultiCtrl::serialize(Archive& archive) {
    eCtrl<eSRP>::serialize(archive);
    readInner(archive, this, _inner);
}

void eExtraPosMultiCtrl::setInner(eCtrl<eSRP>* inner) {
    if (leadsBackTo(this, inner))
        eErrorf("%s cannot wrap itself.", typeInfo.name());
    _inner = inner;
}

eSRP eExtraPosMultiCtrl::evaluate(const eAnimate& animation) {
    eSRP s = _inner ? _inner->evaluate(animation) : eSRP::identity();
    // Scaling and offset exclude each other: worldOffset is ignored in scale mode, positionScale
    // outside it.
    if (scaleMode) {
        s.position = ePoint3(s.position.x * positionScale.x, s.position.y * positionScale.y,
                             s.position.z * positionScale.z);
    } else {
        const eSRP parent = worldOf(parentNode);
        // Takes the offset into the parent's space. With a parent turned 180 degrees about z and
        // scaled by 2, (10, 0, 0) becomes (-5, 0, 0), which the parent carries back to (10, 0, 0).
        // A zero scale skips the division.
        const ePoint3 turned = parent.rotation.inverse().rotate(worldOffset);
        s.position = s.position + (parent.scale != 0.0f ? turned * (1.0f / parent.scale) : turned);
    }
    // Applies in both modes and changes the scale alone, not the position computed above.
    s.scale *= scaleFactor;
    return s;
}

eSRP eExtraPosMultiCtrl::evaluate(float frame) {
    return _inner ? _inner->evaluate(frame) : eSRP::identity();
}

eSRP eExtraPosMultiCtrl::delta(const eAnimate& animation) {
    return _inner ? _inner->delta(animation) : eSRP::identity();
}

// Safe to repeat: a position wrapper already on the node is reused with its settings. Only the
// outermost controller is looked at, so one buried under another wrapper is not found.
eExtraPosMultiCtrl* ensureExtraPosCtrl(eTransform* node) {
    if (!node)
        return nullptr;
    eCtrl<eSRP>* current = node->getSRPCtrl();
    eExtraPosMultiCtrl* wrapper;
    if (current && current->isKindOf(&eExtraPosMultiCtrl::typeInfo)) {
        wrapper = static_cast<eExtraPosMultiCtrl*>(current);
    } else {
        // A node without a controller gets a wrapper with no inner one, whose evaluate starts from
        // the identity.
        wrapper = new eExtraPosMultiCtrl(current);
        node->setSRPCtrl(wrapper);
    }
    // Refreshed on every call, so call again after the node changes its parent.
    wrapper->parentNode = node->getParentTransform();
    return wrapper;
}

#include "engine/anim/extra_rot_ctrl.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

E_TABLE_CLASS_RECORD(eExtraRotCtrl, eCtrl<eQuat>, eCreate<eExtraRotCtrl>, noMsgHandler);

namespace {

// Whether following inner links of extra rotation controllers from start reaches self. The walk
// is bounded so that a cycle not through self cannot hold it.
bool leadsBackTo(const eExtraRotCtrl* self, eCtrl<eQuat>* start) {
    eCtrl<eQuat>* at = start;
    for (int steps = 0; at && steps < 4096; ++steps) {
        if (at == self)
            return true;
        if (!at->isKindOf(&eExtraRotCtrl::typeInfo))
            return false;
        at = static_cast<eExtraRotCtrl*>(at)->inner();
    }
    return false;
}

} // namespace

void eExtraRotCtrl::serialize(Archive& archive) {
    eCtrl<eQuat>::serialize(archive);
    archive.serializeQuat(_extraRotation);
    archive.serializeRef(_inner);
    if (archive.isReading() && leadsBackTo(this, _inner)) {
        // The cycle is cut; the report's unwinding then frees the controller, which nothing else holds.
        eRef<eExtraRotCtrl> last(this);
        _inner = nullptr;
        eErrorf("archive %s: eExtraRotCtrl wraps itself.", archive.name());
    }
}

void eExtraRotCtrl::setInner(eCtrl<eQuat>* inner) {
    if (leadsBackTo(this, inner))
        eErrorf("eExtraRotCtrl cannot wrap itself.");
    _inner = inner;
}

eQuat eExtraRotCtrl::evaluate(float frame) {
    return _inner ? _inner->evaluate(frame) * _extraRotation : _extraRotation;
}

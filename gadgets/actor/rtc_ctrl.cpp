#include "gadgets/actor/rtc_ctrl.h"

#include "gadgets/actor/rtc_playback.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eRtcSRPCtrl, eCtrl<eSRP>, eCreate<eRtcSRPCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eRtcVisCtrl, eCtrl<float>, eCreate<eRtcVisCtrl>, noMsgHandler);

// An archive can make these without a player: they then hold the identity and full visibility.
eSRP eRtcSRPCtrl::evaluate(float) {
    return _player && _objectEntry ? _player->evalObjectSRP(_objectEntry) : eSRP::identity();
}

eSRP eRtcSRPCtrl::evaluate(const eAnimate&) {
    return evaluate(0.0f);
}

float eRtcVisCtrl::evaluate(float) {
    return _player && _objectEntry ? _player->evalObjectValue(_objectEntry) : 1.0f;
}

float eRtcVisCtrl::evaluate(const eAnimate&) {
    return evaluate(0.0f);
}

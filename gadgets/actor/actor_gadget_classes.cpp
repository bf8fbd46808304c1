#include "gadgets/actor/actor_gadget_classes.h"

#include "gadgets/actor/accelerometer.h"
#include "gadgets/actor/mouse_interaction.h"
#include "gadgets/actor/rtc_ctrl.h"
#include "gadgets/actor/rtc_file.h"
#include "gadgets/actor/slow_motion_ctrl.h"

namespace {

constexpr eClassRegistration ACTOR_GADGET_CLASSES[] = {
    eRegistrationOf<eRtcSRPCtrl>(),    eRegistrationOf<eRtcVisCtrl>(),
    eRegistrationOf<eRtcFile>(),       eRegistrationOf<eSlowMotionCtrl>(),
    eRegistrationOf<eAccelerometer>(), eRegistrationOf<eMouseInteraction>(),
};

} // namespace

std::span<const eClassRegistration> actorGadgetClassRegistrations() {
    return ACTOR_GADGET_CLASSES;
}

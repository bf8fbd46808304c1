#include "gadgets/actor/actor_gadget_classes.h"

#include "gadgets/actor/rtc_ctrl.h"
#include "gadgets/actor/rtc_file.h"

namespace {

constexpr eClassRegistration ACTOR_GADGET_CLASSES[] = {
    eRegistrationOf<eRtcSRPCtrl>(),
    eRegistrationOf<eRtcVisCtrl>(),
    eRegistrationOf<eRtcFile>(),
};

} // namespace

std::span<const eClassRegistration> actorGadgetClassRegistrations() {
    return ACTOR_GADGET_CLASSES;
}

#include "engine/anim/anim_classes.h"

#include "engine/anim/ctrl.h"
#include "engine/anim/track.h"
#include "lang/registration.h"

void bindAnimClasses() {
    static constexpr eClassRegistration ANIM_CLASSES[] = {
        eRegistrationOf<eTrack>(),         eRegistrationOf<eCtrlBase>(),    eRegistrationOf<eCtrl<eSRP>>(),
        eRegistrationOf<eCtrl<ePoint3>>(), eRegistrationOf<eCtrl<eQuat>>(), eRegistrationOf<eCtrl<float>>(),
    };
    ClassTable::bind(ANIM_CLASSES);
}

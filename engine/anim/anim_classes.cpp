/*
 * Gathers the registration records of the animation classes in one constant table and passes it to
 * the class table in a single call.
 */
#include "engine/anim/anim_classes.h"

#include "engine/anim/block_index_ctrl.h"
#include "engine/anim/ctrl.h"
#include "engine/anim/extra_rot_ctrl.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/simple_ctrl.h"
#include "engine/anim/spline3d.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/track.h"
#include "engine/anim/xyz_ctrl.h"
#include "lang/registration.h"

void bindAnimClasses() {
    // Each instantiation of a template is a class of its own and needs its own entry, as the four
    // eCtrl lines show. A new class also needs its header included above. Static storage keeps the
    // array valid after the function returns, whether or not ClassTable holds on to it.
    static constexpr eClassRegistration ANIM_CLASSES[] = {
        eRegistrationOf<eTrack>(),
        eRegistrationOf<eCtrlBase>(),
        eRegistrationOf<eCtrl<eSRP>>(),
        eRegistrationOf<eCtrl<ePoint3>>(),
        eRegistrationOf<eCtrl<eQuat>>(),
        eRegistrationOf<eCtrl<float>>(),
        eRegistrationOf<eFloatLeafCtrl>(),
        eRegistrationOf<ePoint3LeafCtrl>(),
        eRegistrationOf<eRotationLeafCtrl>(),
        eRegistrationOf<eSRPCombineCtrl>(),
        eRegistrationOf<eSRPMultiCtrl>(),
        eRegistrationOf<eFloatMultiCtrl>(),
        eRegistrationOf<ePoint3MultiCtrl>(),
        eRegistrationOf<eRotationMultiCtrl>(),
        eRegistrationOf<eXYZPoint3Ctrl>(),
        eRegistrationOf<eXYZEulerRotation>(),
        eRegistrationOf<eSpline3D>(),
        eRegistrationOf<eBlockIndexCtrl>(),
        eRegistrationOf<eMultiBlockIndexCtrl>(),
        eRegistrationOf<eSimpleRotationCtrl>(),
        eRegistrationOf<eSimplePoint3Ctrl>(),
        eRegistrationOf<eExtraRotCtrl>(),
    };
    ClassTable::bind(ANIM_CLASSES);
}

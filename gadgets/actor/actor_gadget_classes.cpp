/*
 * Collects the class records of the actor gadgets in one constant table and hands it out as a
 * view. eRegistrationOf builds each record at compile time from the class named in its line, which
 * is why the header of every listed gadget is included here. The accessor at the end is the way to
 * reach the table from elsewhere, since the array itself sits in an unnamed namespace. A new
 * gadget class needs both its include and a line in the table.
 */
#include "gadgets/actor/actor_gadget_classes.h"

#include "gadgets/actor/accelerometer.h"
#include "gadgets/actor/albox_rebuilder.h"
#include "gadgets/actor/anim_timers.h"
#include "gadgets/actor/attachments.h"
#include "gadgets/actor/bug_finder.h"
#include "gadgets/actor/clone_child.h"
#include "gadgets/actor/contact_notifier.h"
#include "gadgets/actor/degradate_actor.h"
#include "gadgets/actor/isect_gadgets.h"
#include "gadgets/actor/look_at_gadgets.h"
#include "gadgets/actor/look_gadgets.h"
#include "gadgets/actor/motion_gadgets.h"
#include "gadgets/actor/mouse_interaction.h"
#include "gadgets/actor/mtl_converter.h"
#include "gadgets/actor/pushable_object.h"
#include "gadgets/actor/roll_ctrl.h"
#include "gadgets/actor/rtc_ctrl.h"
#include "gadgets/actor/rtc_file.h"
#include "gadgets/actor/slow_motion_ctrl.h"
#include "gadgets/actor/speaking.h"
#include "gadgets/actor/spline_gadgets.h"
#include "gadgets/actor/sub_actor.h"
#include "gadgets/actor/trace_gadget.h"
#include "gadgets/actor/trail_effect.h"
#include "gadgets/actor/transform_explosion.h"
#include "gadgets/actor/wind_effect.h"
#include "gadgets/actor/yaw_plotter.h"

namespace {

// Being constexpr, the table is in place before any start-up code runs, so it can be read while
// other static objects are still being constructed. That holds only as long as each
// eRegistrationOf call stays a constant expression. The array takes its length from the list, so
// no count has to be kept in step.
constexpr eClassRegistration ACTOR_GADGET_CLASSES[] = {
    eRegistrationOf<eRtcSRPCtrl>(),
    eRegistrationOf<eRtcVisCtrl>(),
    eRegistrationOf<eRtcFile>(),
    eRegistrationOf<eSlowMotionCtrl>(),
    eRegistrationOf<eAccelerometer>(),
    eRegistrationOf<eMouseInteraction>(),
    // The collision helpers of level actors.
    eRegistrationOf<eALBoxRebuilder>(),
    eRegistrationOf<eCylinderIsectGadget>(),
    eRegistrationOf<eSphereIsectGadget>(),
    eRegistrationOf<eGenericIsectAction>(),
    eRegistrationOf<eContactNotifier>(),
    eRegistrationOf<eTraceGadget>(),
    eRegistrationOf<ePushableObject>(),
    // Bone and transform controllers.
    eRegistrationOf<eRollCtrl>(),
    eRegistrationOf<eLookAtCtrl>(),
    eRegistrationOf<ePadLookAtCtrl>(),
    eRegistrationOf<ePadRot>(),
    eRegistrationOf<eSetRotation>(),
    eRegistrationOf<eNeckCtrl>(),
    eRegistrationOf<eLookAtMeZub>(),
    eRegistrationOf<eGiraffeNeck>(),
    // Attachments.
    eRegistrationOf<eObjectLinker>(),
    eRegistrationOf<eLinkToObject>(),
    eRegistrationOf<eCopyXform>(),
    // Timing.
    eRegistrationOf<eSubActor>(),
    eRegistrationOf<eAnimNotyfier>(),
    eRegistrationOf<eTicker>(),
    // Motion along splines.
    eRegistrationOf<eSplineBase>(),
    eRegistrationOf<eSplineExtension>(),
    eRegistrationOf<eSplineWalk>(),
    // Scripted motion.
    eRegistrationOf<eMoveTo>(),
    eRegistrationOf<eGoUpAndDown>(),
    eRegistrationOf<eGravitation>(),
    eRegistrationOf<eFloatObject>(),
    eRegistrationOf<eTransformExplosion>(),
    // Developer aids.
    eRegistrationOf<eBugFinder>(),
    eRegistrationOf<eYawPlotter>(),
    eRegistrationOf<eMtlConverter>(),
    // Looks of level geometry.
    eRegistrationOf<eIflWrapper>(),
    eRegistrationOf<eVertexColorModyfier>(),
    eRegistrationOf<eSkyColorModyfier>(),
    eRegistrationOf<eWindEffect>(),
    eRegistrationOf<eCloneChild>(),
    eRegistrationOf<eDegradateActor>(),
    eRegistrationOf<eTrialEffectGadget>(),
    // Story.
    eRegistrationOf<eSpeaking>(),
};

} // namespace

// The span points straight at the static array: nothing is copied, and the view stays valid for
// the whole run of the program.
std::span<const eClassRegistration> actorGadgetClassRegistrations() {
    return ACTOR_GADGET_CLASSES;
}

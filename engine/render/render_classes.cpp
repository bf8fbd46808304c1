/*
 * Binds four groups of registrations to the class table in one call: the two classes listed here,
 * then the view switch, scene setter and tune effect lists, which their own functions supply.
 */
#include "engine/render/render_classes.h"

#include "engine/render/global_light_ctrl.h"
#include "engine/render/node_actions.h"
#include "engine/render/scene_setters.h"
#include "engine/render/tune_fx_post_process.h"
#include "engine/render/view_switch.h"
#include "lang/registration.h"

namespace {

constexpr eClassRegistration NODE_CLASSES[] = {
    eRegistrationOf<eNodeActions>(),
    eRegistrationOf<eGlobalLightCtrl>(),
};

} // namespace

void bindRenderClasses() {
    ClassTable::bind(NODE_CLASSES);
    ClassTable::bind(viewSwitchClassRegistrations());
    ClassTable::bind(sceneSetterClassRegistrations());
    ClassTable::bind(tuneFXClassBindings());
}

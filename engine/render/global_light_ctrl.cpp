#include "engine/render/global_light_ctrl.h"

#include "engine/render/draw_context.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eGlobalLightCtrl, eGroup, eCreate<eGlobalLightCtrl>, eGlobalLightCtrl::meta);

namespace {

// setFog skips the fog already current; going through none makes it compute the colour again.
void reapplyFog(eSceneDraw& context) {
    eFogEnv* current = context.getFog();
    context.setFog(nullptr);
    context.setFog(current);
}

} // namespace

void eGlobalLightCtrl::draw(eSceneDraw& context) {
    eLightTint saved = globalLightTint();
    setGlobalLightTint(eLightTint{});
    reapplyFog(context);
    eGroup::draw(context);
    setGlobalLightTint(saved);
    reapplyFog(context);
}

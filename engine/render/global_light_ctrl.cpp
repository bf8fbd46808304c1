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
    ePoint4 savedColor = globalLightTintColor;
    float savedFactor = globalLightTintFactor;
    globalLightTintColor = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    globalLightTintFactor = 0.0f;
    reapplyFog(context);
    eGroup::draw(context);
    globalLightTintColor = savedColor;
    globalLightTintFactor = savedFactor;
    reapplyFog(context);
}

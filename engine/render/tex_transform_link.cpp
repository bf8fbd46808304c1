/*
 * Lets texture transforms evaluate float controllers at a given time, with the caller's fallback
 * for a missing controller or one of another type.
 */
#include "engine/render/tex_transform_link.h"

#include "engine/anim/ctrl.h"
#include "engine/material/texture.h"

namespace {

float floatControllerValue(eRefCounter* controller, float time, float fallback) {
    if (!controller || !controller->isKindOf(&eFloatCtrl::typeInfo))
        return fallback;
    return static_cast<eFloatCtrl*>(controller)->evaluate(time);
}

} // namespace

void installTexTransformControllers() {
    eTexTransform::setControllerValue(floatControllerValue);
}

/*
 * Registers the abstract controller class, whose handler answers every message with -1.
 */
#include "engine/scene/core/camera_ctrl.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eCameraCtrl, eRefCounter, eCreateNothing, eCameraCtrl::meta);

int eCameraCtrl::meta(eObject*, eMsg*) {
    return -1;
}

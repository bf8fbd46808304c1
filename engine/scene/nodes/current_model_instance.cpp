/*
 * Holds one borrowed pointer; the pose must outlive its time as the current one.
 */
#include "engine/scene/nodes/current_model_instance.h"

namespace {
const eModelInstancePose* theCurrentInstance = nullptr;
}

const eModelInstancePose* currentModelInstance() {
    return theCurrentInstance;
}

void setCurrentModelInstance(const eModelInstancePose* pose) {
    theCurrentInstance = pose;
}

// The model instance being drawn: a model cache makes itself current around its draw, and the
// skinning of shared models reads the instance's pose from here. Main thread only; null outside
// an instance draw.
#pragma once

struct eMatrix4;

struct eModelInstancePose {
    // One matrix per xform of the model, in the space of the view being drawn.
    const eMatrix4* xformMatrices = nullptr;
    int xformCount = 0;
};

const eModelInstancePose* currentModelInstance();
void setCurrentModelInstance(const eModelInstancePose* pose);

// One node drawn over the current picture with a perspective camera of its own (the user
// interface shows 3D models this way): both passes from the eye toward the target, z up, under a
// bluish ambient light, with the view, depth comparison and ambient colour given back afterwards.
// The overlay's projection stays in force. Main thread only.
#pragma once

#include "lang/math/point.h"

class eDrawContext;
class eNode;

void drawNodeOverlay(eDrawContext* context, eNode* node, float fovDegrees, const ePoint3& eye,
                     const ePoint3& target, float zNear, float zFar, bool clearDepth);

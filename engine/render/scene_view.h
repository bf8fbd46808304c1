// What the draw context needs of the scene's nodes, built here on the scene graph's observer,
// transform and environment: the observer's view set-up (projection, the look-at on the
// draw context's stack, the ten view-space planes), the world scale of a transform and the
// name of an environment. These are the draw context's default scene hooks.
#pragma once

#include "lang/string.h"

class eDrawContext;
class eEnvironment;
class eObserver;
class eTransform;

void setupObserverView(eObserver* observer, eDrawContext& context);
float transformWorldScaleOf(const eTransform* transform);
eString environmentNameOf(const eEnvironment* environment);

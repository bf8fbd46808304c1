// The cell masks of the instances placed in a level (proxies and actors), given when the level
// loads: each takes the cells its bounding sphere touches. The static meshes got theirs when the
// level was compiled. Keeps no state; loading the same scene object twice combines the masks.
// Main thread only, inside a level load.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"

class eNode;
class eTransform;

// Works on the current scene; nothing when it has no cells or carries NO_INSTANCE_VIS_MASKS.
void buildVis3_computeVisMasksForInstances();

// The proxies and actors below root that take masks: those without a transform controller, not
// named "$hero", not below another transform. Their subtrees are not entered.
void collectProxiesFromGroups(eArray<eRef<eTransform>>& list, eNode* root);

// Node flag of a scene whose instances keep their masks.
constexpr unsigned NO_INSTANCE_VIS_MASKS = 0x01000000;

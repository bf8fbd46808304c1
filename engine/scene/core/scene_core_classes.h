// The classes of the scene core for the class table that registers every class of the program in
// its fixed order: nodes, groups, transforms, pivots, the scene root, the observer with the base of
// its controllers, and the traversal message. The node kinds and the loading library add theirs
// (node_classes.h, scene_classes.h).
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> sceneCoreClassRegistrations();
// Binds them with the animation and collision classes scene archives hold.
void bindSceneCoreClasses();

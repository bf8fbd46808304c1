// The scene-graph classes built so far, for the class table that registers every class of
// the program in its fixed order: bindSceneClasses hands their records to it before it
// registers every class (lang/registration.h). It binds the animation and collision classes scene
// archives hold as well.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> sceneClassRegistrations();
void bindSceneClasses();
// Everything a scene archive may hold below the script runtime: the script vocabulary, the
// scene, material, geometry and mesh classes. The caller registers the table afterwards.
void bindSceneArchiveClasses();

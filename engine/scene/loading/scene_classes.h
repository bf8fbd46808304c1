// The scene-graph classes for the class table that registers every class of the program in its
// fixed order: the scene core's (scene_core_classes.h), the node kinds' (node_classes.h) and the
// external references'. bindSceneClasses hands their records to it before it registers every class
// (lang/registration.h); it binds the animation and collision classes scene archives hold as well.
#pragma once

#include "lang/type_info.h"

#include <span>

// All of them, the core's first.
std::span<const eClassRegistration> sceneClassRegistrations();
// Also installs the scene's own link up to its loading library (installSceneLoadLink), which any
// program that reads scene archives needs with the classes.
void bindSceneClasses();
// Everything a scene archive may hold below the script runtime: the script vocabulary, the
// scene, material, geometry and mesh classes. The caller registers the table afterwards.
void bindSceneArchiveClasses();

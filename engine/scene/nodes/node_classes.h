// The node kinds for the class table (cameras, environments, lights and fog, proxies, geometry
// nodes, switches, world-space groups, billboards, multi-transforms, action tables, zones, touch
// sensors, cylinders, forests); the meshes have their own list (mesh_classes.h).
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> nodeClassRegistrations();
// The scene core's classes (bindSceneCoreClasses), then these.
void bindSceneNodeClasses();

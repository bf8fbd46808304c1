// The classes of meshes and their trees for the class table: the tree arrays of geometry sets, the
// modifier base, triangle meshes, edge geometry and the skinning modifiers.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> meshClassRegistrations();

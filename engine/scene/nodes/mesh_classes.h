// The classes of meshes for the class table: the modifier base, triangle meshes, edge geometry and
// the skinning modifiers.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> meshClassRegistrations();

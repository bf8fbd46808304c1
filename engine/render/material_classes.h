// The renderer's material classes (textures, texture transforms, material states, materials,
// shader data) for the class table, beside the bitmap classes of render_classes.h.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> materialClassRegistrations();

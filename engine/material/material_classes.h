// The material family's classes (bitmaps, image lists, textures, texture transforms, material
// states, materials, shader data, material lists) for the class table that registers every class of the
// program in its fixed order.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> materialClassRegistrations();

// The geometry classes (geometry arrays, geometry sets, the arrays of their AABB trees) for the
// class table.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> geometryClassRegistrations();

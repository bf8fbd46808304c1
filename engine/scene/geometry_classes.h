// The geometry classes (geometry arrays, geometry sets) and the fog for the class table.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> geometryClassRegistrations();

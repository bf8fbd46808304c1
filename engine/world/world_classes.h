// The classes of the world library built so far (the event system), for the class table that
// registers every class of the program in its fixed order.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> worldClassRegistrations();
void bindWorldClasses();

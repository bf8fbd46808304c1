// The classes of the world library built so far (collision boxes, the scene's collision manager
// and its requests, the event system), for the class table that registers every class of the
// program in its fixed order: bindWorldClasses hands their records to it before start-up
// registers every class (lang/registration.h).
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> worldClassRegistrations();
void bindWorldClasses();

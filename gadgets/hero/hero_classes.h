// The class table rows of the hero library, bound by the program at start-up.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> heroClassRegistrations();

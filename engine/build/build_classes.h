// The classes of the level build that archives and scripts create.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> buildClassRegistrations();

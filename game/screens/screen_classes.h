// The class records of the game screens, for the program's class table.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> gameScreenClassRegistrations();

// The class records of the game screens, for the program's class table.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> gameScreenClassRegistrations();
// The screens whose classes publish a property table, with their fields' places.
std::span<const eClassBinding> gameScreenClassBindings();

// The class records of the story gadgets, for the program's class table.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> storyClassRegistrations();

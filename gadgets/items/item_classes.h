// The class records of the throwing gadgets, for the program's class table.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> itemClassRegistrations();

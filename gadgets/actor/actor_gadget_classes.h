// The class records of the actor gadgets and their controllers, for the program's class table.
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassRegistration> actorGadgetClassRegistrations();

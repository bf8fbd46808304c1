// The classes of the core object model, messages and boxes: their class records and
// id words, for the class table that registers every class of the program in its fixed
// order. registerCoreClasses registers just these (tests, tools) and installs the
// fatal report's thrower; it may be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> coreClassRegistrations();
void registerCoreClasses();

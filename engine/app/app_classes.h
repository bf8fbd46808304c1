// The classes of the application shell, with their class records, for the class table that
// registers every class of the program in its fixed order. registerAppClasses registers just
// these after the script runtime's classes (tests, tools); it may be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> appClassRegistrations();
void bindAppClasses();
void registerAppClasses();

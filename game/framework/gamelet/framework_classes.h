// The classes of the game framework built so far, with their class records, for the class
// table that registers every class of the program in its fixed order. registerFrameworkClasses
// registers just these after the script runtime's classes (tests, tools); it may be called more
// than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> frameworkClassRegistrations();
void registerFrameworkClasses();

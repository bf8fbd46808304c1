// The classes of the renderer built so far, with their class records, for the class table
// that registers every class of the program in its fixed order. registerRenderClasses registers
// just these after the core classes (tests, tools); it may be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> renderClassRegistrations();
void registerRenderClasses();

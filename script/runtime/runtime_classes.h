// The classes of the script runtime built so far: their class records and id words,
// for the class table that registers every class of the program in its fixed order.
// registerScriptRuntimeClasses registers just these (after the core classes); it may
// be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> scriptRuntimeClassRegistrations();
void registerScriptRuntimeClasses();

// The registered classes of this library (eLang, eGlobalSettings, ePfaPool) for the class
// table: bindDataClasses hands their records and the descriptors of the two persistent-float
// enumerations to the class table before it registers every class (lang/registration.h).
// registerDataClasses registers just these after the core and script-runtime classes, for
// tests and tools, and may be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> dataClassRegistrations();
void bindDataClasses();
void registerDataClasses();

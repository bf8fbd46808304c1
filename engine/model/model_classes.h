// The classes of shared models (models, sets, caches, proxies, links and their gadget), for the
// class table that registers every class of the program in its fixed order: bindModelClasses
// hands their records to it before it registers every class; registerModelClasses registers just
// these after the runtime's (tests, tools) and may be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> modelClassRegistrations();
void bindModelClasses();
void registerModelClasses();

// The classes of the script runtime built so far: their class records and id words,
// for the class table that registers every class of the program in its fixed order.
// bindScriptRuntimeClasses hands them to the class table before it registers every
// class; registerScriptRuntimeClasses registers just these after the core classes and the
// script vocabulary's (tests, tools) and may be called more than once. Both also install
// what the layers below reach through links: the scene's searches by script and the
// interpreter that runs compiled code (interpreter_link.h).
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> scriptRuntimeClassRegistrations();
void bindScriptRuntimeClasses();
void registerScriptRuntimeClasses();

// The classes of the game rules for the class table: the rule managers, the hall of fame, the
// node-graph event queue and object kinds (with the places of their fields, inputs and outputs)
// and the stand-ins of the game units' other singletons. Bind before the table registers; main
// thread only.
#pragma once

#include "lang/type_info.h"

#include <span>

void bindGameRulesClasses();
// The stand-in singletons' rows (game_singletons.cpp).
std::span<const eClassRegistration> standInSingletonRegistrations();

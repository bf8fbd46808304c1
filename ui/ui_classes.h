// The class-table rows of the user interface: assets, nodes, effects, widgets, the draw proxy
// and the orthographic group, with the places of their published fields.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> uiClassRegistrations();
// Binds the rows; before ClassTable::registerAll.
void bindUIClasses();
// The widgets' rows: buttons, mesh gauges and the map manager; bindUIClasses runs it.
void bindUIWidgetClasses();

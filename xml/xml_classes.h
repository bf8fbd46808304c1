// The registered classes of this library (eXmlDocument, eEditorOptions) for the class table
// that registers every class of the program in its fixed order: bindXmlClasses hands their
// records, and the places of eEditorOptions' published fields, to the class table before it
// registers every class (lang/registration.h).
#pragma once

#include "lang/registration.h"

#include <span>

std::span<const eClassBinding> xmlClassBindings();
void bindXmlClasses();

// The classes of the script vocabulary: the string and float-pair boxes and the "enum"
// visitor, with their class records and id words for the class table that registers every
// class of the program in its fixed order. bindScriptVocabularyClasses hands them to the class
// table before it registers every class; registerScriptVocabularyClasses registers just these
// after the core classes (tests, tools) and may be called more than once.
#pragma once

#include "lang/type_info.h"

#include <span>

std::span<const eClassRegistration> scriptVocabularyClassRegistrations();
void bindScriptVocabularyClasses();
void registerScriptVocabularyClasses();

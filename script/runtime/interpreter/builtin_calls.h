// The calls of the built-in functions (builtins.h has their table): the print built-ins,
// the float math, dumpProps and the tags.
#pragma once

#include "script/vocabulary/enum_msg.h"

// Calls built-in `index` with its argument word (ignored for argument-less entries) and
// writes its result word to `result`; false for entries that are not callable. A text or
// object argument is the caller's to release.
bool callBuiltin(int index, ScriptWord argument, ScriptWord* result);

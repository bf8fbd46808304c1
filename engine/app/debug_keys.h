// The debug-key press counters live in platform/debug_keys.h, below every subsystem that reads
// them; the shell's files keep including them by this name.
#pragma once

#include "platform/debug_keys.h"

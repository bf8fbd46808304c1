// The fatal report of a failed device call: "%s(%i): 0x%X: %s  Error: %s" with the source
// module, the line, the result code, the failure's text and the code's name (followed by
// what went wrong in detail, when known). A device failure is no failed system call: the
// report carries no "because:" line of an errno some earlier call left behind.
#pragma once

#include "engine/render/device/gfx_types.h"
#include "platform/fatal_error.h"

// A site whose source module and line the messages fix, shown as given.
[[noreturn]] void dxFatal(eErrorSite site, gfx::Result result, const char* text,
                          const char* detail = nullptr);
// Any other site: the caller's own file (its name only) and line.
[[noreturn]] void dxFatal(gfx::Result result, const char* text, const char* detail = nullptr,
                          eErrorSite caller = eErrorSite::here());

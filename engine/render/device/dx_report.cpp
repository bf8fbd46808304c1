/*
 * Formats a failed device call into one fatal message; the caller-based overload shortens the file
 * name and forwards to the other, which adds any non-empty detail in brackets.
 */
#include "engine/render/device/dx_report.h"

#include <cerrno>
#include <string>

void dxFatal(eErrorSite site, gfx::Result result, const char* text, const char* detail) {
    std::string name = gfx::resultName(result);
    if (detail && *detail)
        name = name + " (" + detail + ")";
    errno = 0;
    eErrorfAt(site, "%s(%i): 0x%X: %s  Error: %s", site.file, site.line, result, text, name.c_str());
}

void dxFatal(gfx::Result result, const char* text, const char* detail, eErrorSite caller) {
    dxFatal(eErrorSite{errorSourceName(caller.file), caller.line}, result, text, detail);
}

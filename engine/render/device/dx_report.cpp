#include "engine/render/device/dx_report.h"

#include "platform/fatal_error.h"

#include <cerrno>
#include <string>

void dxFatal(const char* source, int line, gfx::Result result, const char* text, const char* detail) {
    std::string name = gfx::resultName(result);
    if (detail && *detail)
        name = name + " (" + detail + ")";
    errno = 0;
    eErrorfAt(source, line, "%s(%i): 0x%X: %s  Error: %s", source, line, result, text, name.c_str());
}

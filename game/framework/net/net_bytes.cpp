/*
 * Backs the packet writer's room checks: a part that would not fit ends in a fatal report under
 * "NetMgr".
 */
#include "game/framework/net/net_bytes.h"

#include "platform/fatal_error.h"

#include <cstdarg>

void netFatal(const char* fmt, ...) {
    errorSourceFile = "NetMgr";
    errorSourceLine = 0;
    std::va_list args;
    va_start(args, fmt);
    eVErrorf(fmt, args);
}

void eNetWriter::need(int count, const char* message, const char* who) const {
    if (count > room())
        netFatal(message, who);
}

/*
 * Answers whether dialogs can expect a person by combining a flag the program can force with
 * environment variables read at each call. The forced flag can only add to what the environment
 * says.
 */
#include "platform/unattended.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> forcedUnattended{false};

// Here "0" counts as off, while hasValue takes it as a value.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool hasValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// SDL drivers that draw nowhere a person could look.
bool isHeadlessVideoDriver() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr) {
        return false;
    }
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

} // namespace

bool isUnattended() {
    // Relaxed order is enough, as the flag guards no other data.
    if (forcedUnattended.load(std::memory_order_relaxed) || isSet("QUILL_UNATTENDED")) {
        return true;
    }
    if (!hasValue("DISPLAY") && !hasValue("WAYLAND_DISPLAY")) {
        return true;
    }
    return isHeadlessVideoDriver();
}

void setUnattended(bool unattended) {
    forcedUnattended.store(unattended, std::memory_order_relaxed);
}

#include "game/screens/screen_classes.h"

#include "game/screens/radar.h"

namespace {

constexpr eClassRegistration SCREEN_CLASSES[] = {
    eRegistrationOf<eUIRadar>(),
};

} // namespace

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    return SCREEN_CLASSES;
}

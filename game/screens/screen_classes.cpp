#include "game/screens/screen_classes.h"

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    // Each screen adds its row here as it is built.
    return {};
}

#include "game/screens/screen_classes.h"

#include "game/screens/ask_callback_handler.h"
#include "game/screens/infobox.h"
#include "game/screens/load_game.h"

namespace {

// Each screen adds its row here as it is built.
constexpr eClassRegistration SCREEN_CLASSES[] = {
    eRegistrationOf<eUIInfobox>(),
    eRegistrationOf<eAskCallbackHandler>(),
    eRegistrationOf<eUILoadGame>(),
};

} // namespace

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    return SCREEN_CLASSES;
}

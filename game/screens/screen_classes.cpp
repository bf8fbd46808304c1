#include "game/screens/screen_classes.h"

#include "game/screens/start_menu.h"
#include "game/screens/title_logo.h"
#include "game/screens/tutorial.h"

namespace {

constexpr eClassRegistration SCREEN_CLASSES[] = {
    eRegistrationOf<eUIStartMenu>(),
    eRegistrationOf<eUITutorial>(),
    eRegistrationOf<eUITitleScreenLogo>(),
};

} // namespace

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    return SCREEN_CLASSES;
}

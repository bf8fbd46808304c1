#include "game/screens/screen_classes.h"

#include "game/screens/customizator_media.h"
#include "game/screens/player_statistic_gadget.h"

namespace {

constexpr eClassRegistration SCREEN_CLASSES[] = {
    eRegistrationOf<eUICustomizatorMedia>(),
    eRegistrationOf<ePlayerStatisticGadget>(),
};

} // namespace

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    return SCREEN_CLASSES;
}

#include "game/screens/screen_classes.h"

#include "game/screens/flowing_text.h"
#include "game/screens/radar.h"
#include "game/screens/screen_message.h"
#include "game/screens/signatures.h"

namespace {

constexpr eClassRegistration SCREEN_CLASSES[] = {
    eRegistrationOf<eUIRadar>(),
    eRegistrationOf<eScreenMessage>(),
    eRegistrationOf<eFlowingText>(),
    eRegistrationOf<eSignaturesSheet>(),
};

} // namespace

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    return SCREEN_CLASSES;
}

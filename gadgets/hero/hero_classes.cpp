#include "gadgets/hero/hero_classes.h"

#include "gadgets/hero/ball_physics.h"
#include "gadgets/hero/fore_top.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/physicable.h"
#include "gadgets/hero/tail.h"

namespace {

constexpr eClassRegistration HERO_CLASSES[] = {
    eRegistrationOf<ePhysicable>(), eRegistrationOf<eTail>(),        eRegistrationOf<eTailExample>(),
    eRegistrationOf<eForeTop>(),    eRegistrationOf<eBallPhysics>(), eRegistrationOf<eImitOdeHuman>(),
    eRegistrationOf<eHistory>(),
};

} // namespace

std::span<const eClassRegistration> heroClassRegistrations() {
    return HERO_CLASSES;
}

#include "gadgets/items/item_classes.h"

#include "gadgets/items/bullets.h"
#include "gadgets/items/egg_target.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/flying_egg.h"
#include "gadgets/items/object_thrower.h"
#include "gadgets/items/sphere_physics.h"
#include "gadgets/items/throwable_object.h"

namespace {

constexpr eClassRegistration ITEM_CLASSES[] = {
    eRegistrationOf<eEggsFactory>(),      eRegistrationOf<eEggsNotStatic>(),
    eRegistrationOf<eMultiEggsFactory>(), eRegistrationOf<eSphereBasedPhysics>(),
    eRegistrationOf<eFlyingEgg>(),        eRegistrationOf<eEggTarget>(),
    eRegistrationOf<eWaterTarget>(),      eRegistrationOf<eGloveTarget>(),
    eRegistrationOf<eWaterBullet>(),      eRegistrationOf<eGloveBullet>(),
};

} // namespace

std::span<const eClassRegistration> itemClassRegistrations() {
    return ITEM_CLASSES;
}

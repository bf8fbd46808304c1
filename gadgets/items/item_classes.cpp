/*
 * Gathers the class records of the throwing and power-up gadgets into one constant table and hands
 * it out as a read-only view, so that the program's class table can take them in without naming
 * each gadget class.
 */
#include "gadgets/items/item_classes.h"

#include "gadgets/items/add_power_up.h"
#include "gadgets/items/attack_sphere.h"
#include "gadgets/items/bullets.h"
#include "gadgets/items/egg_target.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/enemy_killer.h"
#include "gadgets/items/energy_thrower.h"
#include "gadgets/items/flying_egg.h"
#include "gadgets/items/magnet.h"
#include "gadgets/items/multi_target_thrower.h"
#include "gadgets/items/object_thrower.h"
#include "gadgets/items/power_arrow.h"
#include "gadgets/items/power_up.h"
#include "gadgets/items/power_up_manager_mp.h"
#include "gadgets/items/sphere_physics.h"
#include "gadgets/items/throwable_object.h"
#include "gadgets/items/thrower_chooser.h"
#include "gadgets/items/zub_killer.h"

namespace {

// Every entry is built from its type by eRegistrationOf, so the class's header has to be included
// above. The table is constexpr and needs no start-up code, so it can be read before other static
// objects are constructed. A class left out here is missing from the span below.
constexpr eClassRegistration ITEM_CLASSES[] = {
    eRegistrationOf<eEggsFactory>(),      eRegistrationOf<eEggsNotStatic>(),
    eRegistrationOf<eMultiEggsFactory>(), eRegistrationOf<eSphereBasedPhysics>(),
    eRegistrationOf<eFlyingEgg>(),        eRegistrationOf<eEggTarget>(),
    eRegistrationOf<eWaterTarget>(),      eRegistrationOf<eGloveTarget>(),
    eRegistrationOf<eWaterBullet>(),      eRegistrationOf<eGloveBullet>(),
    eRegistrationOf<eThrowableObject>(),  eRegistrationOf<eObjectThrowerPool>(),
    eRegistrationOf<eObjectThrower>(),    eRegistrationOf<eMultiTargetThrower>(),
    eRegistrationOf<ePowerArrowGadget>(), eRegistrationOf<eEnergyThrower>(),
    eRegistrationOf<ePowerUp>(),          eRegistrationOf<ePowerUpManager>(),
    eRegistrationOf<eThrowerChooser>(),   eRegistrationOf<eEnemyKiller>(),
    eRegistrationOf<eZubKiller>(),        eRegistrationOf<eAttackSphere>(),
    eRegistrationOf<eAddPowerUp>(),       eRegistrationOf<ePowerUpManagerMP>(),
    eRegistrationOf<eMagnet>(),
};

} // namespace

// The span points straight at the table, which has static storage, so callers may keep it for the
// whole run.
std::span<const eClassRegistration> itemClassRegistrations() {
    return ITEM_CLASSES;
}

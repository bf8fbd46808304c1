/*
 * Collects the registrations of the hero library's gadgets and shape nodes in one constant table
 * and hands it out as a read-only view. Nothing is bound here; the caller does that with the rows
 * it receives. The includes are needed because each row names its class as a template argument.
 */
#include "gadgets/hero/hero_classes.h"

#include "gadgets/hero/access_control.h"
#include "gadgets/hero/ball_physics.h"
#include "gadgets/hero/base_physics.h"
#include "gadgets/hero/belka.h"
#include "gadgets/hero/ear_walk_physics.h"
#include "gadgets/hero/edge_physics.h"
#include "gadgets/hero/extra_albox.h"
#include "gadgets/hero/fore_top.h"
#include "gadgets/hero/hero_shape.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "gadgets/hero/jump_physics.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/physicable.h"
#include "gadgets/hero/physics.h"
#include "gadgets/hero/push_physics.h"
#include "gadgets/hero/riding_child.h"
#include "gadgets/hero/riding_parent.h"
#include "gadgets/hero/spring_physics.h"
#include "gadgets/hero/spring_trunk.h"
#include "gadgets/hero/strafe_jump_physics.h"
#include "gadgets/hero/strafe_physics.h"
#include "gadgets/hero/tail.h"
#include "gadgets/hero/walking_physics.h"

namespace {

// A class joins the table with a row here and an include of the header that declares it. The table
// is constexpr, so every row must be a constant expression and none depends on the order of static
// initialisation.
constexpr eClassRegistration HERO_CLASSES[] = {
    eRegistrationOf<ePhysicable>(),
    eRegistrationOf<eTail>(),
    eRegistrationOf<eTailExample>(),
    eRegistrationOf<eForeTop>(),
    eRegistrationOf<eBallPhysics>(),
    eRegistrationOf<eImitOdeHuman>(),
    eRegistrationOf<eHistory>(),
    eRegistrationOf<eSCylinder>(),
    eRegistrationOf<eHShape>(),
    eRegistrationOf<ePadGadget>(),
    eRegistrationOf<eBasePhysics>(),
    eRegistrationOf<eHeroContactCheck>(),
    eRegistrationOf<ePhysics>(),
    eRegistrationOf<eWalkingPhysics>(),
    eRegistrationOf<ePushPhysics>(),
    eRegistrationOf<eStrafeTarget>(),
    eRegistrationOf<eStrafePhysics>(),
    eRegistrationOf<eJumpPhysics>(),
    eRegistrationOf<eStrafeJumpPhysics>(),
    eRegistrationOf<eSpringTrunk2>(),
    eRegistrationOf<eSpringTrunkHolder>(),
    eRegistrationOf<eSpringPhysics2>(),
    eRegistrationOf<eExactRotCtrl>(),
    eRegistrationOf<eEarWalkPhysics>(),
    eRegistrationOf<eEdgePhysics>(),
    eRegistrationOf<eHorseAccessControl>(),
    eRegistrationOf<eOde_horse>(),
    eRegistrationOf<eBelka>(),
    eRegistrationOf<eParentListener>(),
    eRegistrationOf<eHeroParent>(),
    eRegistrationOf<eExtraAlbox>(),
};

} // namespace

// The span takes its length from the array, so a new row needs no count elsewhere, and it stays
// valid for the whole run because the table has static storage.
std::span<const eClassRegistration> heroClassRegistrations() {
    return HERO_CLASSES;
}

/*
 * Gathers the class registrations of the AI gadgets in one constant table and hands it out as a
 * read-only view.
 */
#include "gadgets/ai/ai_classes.h"

#include "gadgets/ai/autonomous_agent.h"
#include "gadgets/ai/base_ctrl.h"
#include "gadgets/ai/boids.h"
#include "gadgets/ai/direction_ctrl.h"
#include "gadgets/ai/flock_ex.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/hero_notificator.h"
#include "gadgets/ai/node_container.h"
#include "gadgets/ai/tracker_helper.h"

namespace {

// A class reaches the callers of aiClassRegistrations only through an entry here, so a new AI
// gadget needs its header included above and a line in this table.
constexpr eClassRegistration AI_CLASSES[] = {
    eRegistrationOf<eBaseCtrl>(),       eRegistrationOf<eDirectionCtrl>(),
    eRegistrationOf<eEmptyCtrl>(),      eRegistrationOf<eTargeting>(),
    eRegistrationOf<eFlockEx>(),        eRegistrationOf<eGroupManager>(),
    eRegistrationOf<eGroupCtrl>(),      eRegistrationOf<eGroupInfo>(),
    eRegistrationOf<eNaviMeshHelper>(), eRegistrationOf<eHeroNotificator>(),
    eRegistrationOf<eNodeContainer>(),  eRegistrationOf<eBoids>(),
    eRegistrationOf<eAutonomusAgent>(), eRegistrationOf<eAutonomusAgentManager>(),
    eRegistrationOf<eFollowLeader>(),   eRegistrationOf<eTrackerHelper>(),
};

} // namespace

// The span points into static storage, so it stays valid after the call and nobody has to free it.
std::span<const eClassRegistration> aiClassRegistrations() {
    return AI_CLASSES;
}

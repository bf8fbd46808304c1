/*
 * Keeps the rule singletons reachable for the game framework without the framework naming them.
 * installGameSingletons only hands over links and the event poster; the gadgets enter
 * theStaticPool later, when the add methods are called through the units link.
 */
#include "game/rules/game_singletons.h"

#include "gadgets/actor/slow_motion_ctrl.h"
#include "gadgets/ai/autonomous_agent.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/items/object_thrower.h"
#include "game/framework/gamelet/game_units_link.h"
#include "game/rules/hall_of_fame.h"
#include "game/rules/meta_game.h"
#include "game/rules/mission_manager.h"
#include "game/rules/ng_event_sys.h"
#include "game/rules/quest_tracker.h"
#include "game/rules/quiz_manager.h"
#include "game/rules/results_manager.h"
#include "game/rules/rules_classes.h"
#include "game/rules/ui_icon_manager.h"
#include "lang/registration.h"
#include "script/runtime/actor/static_pool.h"

#include <initializer_list>

namespace {

// The game units' singletons, in the order the static pool takes them.
class UnitStatics : public eGameUnitsLink {
public:
    void addGroupManager() override { theStaticPool.addGadget(&theGroupManager); }
    void addGameApplicationStatics() override {
        theStaticPool.addGadget(&theSlowMotionCtrl);
        theStaticPool.addGadget(&theObjectThrowerPool);
    }
    void addVodurUvereroStatics() override {
        // The list order is the order of entry into the pool: theAAManager goes first,
        // theUIIconManager last.
        for (Gadget* gadget :
             std::initializer_list<Gadget*>{&theAAManager, &theMetaGame, &theResultsManager, &theQuizManager,
                                            &theMissionManager, &theQuestTracker, &theUIIconManager})
            theStaticPool.addGadget(gadget);
    }
};

// Its address is handed out as the units link, so the object has static storage and outlives the
// call that installs it.
UnitStatics theUnitStatics;

} // namespace

// The span is empty, so a caller that walks it registers nothing.
std::span<const eClassRegistration> standInSingletonRegistrations() {
    return {};
}

void installGameSingletons() {
    setMetaGameLink(&theMetaGame);
    setGameUnitsLink(&theUnitStatics);
    setHallOfFameLink(&theHOF);
    installNgEventPoster();
}

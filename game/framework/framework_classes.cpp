/*
 * Registers the framework's classes from one constant table, which is also handed out as a span
 * for others to read. The script runtime's classes are registered before them.
 */
#include "game/framework/framework_classes.h"

#include "game/framework/autosaver.h"
#include "game/framework/level_changer.h"
#include "game/framework/level_list.h"
#include "game/framework/loading_screen.h"
#include "game/framework/memory_card.h"
#include "game/framework/mp_game.h"
#include "game/framework/player_profile.h"
#include "game/framework/vodur_uverero.h"
#include "script/runtime/interpreter/runtime_classes.h"

namespace {

constexpr eClassRegistration FRAMEWORK_CLASSES[] = {
    eRegistrationOf<eZub2Gamelet>(), eRegistrationOf<eVodurUverero>(), eRegistrationOf<eLoadingScreen>(),
    eRegistrationOf<eMPGame>(),      eRegistrationOf<eLevelChanger>(), eRegistrationOf<ePlayerProfile>(),
    eRegistrationOf<eLevelList>(),   eRegistrationOf<eMemoryCard>(),   eRegistrationOf<eAutosaver>(),
};

} // namespace

// The span points into a table with static storage, so it stays valid for the whole run.
std::span<const eClassRegistration> frameworkClassRegistrations() {
    return FRAMEWORK_CLASSES;
}

void registerFrameworkClasses() {
    registerScriptRuntimeClasses();
    for (const eClassRegistration& registration : FRAMEWORK_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}

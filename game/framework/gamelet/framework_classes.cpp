#include "game/framework/gamelet/framework_classes.h"

#include "game/framework/gamelet/level_changer.h"
#include "game/framework/gamelet/loading_screen.h"
#include "game/framework/gamelet/player_profile.h"
#include "game/framework/gamelet/vodur_uverero.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card.h"
#include "script/runtime/interpreter/runtime_classes.h"

namespace {

constexpr eClassRegistration FRAMEWORK_CLASSES[] = {
    eRegistrationOf<eZub2Gamelet>(), eRegistrationOf<eVodurUverero>(), eRegistrationOf<eLoadingScreen>(),
    eRegistrationOf<eMPGame>(),      eRegistrationOf<eLevelChanger>(), eRegistrationOf<ePlayerProfile>(),
    eRegistrationOf<eLevelList>(),   eRegistrationOf<eMemoryCard>(),   eRegistrationOf<eAutosaver>(),
};

} // namespace

std::span<const eClassRegistration> frameworkClassRegistrations() {
    return FRAMEWORK_CLASSES;
}

void registerFrameworkClasses() {
    registerScriptRuntimeClasses();
    for (const eClassRegistration& registration : FRAMEWORK_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}

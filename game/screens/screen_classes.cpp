/*
 * Collects the class records of the game's screens and gadgets in constant tables and hands them
 * out as spans. Classes that need no field places sit in SCREEN_CLASSES; the two whose fields are
 * also placed sit in SCREEN_BINDINGS, which pairs each record with an array of its fields. No
 * class stands in both tables, so a caller that wants all the records here has to ask both
 * functions. Nothing is computed or changed at run time by the accessors.
 */
#include "game/screens/screen_classes.h"

#include "game/screens/actor_hp.h"
#include "game/screens/ask_callback_handler.h"
#include "game/screens/backpack.h"
#include "game/screens/book.h"
#include "game/screens/calm_down.h"
#include "game/screens/contest_choice.h"
#include "game/screens/counter.h"
#include "game/screens/credits.h"
#include "game/screens/cross_menu.h"
#include "game/screens/crossbreeding.h"
#include "game/screens/customizator_media.h"
#include "game/screens/customizator_screen.h"
#include "game/screens/direction_arrow.h"
#include "game/screens/display_nickname.h"
#include "game/screens/flowing_text.h"
#include "game/screens/foal_care.h"
#include "game/screens/fullscreen_image.h"
#include "game/screens/grooming_activities.h"
#include "game/screens/horse_and_rider_preview.h"
#include "game/screens/horse_catcher.h"
#include "game/screens/icon_handler.h"
#include "game/screens/info.h"
#include "game/screens/infobox.h"
#include "game/screens/load_game.h"
#include "game/screens/mission_select.h"
#include "game/screens/options.h"
#include "game/screens/options_menu.h"
#include "game/screens/photo_camera.h"
#include "game/screens/photo_viewer.h"
#include "game/screens/player_name.h"
#include "game/screens/player_statistic_gadget.h"
#include "game/screens/position.h"
#include "game/screens/quest_tracker_screen.h"
#include "game/screens/quiz.h"
#include "game/screens/quiz_browser.h"
#include "game/screens/radar.h"
#include "game/screens/scoreboard.h"
#include "game/screens/screen_message.h"
#include "game/screens/sex_selection.h"
#include "game/screens/signatures.h"
#include "game/screens/slot_selection.h"
#include "game/screens/start_menu.h"
#include "game/screens/text_color.h"
#include "game/screens/timer.h"
#include "game/screens/title_logo.h"
#include "game/screens/top_customizator.h"
#include "game/screens/tutorial.h"

namespace {

// Being constexpr, the table is built by the compiler, so it is ready before any start-up code
// runs and does not depend on the order in which static objects are initialised. Each row names
// its class as a template argument, so its header has to be included above, and a class that is
// renamed or removed stops the build here instead of going missing at run time.
constexpr eClassRegistration SCREEN_CLASSES[] = {
    eRegistrationOf<eUIStartMenu>(),
    eRegistrationOf<eUITutorial>(),
    eRegistrationOf<eUITitleScreenLogo>(),
    eRegistrationOf<eUIInfobox>(),
    eRegistrationOf<eAskCallbackHandler>(),
    eRegistrationOf<eUILoadGame>(),
    eRegistrationOf<eUITimer>(),
    eRegistrationOf<eUICounter>(),
    eRegistrationOf<eUIScoreboard>(),
    eRegistrationOf<eUIPosition>(),
    eRegistrationOf<eUICustomizatorMedia>(),
    eRegistrationOf<ePlayerStatisticGadget>(),
    eRegistrationOf<eUIRadar>(),
    eRegistrationOf<eScreenMessage>(),
    eRegistrationOf<eFlowingText>(),
    eRegistrationOf<eSignaturesSheet>(),
    eRegistrationOf<eContestChoice>(),
    eRegistrationOf<eUIFoalCare>(),
    eRegistrationOf<eUIHorseCatcher>(),
    eRegistrationOf<eUICalmDown>(),
    eRegistrationOf<eUIGroomingActivities>(),
    eRegistrationOf<eUIQuiz>(),
    eRegistrationOf<eUIQuizBrowser>(),
    eRegistrationOf<eUIQuizInfo>(),
    eRegistrationOf<eUIQuestTracker>(),
    eRegistrationOf<eUIMissionSelect>(),
    eRegistrationOf<eUIBook>(),
    eRegistrationOf<eTextColor>(),
    eRegistrationOf<eInputHelper>(),
    eRegistrationOf<eActorHP>(),
    eRegistrationOf<eDisplayNickname>(),
    eRegistrationOf<eCredits>(),
    eRegistrationOf<eUIDirectionArrow>(),
    eRegistrationOf<eUICrossMenu>(),
    eRegistrationOf<eUIFullscreenImage>(),
    eRegistrationOf<eUIInfo>(),
    eRegistrationOf<eUIIconHandler>(),
    eRegistrationOf<eUIPhotoViewer>(),
    eRegistrationOf<eUIBackpack>(),
    eRegistrationOf<ePhotoCamera>(),
    eRegistrationOf<eUISexSelection>(),
    eRegistrationOf<eUIPlayerName>(),
    eRegistrationOf<eUISlotSelection>(),
    eRegistrationOf<eUITopCustomizator>(),
    eRegistrationOf<eUICrossbreeding2>(),
    eRegistrationOf<eUIOptions>(),
    eRegistrationOf<eUIOptionsMenu>(),
};

// One row per placed field: the macro takes the class and the member itself, so renaming the
// member in the header has to be followed here.
const ePropertyPlacement CUSTOMIZATOR_FIELDS[] = {
    E_PLACE_FIELD(eUICustomizator, _clearColor),
};

// The camera's position and target come first, then three pairs of position and yaw. A new field
// of this kind needs its own row, since nothing here is derived from the class.
const ePropertyPlacement PREVIEW_FIELDS[] = {
    E_PLACE_FIELD(eHorseAndRiderOnOrtho, _cameraPos), E_PLACE_FIELD(eHorseAndRiderOnOrtho, _cameraTarget),
    E_PLACE_FIELD(eHorseAndRiderOnOrtho, _firstPos),  E_PLACE_FIELD(eHorseAndRiderOnOrtho, _firstYaw),
    E_PLACE_FIELD(eHorseAndRiderOnOrtho, _secondPos), E_PLACE_FIELD(eHorseAndRiderOnOrtho, _secondYaw),
    E_PLACE_FIELD(eHorseAndRiderOnOrtho, _thirdPos),  E_PLACE_FIELD(eHorseAndRiderOnOrtho, _thirdYaw),
};

// Each row refers to a field array by name, so those arrays have to be defined above it. Keep the
// record and the array of a row on the same class: the row itself states the pairing.
const eClassBinding SCREEN_BINDINGS[] = {
    {eRegistrationOf<eUICustomizator>(), CUSTOMIZATOR_FIELDS},
    {eRegistrationOf<eHorseAndRiderOnOrtho>(), PREVIEW_FIELDS},
};

} // namespace

// The span views a static array, so it stays valid for the whole run and the caller has nothing to
// free.
std::span<const eClassBinding> gameScreenClassBindings() {
    return SCREEN_BINDINGS;
}

std::span<const eClassRegistration> gameScreenClassRegistrations() {
    // The span takes its length from the array type, so a row added to the table is handed out
    // without a count to update.
    return SCREEN_CLASSES;
}

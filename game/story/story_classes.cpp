/*
 * Gathers the registrations of the six story gadgets in one constant table and hands it out as a
 * span, which stays valid for the whole run because the table has static storage.
 */
#include "game/story/story_classes.h"

#include "game/story/cinema_mode.h"
#include "game/story/full_screen_effect.h"
#include "game/story/movie.h"
#include "game/story/ready_steady_go.h"
#include "game/story/text_writer_ex.h"
#include "game/story/tips_writer.h"

namespace {

constexpr eClassRegistration STORY_CLASSES[] = {
    eRegistrationOf<eReadySteadyGo>(), eRegistrationOf<eTextWriterEx>(), eRegistrationOf<eMovie>(),
    eRegistrationOf<eCinemaMode>(),    eRegistrationOf<eTipsWriter>(),   eRegistrationOf<eFullScreenEffect>(),
};

} // namespace

std::span<const eClassRegistration> storyClassRegistrations() {
    return STORY_CLASSES;
}

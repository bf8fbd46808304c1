#include "game/story/story_classes.h"

#include "game/story/ready_steady_go.h"

namespace {

constexpr eClassRegistration STORY_CLASSES[] = {
    eRegistrationOf<eReadySteadyGo>(),
};

} // namespace

std::span<const eClassRegistration> storyClassRegistrations() {
    return STORY_CLASSES;
}

/*
 * Holds the steps and the hook as plain function pointers; unloading leaves the list as it is, so
 * the same steps can load again.
 */
#include "game/framework/gamelet/static_resources.h"

#include "game/framework/gamelet/internal/tracker_scope.h"

#include <vector>

namespace {

// Built on first use, so a step can be added even while other globals are still being initialised.
std::vector<eStaticResourceStep>& steps() {
    static std::vector<eStaticResourceStep> installed;
    return installed;
}

void (*levelLoadedHook)() = nullptr;

} // namespace

void addStaticResourceStep(const eStaticResourceStep& step) {
    for (const eStaticResourceStep& known : steps())
        if (known.load == step.load)
            return;
    steps().push_back(step);
}

void removeAllStaticResourceSteps() {
    steps().clear();
}

void loadStaticResourceSteps() {
    for (const eStaticResourceStep& step : steps()) {
        // The name goes in as an argument, so a percent sign in it is not read as a format.
        NamedTrackerScope scope("%s", step.scope);
        if (step.load)
            step.load();
    }
}

void unloadStaticResourceSteps() {
    for (auto step = steps().rbegin(); step != steps().rend(); ++step)
        if (step->unload)
            step->unload();
}

void setLevelLoadedHook(void (*hook)()) {
    levelLoadedHook = hook;
}

void runLevelLoadedHook() {
    if (levelLoadedHook)
        levelLoadedHook();
}

// The program with a fixed clock around its own application, for the UI test level: every frame
// steps 1/30 s whatever the clock says, so the menu's effects stand where they stood when the
// reference was reviewed; at the end of the level's 240th frame it asks for a screenshot, which
// the next frame draws.
#include "app/tests/probe_host.h"

namespace {

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static probe::ScreenshotsAtFrames probe(application, {240}, false);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

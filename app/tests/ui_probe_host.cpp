// The program with a fixed clock around its own application, for the UI test level: every frame
// steps 1/30 s whatever the clock says, so the menu's effects stand where they stood when the
// reference was reviewed; at the end of the level's 240th frame it asks for a screenshot, which
// the next frame draws.
#include "app/tests/probe_host.h"

namespace {

constexpr int PICTURE_FRAME = 240;

class ScreenshotAtFrame : public ePreRestartCallback, public ePostTickCallback {
public:
    explicit ScreenshotAtFrame(eApplication* application) : _application(application) {}

    void onPreRestart() override { _frames = 0; }

    void onPostTick() override {
        if (++_frames == PICTURE_FRAME)
            _application->requestScreenshot();
    }

private:
    eApplication* _application;
    int _frames = 0;
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static ScreenshotAtFrame probe(application);
    application->addPreRestartCallback(&probe);
    application->addPostTickCallback(&probe);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

// The program with a fixed clock around its own application, for the camera test level: every frame
// steps 1/30 s whatever the clock says, so the walker and the cameras stand where they stood when
// the pictures were reviewed; at the end of the level's frames 60 (following the walker), 200 (in
// the corner) and 360 (the path camera) it asks for a screenshot, which the next frame draws.
#include "app/tests/probe_host.h"

namespace {

constexpr int PICTURE_FRAMES[] = {60, 200, 360};

class ScreenshotsAtFrames : public ePreRestartCallback, public ePostTickCallback {
public:
    explicit ScreenshotsAtFrames(eApplication* application) : _application(application) {}

    void onPreRestart() override { _frames = 0; }

    void onPostTick() override {
        ++_frames;
        for (int frame : PICTURE_FRAMES)
            if (_frames == frame)
                _application->requestScreenshot();
        probe::holdFixedStep(_application);
    }

private:
    eApplication* _application;
    int _frames = 0;
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static ScreenshotsAtFrames probe(application);
    application->addPreRestartCallback(&probe);
    application->addPostTickCallback(&probe);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

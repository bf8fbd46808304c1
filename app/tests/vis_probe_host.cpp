// The program with a fixed clock around its own application, for the visibility test level: every
// frame steps 1/30 s whatever the clock says, and at the end of frames 40 (the walker in room 0)
// and 150 (the walker gone into room 2) it asks for a screenshot, which the next frame draws. At
// those frames it also prints the cells the last draw saw:
//   cells: frame 40 0x0000000B
// Until the last picture each frame takes 1/30 s of real time too, so the loading screen is gone.
#include "app/tests/probe_host.h"
#include "engine/scene/core/scene_draw.h"

#include <cstdio>

namespace {

class VisProbe : public probe::ScreenshotsAtFrames {
public:
    explicit VisProbe(eApplication* application) : ScreenshotsAtFrames(application, {40, 150}, true, true) {}

protected:
    void onFrame(int frame) override {
        if (frame == 40 || frame == 150)
            std::printf("cells: frame %d 0x%08X\n", frame, globalLayerMask());
    }
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static VisProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

// What the program's probe hosts share: the program's own start-up around a probing application
// factory, a fixed simulated step per frame (1/30 s whatever the clock says, so that every run
// sees the same values), and one printed line per pose.
#pragma once

#include "app/program.h"
#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "lang/math/srp.h"

#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

namespace probe {

constexpr float FIXED_STEP = 1.0f / 30.0f;

// Every measured step held to the shortest and then scaled to the fixed step. A level's launch
// sets the speed factor back to 1, so a probe that needs the fixed step after the launch holds
// it again at the end of every frame.
inline void holdFixedStep(eApplication* application) {
    application->setMaxStep(eApplication::MIN_STEP);
    application->setSpeedFactor(FIXED_STEP / eApplication::MIN_STEP);
}

inline eApplication* createFixedStepApplication() {
    eApplication* application = createApplication();
    holdFixedStep(application);
    return application;
}

inline void printSRP(const char* name, const eSRP& srp) {
    std::printf("  %s: scale %.3f rotation (%.4f, %.4f, %.4f, %.4f) position (%.2f, %.2f, %.2f)\n", name,
                double(srp.scale), double(srp.rotation.x), double(srp.rotation.y), double(srp.rotation.z),
                double(srp.rotation.w), double(srp.position.x), double(srp.position.y),
                double(srp.position.z));
}

// Counts the level's frames from its launch and asks for a screenshot at the end of each listed
// frame, which the next frame draws. onFrame sees every frame first.
class ScreenshotsAtFrames : public ePreRestartCallback, public ePostTickCallback {
public:
    // holdStep keeps the fixed step after the launch too (see holdFixedStep).
    ScreenshotsAtFrames(eApplication* application, std::initializer_list<int> frames, bool holdStep)
        : ScreenshotsAtFrames(application, std::vector<int>(frames), holdStep) {}

    ScreenshotsAtFrames(eApplication* application, std::vector<int> frames, bool holdStep)
        : _application(application), _pictures(std::move(frames)), _holdStep(holdStep) {
        application->addPreRestartCallback(this);
        application->addPostTickCallback(this);
    }

    virtual ~ScreenshotsAtFrames() = default;

    void onPreRestart() override { _frames = 0; }

    void onPostTick() override {
        onFrame(++_frames);
        for (int frame : _pictures)
            if (_frames == frame)
                _application->requestScreenshot();
        if (_holdStep)
            holdFixedStep(_application);
    }

protected:
    virtual void onFrame(int) {}

    eApplication* _application;

private:
    std::vector<int> _pictures;
    bool _holdStep;
    int _frames = 0;
};

[[noreturn]] inline void runProgram(int argc, char** argv, eApplicationFactory factory) {
    installCoreHooks();
    registerProgramClasses();
    installProgramHooks();
    appMain(argc, argv, factory);
}

} // namespace probe

// What the program's probe hosts share: the program's own start-up around a probing application
// factory, a fixed simulated step per frame (1/30 s whatever the clock says, so that every run
// sees the same values), one printed line per pose, and an animation's play records.
#pragma once

#include "app/program.h"
#include "engine/anim/animate.h"
#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "lang/math/srp.h"
#include "lang/random.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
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

// The world pose of each named transform under root, one line each ("missing" for a name not found).
inline void printWorldPoses(eNode* root, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        eNode* node = findNodeByNameAndType(root, eString(name), &eTransform::typeInfo);
        if (node)
            printSRP(name, static_cast<eTransform*>(node)->getWorldSRP());
        else
            std::printf("  %s: missing\n", name);
    }
}

// The animation's play records, oldest first: track, frames played and weight, separated by " | ".
inline std::string playRecords(const eAnimate* animation) {
    std::string records;
    for (int i = 0; i < animation->activeCount(); ++i) {
        const ePlayRecord& record = animation->active(i);
        char text[96];
        std::snprintf(text, sizeof text, "%s%s %.1f x%.2f", i > 0 ? " | " : "",
                      animation->track(record.trackIndex)->name().c_str(), double(record.elapsed),
                      double(record.weight));
        records += text;
    }
    return records;
}

// Counts the level's frames from its launch and asks for a screenshot at the end of each listed
// frame, which the next frame draws. onFrame sees every frame first. The loading screen fades out
// on the wall clock, so a paced probe makes every frame until its last picture take at least the
// fixed step of real time: the fade is over by the pictures however fast the machine runs.
class ScreenshotsAtFrames : public ePreRestartCallback, public ePostTickCallback {
public:
    // holdStep keeps the fixed step after the launch too (see holdFixedStep).
    ScreenshotsAtFrames(eApplication* application, std::initializer_list<int> frames, bool holdStep,
                        bool paced = false)
        : ScreenshotsAtFrames(application, std::vector<int>(frames), holdStep, paced) {}

    ScreenshotsAtFrames(eApplication* application, std::vector<int> frames, bool holdStep, bool paced = false)
        : _application(application), _pictures(std::move(frames)), _holdStep(holdStep), _paced(paced) {
        application->addPreRestartCallback(this);
        application->addPostTickCallback(this);
    }

    virtual ~ScreenshotsAtFrames() = default;

    // With QUILL_PROBE_RESEED set, the 15-bit generator starts every launch from the same state:
    // how many frames the loading took (wall-clock fades) must not move what the level draws.
    void onPreRestart() override {
        _frames = 0;
        if (std::getenv("QUILL_PROBE_RESEED"))
            setRandomInt15Seed(1);
    }

    void onPostTick() override {
        onFrame(++_frames);
        bool picturesAhead = false;
        for (int frame : _pictures) {
            if (_frames == frame)
                _application->requestScreenshot();
            picturesAhead = picturesAhead || _frames < frame;
        }
        if (_paced && picturesAhead && (_pacedUntil == 0 || _frames < _pacedUntil)) {
            std::this_thread::sleep_until(_lastTick +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<float>(FIXED_STEP)));
            _lastTick = std::chrono::steady_clock::now();
        }
        if (_holdStep)
            holdFixedStep(_application);
    }

    // A paced probe of a long run paces only the frames before this one (0: up to the last picture).
    void paceUntil(int frame) noexcept { _pacedUntil = frame; }

protected:
    virtual void onFrame(int) {}

    eApplication* _application;

private:
    std::vector<int> _pictures;
    bool _holdStep;
    bool _paced;
    int _pacedUntil = 0;
    int _frames = 0;
    std::chrono::steady_clock::time_point _lastTick = std::chrono::steady_clock::now();
};

[[noreturn]] inline void runProgram(int argc, char** argv, eApplicationFactory factory) {
    installCoreHooks();
    registerProgramClasses();
    installProgramHooks();
    appMain(argc, argv, factory);
}

} // namespace probe

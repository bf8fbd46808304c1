// The program with a probe of the animation test level around its own application: every frame
// steps the same simulated time (1/30 s, whatever the clock says), so the values seen are the
// same on every run. At the ends of frames 0, 30 and 100 of the level it prints the transforms of
// the windmill, the lamp, the leg and its goal and the morph targets the face shows; at the end of
// frame 99 it asks for a screenshot, which frame 100 then draws.
// The loading screen fades out on the wall clock, so until the last picture every frame takes at
// least the probe's 1/30 s of real time: the fade is over by the pictures however fast we run.
// With ANIM_PROBE_FIGURE set it follows the waving figure instead: the steps stay at 1/30 s after
// the level's launch too (which puts the speed back), every frame whose play records change
// prints them (track, frames played, weight; oldest first), and two frames inside blends are
// pictured: 44, halfway from idle to walk, and 76, three quarters of the way from walk to wave.
#include "app/tests/probe_host.h"
#include "engine/anim/block_index_ctrl.h"
#include "engine/app/application.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/morpher_mod.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int PROBED_FRAMES[] = {0, 30, 100};
constexpr int PICTURE_FRAME = 100;
constexpr float PROBE_STEP = probe::FIXED_STEP;
constexpr int FIGURE_PICTURE_FRAMES[] = {44, 76};

class AnimProbe : public ePostTickCallback {
public:
    explicit AnimProbe(eApplication* application) : _application(application) {}

    void onPostTick() override {
        const int frame = _frames++;
        if (!_figure && frame < PICTURE_FRAME)
            paceToTheStep();
        if (_figure) {
            followFigure(frame);
            return;
        }
        if (frame + 1 == PICTURE_FRAME)
            _application->requestScreenshot();
        for (int probed : PROBED_FRAMES)
            if (frame == probed)
                print(frame);
    }

private:
    void paceToTheStep() {
        std::this_thread::sleep_until(_lastTick +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<float>(PROBE_STEP)));
        _lastTick = std::chrono::steady_clock::now();
    }

    void print(int frame) {
        eScene* scene = _application->scene;
        std::printf("frame %d\n", frame);
        probe::printWorldPoses(scene, {"windmill", "lamp", "target", "thigh", "shin", "foot"});
        eNode* eyes = findNodeByNameAndType(scene, eString("eyes"), &eTriMesh::typeInfo);
        eModifier* modifier = eyes ? static_cast<eTriMesh*>(eyes)->getModifier() : nullptr;
        std::int32_t a = -1, b = -1;
        float blend = 0.0f;
        if (modifier && modifier->isKindOf(&eMorpherMod::typeInfo) &&
            static_cast<eMorpherMod*>(modifier)->indexCtrl() &&
            static_cast<eMorpherMod*>(modifier)->indexCtrl()->lookup(a, b, blend))
            std::printf("  eyes: targets %d and %d, blend %.3f\n", a, b, double(blend));
        else
            std::printf("  eyes: no targets\n");
        std::fflush(stdout);
    }

    void followFigure(int frame) {
        probe::holdFixedStep(_application);
        if (frame <= FIGURE_PICTURE_FRAMES[1])
            paceToTheStep();
        for (int pictured : FIGURE_PICTURE_FRAMES)
            if (frame + 1 == pictured)
                _application->requestScreenshot();
        eNode* node = findNodeByNameAndType(_application->scene, eString("waver"), &ePivot::typeInfo);
        if (!node)
            return;
        const eAnimate* animation = static_cast<ePivot*>(node)->animation();
        const std::string records = probe::playRecords(animation);
        const int shape = animation->activeCount() * 100 + animation->head().trackIndex;
        bool pictured = false;
        for (int each : FIGURE_PICTURE_FRAMES)
            pictured = pictured || frame == each;
        if (shape != _figureShape || pictured)
            std::printf("frame %d: %s\n", frame, records.c_str());
        _figureShape = shape;
        std::fflush(stdout);
    }

    eApplication* _application;
    int _frames = 0;
    const bool _figure = std::getenv("ANIM_PROBE_FIGURE") != nullptr;
    int _figureShape = -1;
    std::chrono::steady_clock::time_point _lastTick = std::chrono::steady_clock::now();
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static AnimProbe animProbe(application);
    application->addPostTickCallback(&animProbe);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

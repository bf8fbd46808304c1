// The program with a fixed clock around its own application, for the camera test level: every frame
// steps 1/30 s whatever the clock says, so the walker and the cameras stand where they stood when
// the pictures were reviewed; at the end of the level's frames 60 (following the walker), 200 (in
// the corner) and 360 (the path camera) it asks for a screenshot, which the next frame draws. Every
// tenth frame it prints where the view stands and looks, and, while the walker's binocular overlay
// is shown, how far its animation has played:
//   camera: frame 60 eye (0.0, -280.5, 180.0) forward (0.000, 0.940, -0.342)
//   binoculars: frame 60 shown at 10.0
// At its tenth frame it also counts the UI's 2-D layers ("OrthoNode") at the top of the scene:
//   ui layers: 1
// Until the last picture each frame takes 1/30 s of real time too, so the loading screen is gone.
#include "app/tests/probe_host.h"
#include "engine/anim/animate.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"

#include <cstdio>

namespace {

class CameraProbe : public probe::ScreenshotsAtFrames {
public:
    explicit CameraProbe(eApplication* application)
        : ScreenshotsAtFrames(application, {60, 200, 360}, true, true) {}

protected:
    void onFrame(int frame) override {
        if (frame == 10)
            countLayers();
        if (frame % 10 != 0 || !_application->observer)
            return;
        const eObserver* view = _application->observer.get();
        const ePoint3& eye = view->getPosition();
        const ePoint3& forward = view->getForward();
        std::printf("camera: frame %d eye (%.1f, %.1f, %.1f) forward (%.3f, %.3f, %.3f)\n", frame,
                    double(eye.x), double(eye.y), double(eye.z), double(forward.x), double(forward.y),
                    double(forward.z));
        reportOverlay(frame);
    }

    void countLayers() {
        int layers = 0;
        if (eScene* scene = _application->scene.get())
            for (int i = 0; i < scene->childCount(); ++i)
                layers += scene->child(i)->getName() == "OrthoNode" ? 1 : 0;
        std::printf("ui layers: %d\n", layers);
    }

    void reportOverlay(int frame) {
        eNode* views = findNode(_application->scene.get(), eString("binoculars - switch"));
        eNode* overlay = views ? findNode(views, &ePivot::typeInfo) : nullptr;
        if (overlay && overlay->isVisible())
            std::printf("binoculars: frame %d shown at %.1f\n", frame,
                        double(static_cast<ePivot*>(overlay)->animation()->head().elapsed));
    }
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static CameraProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

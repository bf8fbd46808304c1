// The program with a fixed clock around its own application, for the story level: every frame
// steps 1/30 s, a screenshot is asked for at the end of frame 45 (the curtains fully in, the
// teller's line half typed); the first frame on which the cutscene has played 60 of its frames
// (its page of three lines on screen) is printed as "probe: subtitles at frame <n>", and the first
// on which the tip box is fully open as "probe: tip open at frame <n>", and both are pictured.
#include "app/tests/probe_host.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/actor/rtc_file.h"

#include <cstdio>

namespace {

class StoryProbe : public probe::ScreenshotsAtFrames {
public:
    explicit StoryProbe(eApplication* application) : ScreenshotsAtFrames(application, {45}, true, true) {}

protected:
    void onFrame(int frame) override {
        eScene* scene = _application->scene.get();
        if (!scene || _tipShot)
            return;
        const eRtcFile* cutscene = eRtcFile::playingNow();
        if (!_subtitleShot && cutscene && cutscene->playing && cutscene->time >= 60.0f) {
            _subtitleShot = true;
            std::printf("probe: subtitles at frame %d\n", frame);
            _application->requestScreenshot();
            return;
        }
        eNode* root = findNode(scene, eString("tipsWriterRoot"));
        if (root && root->isVisible() && static_cast<eTransform*>(root)->getLocalSRP().scale >= 0.999f) {
            _tipShot = true;
            std::printf("probe: tip open at frame %d\n", frame);
            _application->requestScreenshot();
        }
    }

private:
    bool _subtitleShot = false;
    bool _tipShot = false;
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static StoryProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

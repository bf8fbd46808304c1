// The program with a fixed clock around its own application, for the UI test level: every frame
// steps 1/30 s whatever the clock says, so the menu's effects stand where they stood when the
// reference was reviewed; at the end of the level's 240th frame (or of each frame listed in
// QUILL_PROBE_FRAMES, separated by commas) it asks for a screenshot, which the next frame draws.
// With QUILL_PROBE_FRAMES or QUILL_PROBE_HOLD set, the fixed step holds after the launch too, so
// that the drawer's screen fades move a tenth a frame however fast the machine draws, and a press
// that an input script stamps in frames meets a screen as far opened as when the script was
// written (an opening menu takes no input). Without them the step after the launch is the
// machine's, up to the shortest step. With QUILL_PROBE_PACED set, every frame up to the last picture
// also takes the step of real time, for a level whose loading screen is still fading out otherwise;
// a frame number as its value ends the pacing before that frame.
#include "app/tests/probe_host.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::vector<int> probedFrames() {
    const char* listed = std::getenv("QUILL_PROBE_FRAMES");
    if (!listed || !*listed)
        return {240};
    std::vector<int> frames;
    std::istringstream in(listed);
    for (std::string frame; std::getline(in, frame, ',');)
        frames.push_back(std::atoi(frame.c_str()));
    return frames;
}

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    const bool holdStep =
        std::getenv("QUILL_PROBE_FRAMES") != nullptr || std::getenv("QUILL_PROBE_HOLD") != nullptr;
    static probe::ScreenshotsAtFrames probe(application, probedFrames(), holdStep,
                                            std::getenv("QUILL_PROBE_PACED") != nullptr);
    if (const char* paced = std::getenv("QUILL_PROBE_PACED"); paced && std::atoi(paced) > 1)
        probe.paceUntil(std::atoi(paced));
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}

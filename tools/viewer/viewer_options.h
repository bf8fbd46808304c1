// The viewer's command line: a level archive, what to look from (an observer of the archive by
// name, or an eye position and a target point), how many frames to draw before the screenshot,
// where to write it, and whether to open a window. Switches the viewer does not know are left
// for the application (display size, developer switches). Parsing never touches the files.
#pragma once

#include "lang/math/point.h"

#include <optional>
#include <string>
#include <vector>

struct ViewerOptions {
    std::string level;
    std::string observer;
    bool eyeGiven = false;
    ePoint3 eye{0.0f, 0.0f, 0.0f};
    ePoint3 target{0.0f, 0.0f, 0.0f};
    int frames = 5;
    std::string output = "viewer.tga";
    bool window = false;
    // Developer actions run on the compiled level, in order (viewer_actions.h).
    std::vector<std::string> actions;
    std::vector<std::string> passOn;
};

constexpr const char* VIEWER_USAGE =
    "usage: viewer <level.ar> [-observer <name> | -eye x,y,z -target x,y,z] [-frames n] [-out <file.tga>]\n"
    "              [-window] [-run <action>]... [application switches, e.g. -w=640 -h=480]\n"
    "Draws n frames (5) of the level and writes the last as a Targa screenshot (viewer.tga). Headless\n"
    "unless -window is given; in a window the developer keys work and 'q' or Escape ends the run.\n"
    "Each -run action reports on the level before the first frame: computeNumTrisInSubScene,\n"
    "computeGeometrySize, totalTexturesSize, totalTexturesInfo, countMaterialsWithTexTransform,\n"
    "runImageCombiner, runTextureCombiner, runMaterialStateCombiner, runMaterialCombiner or\n"
    "dumpContentToLog=<mesh name>.\n";

// The options, or nullopt with the reason in error.
std::optional<ViewerOptions> parseViewerOptions(int argc, const char* const* argv, std::string& error);

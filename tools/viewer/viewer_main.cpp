// viewer: draws a level archive with the engine alone and writes a screenshot of it.
//
//   viewer <level.ar> [-observer <name> | -eye x,y,z -target x,y,z] [-frames n] [-out <file.tga>]
//          [-window] [application switches]
//
// The level is loaded and prepared as the level loader does it and drawn from the observer;
// the screenshot of frame n is written with the engine's screenshot writer. Without -window the
// run is headless and ends after that frame. Usage errors and a missing level end with code 2
// before anything starts; a damaged archive is the engine's fatal error naming the file (code 1).
#include "tools/viewer/viewer_run.h"

int main(int argc, char** argv) {
    return runViewer(argc, argv, nullptr);
}

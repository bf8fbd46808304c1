/*
 * Checks the command line, sets up the process and hands control to appMain, which gets
 * createViewer to make the application. The options and the prepare function wait in file-scope
 * variables because createViewer takes no arguments. The order matters: paths are made absolute
 * and the environment is set before the engine starts, and the installers run before appMain.
 */
#include "tools/viewer/viewer_run.h"

#include "app/program_classes.h"
#include "data/actor_making.h"
#include "data/geoproxy_degradation.h"
#include "data/material_settings_source.h"

#include "engine/app/app_main.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_set.h"
#include "engine/render/dx_render_link.h"
#include "engine/scene/player_views.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "tools/viewer/viewer_application.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<ViewerOptions> theOptions;
void (*thePrepare)(eApplication&) = nullptr;

// Needs theOptions to be filled, which runViewer does before appMain. The prepare function sees a
// constructed application whose level is not loaded yet, since loading happens in init.
eApplication* createViewer() {
    initEngineModules();
    auto* application = new eViewerApplication(*theOptions);
    if (thePrepare)
        thePrepare(*application);
    return application;
}

// The application main makes the per-user folder current, so the files are named absolutely.
std::string absolute(const std::string& path) {
    // The error_code overload reports failure by an empty path instead of throwing, and the text
    // is then returned as given. Normalizing works on the text alone: "/a/b/../c.ar" becomes
    // "/a/c.ar".
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

} // namespace

int runViewer(int argc, char** argv, void (*prepare)(eApplication& application)) {
    thePrepare = prepare;
    std::string error;
    theOptions = parseViewerOptions(argc, argv, error);
    if (!theOptions) {
        std::fprintf(stderr, "viewer: %s\n%s", error.c_str(), VIEWER_USAGE);
        return 2;
    }
    theOptions->level = absolute(theOptions->level);
    theOptions->output = absolute(theOptions->output);
    std::error_code ignored;
    // A folder is refused as well, and a path that cannot be queried counts as missing.
    if (!std::filesystem::is_regular_file(theOptions->level, ignored)) {
        std::fprintf(stderr, "viewer: '%s': no such level archive\n", theOptions->level.c_str());
        return 2;
    }
    if (!theOptions->window) {
        // SDL reads its driver variables when video and audio start, so they must be set before
        // appMain. The final 1 replaces values already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUILL_FREE_FRAMES", "1", 1);
    }

    installErrorfThrower();
    installArchiveFileAccess();
    registerProgramClasses();
    installMaterialSettingsSource();
    installDXRenderer();
    // Actor proxies make their actors from their scripts; a script's "models" key gives a model
    // set's actor, posed once per view.
    installActorMaking();
    setDrawnPlayerViewSource(&currentViewIndex);
    linkModelSetMaterials();

    // No configuration file: the viewer's run depends on its command line only.
    std::vector<char*> arguments{argv[0], const_cast<char*>("-nopcf")};
    // The list holds pointers into these strings; theOptions is at file scope and must not be
    // changed while they are in use.
    for (std::string& passed : theOptions->passOn)
        arguments.push_back(passed.data());
    // Ends the list with a null as argv does, and the count leaves it out: with one passed switch
    // there are 4 entries and argc is 3.
    arguments.push_back(nullptr);
    appMain(int(arguments.size()) - 1, arguments.data(), createViewer);
}

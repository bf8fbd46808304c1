// levelbuild: compiles a level's source scene as "-rebuildlevel" does, without a window.
//
//   levelbuild <level> [-out <folder>] [-dump <file.esd>] [-progress] [-wii]
//
// The source is "levels/<level>/_build/_source.ar" of the media folder beside the program; it is
// compiled with the tag "[zub]" and saved (version 177) as "_output.ar" in the folder given, else
// as "levels/<level>/_build/_output.ar" in the per-user folder. -dump writes the compiled scene's
// text dump, -progress prints the compile's progress reports, -wii also writes the console-target
// level from the saved output. Exit code 0; 2 for a usage error or a missing level; 1 when a
// fatal error (a damaged archive, damaged source geometry) ends the run.
#include "data/actor_making.h"

#include "app/program_classes.h"
#include "engine/build/level_build.h"
#include "engine/build/scene_dumper.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_root.h"
#include "io/file_system.h"
#include "io/folders.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "particle/grass_generation.h"
#include "platform/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* USAGE =
    "usage: levelbuild <level> [-out <folder>] [-dump <file.esd>] [-progress] [-wii]\n";
constexpr int OUTPUT_VERSION = 177;

struct Options {
    std::string level;
    std::string out;
    std::string dump;
    bool progress = false;
    bool wii = false;
};

class PrintedProgress final : public eCompileCallback {
public:
    void progress(int current, int total, const char* text) override {
        std::printf("progress: %i/%i %s\n", current, total, text);
        std::fflush(stdout);
    }
};

int build(const Options& options) {
    const std::string levelPath = "levels/" + options.level;
    const std::string sourcePath = levelPath + "/_build/_source.ar";
    if (!fileExists(sourcePath.c_str())) {
        std::fprintf(stderr, "levelbuild: no level '%s' (no '%s' in the media folder)\n",
                     options.level.c_str(), sourcePath.c_str());
        return 2;
    }
    eObject* loaded =
        loadObjectFromArchive(sourcePath.c_str(), eScene::OLDEST_VERSION, eScene::NEWEST_VERSION);
    if (!loaded || !loaded->isKindOf(&eScene::typeInfo)) {
        std::fprintf(stderr, "levelbuild: '%s' holds no scene\n", sourcePath.c_str());
        return 1;
    }
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    eScene::setCurrent(scene);
    setCurrentSceneRoot(scene.get());
    PrintedProgress printed;
    const std::string levelName = "levels\\" + options.level;
    compileLevel(scene, eString(levelName.c_str()), eString("[zub]"), options.progress ? &printed : nullptr);

    std::string target;
    if (options.out.empty()) {
        const std::string name = levelPath + "/_build/_output.ar";
        createDirectories(name.c_str());
        target = userFolderPath() + "/" + name;
    } else {
        std::error_code ignored;
        std::filesystem::create_directories(options.out, ignored);
        target = options.out + "/_output.ar";
    }
    if (!saveObjectToArchive(target.c_str(), scene, OUTPUT_VERSION, false)) {
        std::fprintf(stderr, "levelbuild: cannot write '%s'\n", target.c_str());
        return 1;
    }
    std::printf("levelbuild: '%s' written\n", target.c_str());
    if (!options.dump.empty()) {
        std::ofstream file(options.dump, std::ios::binary | std::ios::trunc);
        dumpSceneText(scene, file);
        if (!file.flush()) {
            std::fprintf(stderr, "levelbuild: cannot write '%s'\n", options.dump.c_str());
            return 1;
        }
    }
    setCurrentSceneRoot(nullptr);
    eScene::setCurrent(nullptr);
    if (options.wii)
        compileLevelToWii(eString(levelName.c_str()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-out") == 0 && i + 1 < argc) {
            options.out = argv[++i];
        } else if (std::strcmp(argv[i], "-dump") == 0 && i + 1 < argc) {
            options.dump = argv[++i];
        } else if (std::strcmp(argv[i], "-progress") == 0) {
            options.progress = true;
        } else if (std::strcmp(argv[i], "-wii") == 0) {
            options.wii = true;
        } else if (argv[i][0] != '-' && options.level.empty()) {
            options.level = argv[i];
        } else {
            std::fprintf(stderr, "levelbuild: unknown argument '%s'\n%s", argv[i], USAGE);
            return 2;
        }
    }
    if (options.level.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    // Names arrive as the game writes them ("levels\vis01" or "vis01").
    for (char& c : options.level)
        if (c == '\\')
            c = '/';
    if (options.level.rfind("levels/", 0) == 0)
        options.level = options.level.substr(7);
    std::error_code ignored;
    for (std::string* path : {&options.out, &options.dump})
        if (!path->empty())
            *path = std::filesystem::absolute(*path, ignored).lexically_normal().string();
    setenv("QUILL_UNATTENDED", "1", 1);
    installErrorfThrower();
    try {
        configureFinalWin32Directories(argv[0]);
        installArchiveFileAccess();
        registerProgramClasses();
        installGrassGeneration();
        // A grass placeholder's values come from its script.
        installActorMaking();
        const int result = build(options);
        std::fflush(stdout);
        return result;
    } catch (const eException& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "levelbuild: %s\n", error.getMessage().c_str());
        return 1;
    }
}

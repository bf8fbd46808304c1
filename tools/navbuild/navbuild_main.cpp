// navbuild: generates a level's navigation world from the level's source meshes, jump points and
// springs, and writes the world file, as a level without one does when it loads.
//
//   navbuild <level> [-out <file>] [-links]
//
// The level is "levels/<level>/_build/_output.ar" of the media folder beside the program. Without
// -out the world goes where the game writes it: "levels/<level>/_build/_output.NaviWorld" in the
// per-user folder. With -links the tables also route over the level's jump points, springs and
// teleporters, which generation leaves to the characters' scripts. Exit code 0; 2 for a usage error or a
// missing level; 1 when a fatal error (a damaged archive, damaged source geometry) ends the run.
#include "app/program_classes.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_root.h"
#include "io/file_system.h"
#include "io/folders.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "tools/navbuild/link_routes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* USAGE = "usage: navbuild <level> [-out <file>] [-links]\n";

int build(const std::string& level, const std::string& out, bool links) {
    const std::string levelPath = "levels/" + level;
    const std::string archivePath = levelPath + "/_build/_output.ar";
    if (!fileExists(archivePath.c_str())) {
        std::fprintf(stderr, "navbuild: no level '%s' (no '%s' in the media folder)\n", level.c_str(),
                     archivePath.c_str());
        return 2;
    }
    eObject* loaded =
        loadObjectFromArchive(archivePath.c_str(), eScene::OLDEST_VERSION, eScene::NEWEST_VERSION);
    if (!loaded || !loaded->isKindOf(&eScene::typeInfo)) {
        std::fprintf(stderr, "navbuild: '%s' holds no scene\n", archivePath.c_str());
        return 1;
    }
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    setCurrentSceneRoot(scene.get());
    NaviGenSource source;
    const int sources = theNaviWorld.collectSourceMeshes(scene.get(), source);
    std::printf("navbuild: %i source mesh(es), %i link(s): ", sources, int(source.links.size()));
    std::fflush(stdout);
    const bool generated = theNaviWorld.generate(source, false);
    std::printf("\n");
    if (!generated)
        return 1;
    if (links)
        std::printf("navbuild: %i table entries routed over links\n", routeOverJumpLinks(theNaviWorld));
    bool written;
    std::string target = out;
    if (out.empty()) {
        const std::string name = levelPath + eNaviWorld::FILE_NAME;
        written = theNaviWorld.save(name.c_str());
        target = userFolderPath() + "/" + name;
    } else {
        const std::vector<std::uint8_t> bytes = theNaviWorld.saveToMemory();
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written = bool(file.flush());
    }
    if (!written) {
        std::fprintf(stderr, "navbuild: cannot write '%s'\n", target.c_str());
        return 1;
    }
    std::printf("navbuild: %i mesh(es) written to '%s'\n", theNaviWorld.getNumMeshes(), target.c_str());
    theNaviWorld.clear();
    setCurrentSceneRoot(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string level, out;
    bool links = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "-links") == 0) {
            links = true;
        } else if (argv[i][0] != '-' && level.empty()) {
            level = argv[i];
        } else {
            std::fprintf(stderr, "navbuild: unknown argument '%s'\n%s", argv[i], USAGE);
            return 2;
        }
    }
    if (level.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    // Names arrive as the game writes them ("levels\navi01" or "navi01").
    for (char& c : level)
        if (c == '\\')
            c = '/';
    if (level.rfind("levels/", 0) == 0)
        level = level.substr(7);
    std::error_code ignored;
    if (!out.empty())
        out = std::filesystem::absolute(out, ignored).lexically_normal().string();
    setenv("QUILL_UNATTENDED", "1", 1);
    installErrorfThrower();
    try {
        configureFinalWin32Directories(argv[0]);
        installArchiveFileAccess();
        registerProgramClasses();
        const int result = build(level, out, links);
        std::fflush(stdout);
        return result;
    } catch (const eException& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "navbuild: %s\n", error.getMessage().c_str());
        return 1;
    }
}

// Every scene archive of the built sample media (levels, models, external references, prototypes)
// read as the program reads it: the meshes the preparation takes from the load's log are the ones
// a walk of the whole tree finds, in the walk's order.
#include "app/tests/built_media_test.h"
#include "engine/scene/core/group.h"
#include "engine/scene/loading/loaded_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LoadedMeshesMedia : public BuiltMediaTest {};

std::vector<std::string> sampleArchives() {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QUILL_BUILD_MEDIA))
        // The UI's font archives hold fonts, not scenes.
        if (entry.is_regular_file() && entry.path().extension() == ".ar" &&
            entry.path().parent_path().filename() != "fonts")
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(LoadedMeshesMedia, TheLogFindsTheMeshesTheWalkFinds) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    const std::vector<std::string> archives = sampleArchives();
    ASSERT_GE(archives.size(), 8u) << "levels, models, external references and prototypes";
    std::size_t meshes = 0;
    for (const std::string& path : archives) {
        SCOPED_TRACE(path);
        eObject* loaded = loadObjectFromArchive(path.c_str(), 139, 177);
        ASSERT_TRUE(loaded && loaded->isKindOf(&eGroup::typeInfo));
        eRef<eGroup> root(static_cast<eGroup*>(loaded));
        eMeshList fromLog;
        ASSERT_TRUE(loadedMeshesFromLog(root, fromLog));
        const eMeshList walked = loadedMeshesByWalk(root);
        EXPECT_EQ(fromLog, walked);
        meshes += walked.size();
    }
    EXPECT_GT(meshes, 0u);
}

} // namespace

// Arbitrary bytes as a level's navigation world file, read the way a level load reads it: the
// world record, its meshes and their tables and box trees, every index checked; or a fatal report
// names what is damaged. A world that was read is walked by a point location over each mesh's tree.
#include "engine/navi/navi_abb_tree.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/nodes/node_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneNodeClasses();
    ClassTable::bind(geometryClassRegistrations());
    bindNaviClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An object the archive created whose own fields were damaged is left to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eNaviWorld world;
    try {
        Archive archive;
        archive.openRead(data, int(size));
        archive.beginRead(eNaviWorld::OLDEST_ARCHIVE_VERSION, eNaviWorld::ARCHIVE_VERSION, false);
        world.serialize(archive);
        archive.endRead();
    } catch (const eException&) {
        return 0;
    }
    int offered = 0;
    for (int m = 0; m < world.getNumMeshes(); ++m) {
        const NaviAbbTree& tree = world.mesh(m)->tree();
        ePoint3 centre((tree.frame.minimum.x + tree.frame.maximum.x) * 0.5f,
                       (tree.frame.minimum.y + tree.frame.maximum.y) * 0.5f, 0.0f);
        walkNaviAbbTree(tree, centre, [&](int tri) { offered += tri >= 0; });
    }
    return offered < 0;
}

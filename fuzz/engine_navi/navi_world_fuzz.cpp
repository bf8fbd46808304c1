// Arbitrary bytes as a level's navigation world file, read the way a level load reads it: the
// world record, its meshes and their tables and box trees, every index checked; or a fatal report
// names what is damaged. A world that was read is walked by a point location over each mesh's tree.
#include "fuzz/engine_navi/navi_fuzz_world.h"

#include "engine/navi/navi_abb_tree.h"
#include "engine/navi/navi_world.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindNaviFuzzClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An object the archive created whose own fields were damaged is left to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eNaviWorld world;
    if (!readNaviFuzzWorld(data, size, world))
        return 0;
    int offered = 0;
    for (int m = 0; m < world.getNumMeshes(); ++m) {
        const NaviAbbTree& tree = world.mesh(m)->tree();
        ePoint3 centre((tree.frame.minimum.x + tree.frame.maximum.x) * 0.5f,
                       (tree.frame.minimum.y + tree.frame.maximum.y) * 0.5f, 0.0f);
        walkNaviAbbTree(tree, centre, [&](int tri) { offered += tri >= 0; });
    }
    return offered < 0;
}

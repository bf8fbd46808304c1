// Arbitrary bytes as a level's navigation world, read as a level load reads it; a world that was
// read becomes the running one, and a locator placed on it walks towards targets drawn from the
// bytes (near the meshes, far off, and on the bounds of the float range). Every walk must end within
// the pass limit, and a placed locator must stay on a triangle of its mesh.
#include "fuzz/engine_navi/navi_fuzz_world.h"

#include "engine/navi/navi_locator.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindNaviFuzzClasses();
    return 0;
}

namespace {

// A seed from all the bytes, so that the targets follow the input.
std::uint32_t seedOf(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An object the archive created whose own fields were damaged is left to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eRef<eNaviWorld> world(new eNaviWorld);
    if (!readNaviFuzzWorld(data, size, *world))
        return 0;
    std::vector<eRef<eNaviMesh>> meshes;
    for (int m = 0; m < world->getNumMeshes(); ++m)
        meshes.emplace_back(world->mesh(m));
    if (meshes.empty())
        return 0;
    theNaviWorld.setMeshes(meshes, 1);

    std::minstd_rand random(seedOf(data, size));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float huge = std::numeric_limits<float>::max();
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const eBox3& frame = meshes[m]->tree().frame;
        const ePoint3 low = frame.minimum;
        const ePoint3 high = frame.maximum;
        auto inFrame = [&](float margin) {
            return ePoint3(low.x - margin + unit(random) * (high.x - low.x + 2 * margin),
                           low.y - margin + unit(random) * (high.y - low.y + 2 * margin),
                           low.z + unit(random) * (high.z - low.z));
        };
        eNaviLocator locator;
        locator.place(inFrame(0.0f));
        if (!locator.mesh)
            continue;
        for (int walk = 0; walk < 16; ++walk) {
            ePoint3 target = walk == 14   ? ePoint3(huge, -huge, 0.0f)
                             : walk == 15 ? ePoint3(-huge, huge, huge)
                                          : inFrame(walk < 8 ? 50.0f : 5000.0f);
            locator.setPos(target, "fuzz");
            if (locator.lastPasses > eNaviLocator::MAX_PASSES)
                std::abort();
            if (locator.mesh && (locator.triangle < 0 || locator.triangle >= locator.mesh->numTris()))
                std::abort();
        }
    }
    theNaviWorld.clear();
    return 0;
}

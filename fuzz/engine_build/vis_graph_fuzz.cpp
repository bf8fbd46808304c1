// Arbitrary bytes read as a "\vis4.VisGraph" archive; a graph that loads is stored into a scene
// and the visible cells are walked from a few eyes (a fatal report naming the damage is fine).
#include "engine/build/vis_graph_import.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_core_classes.h"
#include "engine/scene/core/vis_graph.h"
#include "engine/scene/core/visible_cells.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Looking along +x from the eye, a 90-degree view.
std::uint32_t seenFrom(const eScene& scene, const ePoint3& eye) {
    // The square root of one half gives the slanted side planes normals of unit length at 45
    // degrees, half the view angle.
    const float s = std::sqrt(0.5f);
    // The planes are in eye space, where the view looks along -z, and their normals point inwards.
    // The point (0, 0, -10) gives about 7.07 against each side plane and 10 - 1 = 9 against the
    // near plane, so it is inside.
    const ePlane planes[6] = {ePlane(ePoint3(0, s, -s), 0),  ePlane(ePoint3(0, -s, -s), 0),
                              ePlane(ePoint3(s, 0, -s), 0),  ePlane(ePoint3(-s, 0, -s), 0),
                              ePlane(ePoint3(0, 0, -1), -1), ePlane(ePoint3(0, 0, 1), 100000)};
    eVisView view;
    view.eye = eye;
    eMatrix4 translation = eMatrix4::identity();
    translation.m[12] = -eye.x;
    translation.m[13] = -eye.y;
    translation.m[14] = -eye.z;
    // The translation applies first and brings the eye to the origin; the rotation then turns +x
    // into the viewing direction.
    view.view = eMatrix4::lookAtRotation(eye, eye + ePoint3(1, 0, 0), ePoint3(0, 0, 1)) * translation;
    view.projection = eMatrix4{};
    view.projection.m[0] = 1;
    view.projection.m[5] = 1;
    // With these terms depth is (-z - 1) / -z: 0 at the near distance of 1, 0.9 at z = -10, and
    // close to 1 far away.
    view.projection.m[10] = -1;
    view.projection.m[11] = -1;
    view.projection.m[14] = -1;
    // The view refers to the local array, so it must not be used after this function returns.
    view.planes = planes;
    return visibleCellsFrom(scene.visCells, scene.visPortals, view);
}

// Every cell seen, or a mask of existing cells.
void checkSeen(const eScene& scene, const ePoint3& eye) {
    std::uint32_t mask = seenFrom(scene, eye);
    // Three cells give the mask 0b111. From 32 cells on the shift would be undefined, so that case
    // is taken separately.
    std::uint32_t cells = scene.visCells.count() >= 32 ? ALL_CELLS : (1u << scene.visCells.count()) - 1;
    // An empty mask fails as well, even for a scene without cells, where only ALL_CELLS passes.
    if (mask == 0 || (mask != ALL_CELLS && (mask & ~cells) != 0))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindSceneCoreClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eRef<eScene> scene(new eScene());
    try {
        eObject* root = loadObjectFromArchive(data, int(size), 139, 177);
        eScene::setCurrent(scene);
        if (root && root->isKindOf(&eVisGraph4::typeInfo)) {
            eRef<eVisGraph4> graph(static_cast<eVisGraph4*>(root));
            storeVisGraph(*scene, *graph, "vis4.VisGraph");
            checkSeen(*scene, ePoint3(0, 0, 0));
            // At most four points are tried, which bounds the work for each input, and the offset
            // keeps the eye from sitting exactly on a graph point.
            for (int i = 0; i < graph->points.count() && i < 4; ++i)
                checkSeen(*scene, graph->points[i] + ePoint3(0.5f, 0.5f, 0.5f));
        } else if (root && root->isKindOf(&eRefCounter::typeInfo)) {
            // A root of another counted type is held briefly so that the reference releases it.
            eRef<eRefCounter> held(static_cast<eRefCounter*>(root));
        }
    } catch (const eException&) {
    }
    // Reached after a fatal report too, so the next input does not start with this scene as the
    // current one.
    eScene::setCurrent(nullptr);
    return 0;
}

/*
 * Builds three small scene objects, writes each to archive bytes and saves them as seed files for
 * the scene archive fuzzer.
 */
#include "engine/scene/geo_edge.h"
#include "engine/scene/simple_meshes.h"
#include "engine/scene/tests/geo_set_builders.h"
#include "engine/scene/tests/scene_test_support.h"
#include "engine/scene/tri_stripifier.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
void save(const char* name, const std::vector<std::uint8_t>& bytes) {
    // Relative to the working directory; the stream creates the file but not the folders above it.
    std::ofstream out(std::string("../../../fuzz/corpus/scene_archive/") + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
class SeedWriter : public SceneTest {};
} // namespace

TEST_F(SeedWriter, Write) {
    eRef<egeo::Box> box(new egeo::Box(eString("crate"), nullptr, nullptr, eBox3(ePoint3(0, 0, 0), ePoint3(1, 2, 3))));
    save("trimesh_177_box_tree", archiveBytes(box, 177));
    eRef<egeo::Plane> plane(new egeo::Plane(eString("floor"), nullptr, nullptr, 2, 1, true, 2, 2));
    // Done before writing, so that this seed holds the stripified geometry set.
    stripifyGeoSet(*plane->geoSet);
    save("trimesh_160_strips_colours", archiveBytes(plane, 160));
    eRef<eGeoEdge> edge(new eGeoEdge);
    edge->edgePoints = pointArray({{0, 0, 0}, {10, 0, 0}, {0, 5, 0}});
    save("geoedge_177", archiveBytes(edge, 177));
}

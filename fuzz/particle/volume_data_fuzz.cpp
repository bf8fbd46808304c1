// Arbitrary bytes as a mesh: welding and adjacency run on it as a geometry set (with indices
// past the vertices, more triangles than 16 bits hold, degenerate and inconsistently wound
// triangles) and as plain arrays; volume data that were built become a shadow volume seen from a
// light the bytes place, whole and ended on a plane. A refused mesh must be refused with a fatal report,
// never read past.
//
// Input: u16 vertex count, u16 triangle count (both taken modulo 40000, so both limits are
// crossed), u8 flags (1: skinned, 2: strips, 4: full compare), then int16 x, y, z a vertex
// (units of 1/4) and u16 indices; missing bytes read as zero.
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/volume_data.h"
#include "lang/exception.h"
#include "particle/shadow_volume.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
    std::uint8_t u8() { return _at < _size ? _data[_at++] : 0; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

const ePlane FRUSTUM[6] = {
    ePlane(ePoint3(1, 0, 0), 1000),  ePlane(ePoint3(-1, 0, 0), 1000), ePlane(ePoint3(0, 1, 0), 1000),
    ePlane(ePoint3(0, -1, 0), 1000), ePlane(ePoint3(0, 0, 1), -1),    ePlane(ePoint3(0, 0, -1), 10000),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    Reader in(data, size);
    const int numVerts = in.u16() % 40000;
    const int numTris = in.u16() % 40000;
    const std::uint8_t flags = in.u8();
    std::vector<ePoint3> positions;
    for (int v = 0; v < numVerts; ++v) {
        const float x = float(std::int16_t(in.u16())) * 0.25f;
        const float y = float(std::int16_t(in.u16())) * 0.25f;
        const float z = float(std::int16_t(in.u16())) * 0.25f;
        positions.push_back(ePoint3(x, y, z));
    }
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < 3 * numTris; ++i)
        indices.push_back(in.u16());

    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = numVerts;
    set->points[0] = new e3fXArray(numVerts);
    set->skinPoints = new e3fXArray(numVerts);
    set->physique = new eGeoArray<ePhyVertex>(numVerts);
    set->texCoords[0] = new eGeoArray<ePoint2>(numVerts);
    for (int v = 0; v < numVerts; ++v) {
        const ePoint3& p = positions[std::size_t(v)];
        set->points[0]->data[v] = ePoint4(p.x, p.y, p.z, 1.0f);
        set->skinPoints->data[v] = ePoint4(p.x, p.y, p.z, 1.0f);
        set->physique->data[v] = ePhyVertex{{std::uint8_t(v & 3), 0, 0}, 1, {1.0f, 0.0f, 0.0f}};
        set->texCoords[0]->data[v] = ePoint2(p.x, p.z);
    }
    set->indices = new eGeoArray<ushort>(int(indices.size()));
    if (!indices.empty())
        std::memcpy(set->indices->data, indices.data(), indices.size() * sizeof(ushort));
    if (flags & 2) {
        // One strip over the whole list.
        set->strips = new eGeoArray<ushort>(1);
        set->strips->data[0] = ushort(indices.size());
    }

    try {
        if (flags & 4) {
            eWeldRequest request;
            request.mesh = set.get();
            request.skinned = (flags & 1) != 0;
            request.tolerance = 0.5f;
            request.fullCompare = true;
            request.name = "fuzz";
            weldVertices(request);
        }
        std::vector<eVolumeTri> tris = buildVolumeData(set.get(), (flags & 1) != 0, "fuzz");
        if (int(tris.size()) <= E_MAX_SHADOW_TRIS && set->numVertices <= E_MAX_SHADOW_VERTS) {
            std::vector<ePoint3> welded;
            const e3fXArray* points = (flags & 1) ? set->skinPoints.get() : set->points[0].get();
            for (int v = 0; v < set->numVertices; ++v)
                welded.push_back(ePoint3(points->data[v].x, points->data[v].y, points->data[v].z + 2000.0f));
            const ePoint3 light(float(flags) - 128.0f, 500.0f, 100.0f);
            extrudeShadowVolume(shadowBuffer(), welded.data(), int(welded.size()), tris.data(),
                                int(tris.size()), light, FRUSTUM);
            // Ended on a plane the rays cross before the frustum's far end: the far cap's fans.
            const ePlane wall(ePoint3(0, 0, -1), 6000);
            extrudeShadowVolume(shadowBuffer(), welded.data(), int(welded.size()), tris.data(),
                                int(tris.size()), light, FRUSTUM, &wall, 1);
        }
    } catch (const eErrorfException&) {
    }
    try {
        buildVolumeData(positions, indices, "fuzz");
    } catch (const eErrorfException&) {
    }
    return 0;
}

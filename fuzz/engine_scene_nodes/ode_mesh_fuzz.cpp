// Arbitrary bytes as a level mesh's geometry set on its way into the physics world: vertices, an
// index list or strips with indices past the vertices, and a stored collision tree whose links
// leave the tree, loop or nest deeper than a query's stack. The triangles are collected (a set
// with a bad index is refused), a mesh built from the rest collides with a sphere, and the tree is
// walked by a box query and a segment trace; none of them may read past an array or hang.
//
// Layout: kind (bit 0 strips, bit 1 indexed), vertex count, index count, strip count and tree node
// count (one byte each, bytes scaled), then int16 triples for the vertices, uint16 indices and
// strip lengths, and tree nodes of six int16 box bounds and two int32 links; missing bytes are 0.
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/ode_tri_meshes.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    template <class T>
    T next() {
        T value{};
        std::size_t n = _at < _size ? std::min(sizeof(T), _size - _at) : 0;
        if (n)
            std::memcpy(&value, _data + _at, n);
        _at += sizeof(T);
        return value;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

class MeshUser : public ePhysicsStepClient {
public:
    bool needsStaticTriMeshes() override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    initOdeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint8_t kind = in.next<std::uint8_t>();
    const int vertexCount = in.next<std::uint8_t>() * 2;
    const int indexCount = in.next<std::uint8_t>() * 3;
    const int stripCount = in.next<std::uint8_t>() / 4;
    const int nodeCount = in.next<std::uint8_t>() * 4;

    eRef<eGeoSet> set(new eGeoSet);
    eRef<e3fXArray> points(new e3fXArray(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        float x = in.next<std::int16_t>(), y = in.next<std::int16_t>(), z = in.next<std::int16_t>();
        points->data[i] = ePoint4(x, y, z, 1.0f);
    }
    set->setPoints(points);
    set->numVertices = vertexCount;
    if (kind & 2) {
        set->indices = new eGeoArray<ushort>(indexCount);
        for (int i = 0; i < indexCount; ++i)
            set->indices->data[i] = in.next<std::uint16_t>();
    }
    if (kind & 1) {
        set->strips = new eGeoArray<ushort>(stripCount);
        for (int i = 0; i < stripCount; ++i)
            set->strips->data[i] = in.next<std::uint16_t>() % 64;
    }
    if (nodeCount > 0) {
        eRef<eAABBTree> tree(new eAABBTree(nodeCount));
        for (int i = 0; i < nodeCount; ++i) {
            eAABBNode& node = tree->data[i];
            for (float& bound : node.min)
                bound = in.next<std::int16_t>();
            for (float& bound : node.max)
                bound = in.next<std::int16_t>();
            node.left = in.next<std::int32_t>();
            node.right = in.next<std::int32_t>();
        }
        set->setAABBTree(tree);
    }

    std::vector<int> indices;
    MeshUser user;
    try {
        registerPhysicsStepClient(&user);
        eOdeWorld& world = theOdeWorld();
        if (collectOdeTriangles(*set, indices)) {
            if (world.addLevelMesh(points->data, vertexCount, indices, ODE_SOLID, nullptr, points,
                                   "fuzzed") >= 0) {
                dxBody* ball = createOdeSphereBody(world, 50.0f, 1.0f, "ball");
                setOdeBodyPosition(ball, ePoint3(0.0f, 0.0f, 0.0f));
                world.collide();
            }
        }
        const eAABBTree* tree = getAABBTree(*set);
        findTrianglesInBox(*set, tree, eBox3(ePoint3(-1000, -1000, -1000), ePoint3(1000, 1000, 1000)));
        float t = 0.0f;
        std::uint32_t reference = 0;
        intersectSegment(*set, tree, ePoint3(0, 0, 30000), ePoint3(0, 0, -30000), t, reference);
    } catch (const eException&) {
    }
    unregisterPhysicsStepClient(&user);
    return 0;
}

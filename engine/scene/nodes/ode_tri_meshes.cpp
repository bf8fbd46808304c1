/*
 * Turns triangle meshes of the current scene into level meshes of the physics world. A traversal
 * hands nodes to the converter, which filters them by type, collidability, material, parent and
 * name; a survivor has its triangles collected and checked, its vertices shared or transformed,
 * and its surface translated to geom flags before the world receives it. The link object at file
 * scope lets the physics world start this conversion itself, once it has been installed.
 */
#include "engine/scene/nodes/ode_tri_meshes.h"

#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tri_action.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/ode_world.h"
#include "engine/world/surface_material.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <chrono>
#include <cstdio>
#include <strings.h>

namespace {

bool theVerbose = false;

std::int64_t nowTicks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

class CollectTriangles : public eTriAction {
public:
    CollectTriangles(const ePoint4* points, int count, std::vector<int>& out)
        : _points(points), _count(count), _out(out) {}

    void visitTriangleIndices(eGeoSet*, int e, int f, int h) override {
        // The range check must come before the vertices are read below. A bad index does not stop
        // the walk, so later triangles may still be appended; the caller discards the list when
        // the flag is set.
        if (e < 0 || f < 0 || h < 0 || e >= _count || f >= _count || h >= _count) {
            bad = true;
            return;
        }
        ePoint3 ve = at(e), vf = at(f), vh = at(h);
        ePoint3 n = (vf - ve).cross(vh - ve);
        // The cross product's length is twice the area. Legs of 0.5 and 0.5 at a right angle give
        // 0.25, squared 0.0625, and are dropped; legs of 1 and 1 give 1 and are kept.
        if (n.dot(n) < 0.1f)
            return;
        _out.push_back(e);
        _out.push_back(f);
        _out.push_back(h);
    }

    bool bad = false;

private:
    ePoint3 at(int i) const { return ePoint3(_points[i].x, _points[i].y, _points[i].z); }

    const ePoint4* _points;
    int _count;
    std::vector<int>& _out;
};

class LevelMeshLink : public eOdeLevelMeshLink {
public:
    void buildAllOdeTriMeshes(eOdeWorld& world) override { ::buildAllOdeTriMeshes(world); }
    bool isMeshEnabled(const void* node) const override {
        return static_cast<const eNode*>(node)->isEnabled();
    }
};

// The installer passes out this object's address, so it has static storage and outlives the call.
LevelMeshLink theLink;

} // namespace

// A set without a vertex array counts as success with an empty list; false is kept for bad
// indices.
bool collectOdeTriangles(const eGeoSet& set, std::vector<int>& indices) {
    indices.clear();
    const e3fXArray* points = set.points[set.currentCopy];
    if (!points)
        return true;
    int triangles = set.getNumTriangles();
    if (triangles > 0)
        indices.reserve(std::size_t(triangles) * 3);
    CollectTriangles collect(points->data, points->count, indices);
    const_cast<eGeoSet&>(set).forEachTriangle(collect);
    if (collect.bad)
        indices.clear();
    return !collect.bad;
}

int buildOdeTriMesh(eOdeWorld& world, eTriMesh* node, const eSRP& srp, bool inScene) {
    eGeoSet* set = node->getGeoSet();
    const e3fXArray* points = set ? set->points[set->currentCopy].get() : nullptr;
    eString path = node->getScenePath();
    if (!points)
        return -1;
    std::vector<int> indices;
    if (!collectOdeTriangles(*set, indices)) {
        eWarningf("Mesh \"%s\": an index is not below the vertex count %d; it has no physics mesh.",
                  path.c_str(), points->count);
        return -1;
    }
    // The reference keeps the array alive through the call. For a scene mesh it is the node's own
    // array, so nothing here may write to it; the branch below puts a fresh array in its place
    // before storing moved points.
    eRef<e3fXArray> vertices(const_cast<e3fXArray*>(points));
    if (!inScene) {
        vertices = new e3fXArray(points->count);
        for (int i = 0; i < points->count; ++i) {
            const ePoint4& v = points->data[i];
            ePoint3 p = srp.transformPoint(ePoint3(v.x, v.y, v.z));
            vertices->data[i] = ePoint4(p.x, p.y, p.z, 1.0f);
        }
    }
    const eMaterial* material = node->getMaterial();
    std::uint32_t kind = material ? material->surface.kind : 0;
    std::uint32_t step = material ? material->surface.step : 0;
    std::uint32_t flags = surfaceKindToGeomFlags(kind) | stepSurfaceToGeomFlags(step);
    int index = world.addLevelMesh(vertices->data, vertices->count, std::move(indices), flags, node,
                                   vertices.get(), path.c_str());
    // Bit 8 is added to the node's existing flags, and not before the world has accepted the mesh.
    if (index >= 0 && (flags & ODE_NO_RESPONSE))
        node->setNoCollideFlags(std::uint16_t(node->getNoCollideFlags() | 8));
    return index;
}

eConvertToOdeTriMeshes::eConvertToOdeTriMeshes(eOdeWorld& world) : _world(world), _stamp(nowTicks()) {}

double eConvertToOdeTriMeshes::seconds() const {
    // Ticks times the clock's period give seconds: with a nanosecond period, 2,000,000 ticks are
    // 0.002.
    return double(nowTicks() - _stamp) * std::chrono::steady_clock::period::num /
           std::chrono::steady_clock::period::den;
}

int eConvertToOdeTriMeshes::apply(eNode* node) {
    if (!node->isKindOf(&eTriMesh::typeInfo) || !node->isCollidable())
        return 0;
    auto* mesh = static_cast<eTriMesh*>(node);
    const eMaterial* material = mesh->getMaterial();
    if (material && (material->surface.kind & eSurfaceMaterial::WATER))
        return 0;
    ++_accepted;
    eTransform* parent = mesh->getParentTransform();
    // True just for a direct child of the scene. A mesh without a parent is not in the scene, so
    // it needs the name prefix and is copied with the identity transform.
    bool inScene = parent && parent == eScene::current();
    // Compares the first 11 characters without regard to case, so "Kolizja_ODE_01" passes.
    if (!inScene && strncasecmp(node->getName().c_str(), "kolizja_ode", 11) != 0)
        return 0;
    eSRP srp = parent ? getSRPToActor(parent) : eSRP::identity();
    if (theVerbose) {
        setConsoleColorYellow();
        std::printf("        building ode-trimesh '%s'\n", node->getScenePath().c_str());
        std::fflush(stdout);
        setConsoleColorDefault();
    }
    buildOdeTriMesh(_world, mesh, srp, inScene);
    return 0;
}

void buildAllOdeTriMeshes(eOdeWorld& world) {
    eConvertToOdeTriMeshes action(world);
    // Without a current scene the summary is still printed, with 0 meshes.
    if (eScene* scene = eScene::current())
        scene->traverse(action);
    std::printf("ConvertToOdeTriMeshes: %i mesh(es), %6.3f s\n", action.accepted(), action.seconds());
    std::fflush(stdout);
}

void setOdeVerbose(bool on) noexcept {
    theVerbose = on;
}

bool isOdeVerbose() noexcept {
    return theVerbose;
}

void installOdeLevelMeshLink() {
    setOdeLevelMeshLink(&theLink);
}

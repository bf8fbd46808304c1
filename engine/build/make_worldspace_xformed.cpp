/*
 * Gathers the static meshes of each plain group or environment under a new "#ws" transform, then
 * closes the gaps that rounding can open between such pieces. Without a start zone the scene is
 * left untouched. One traversal moves and rounds the meshes and remembers each new transform; the
 * transforms are compared pairwise only when it has ended, since any two may touch. Vertices at
 * equal positions collect outward directions in a shared list, and the pushes come last, so that
 * the exact comparisons see rounded positions only.
 */
#include "engine/build/make_worldspace_xformed.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/geometry/tri_action.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "platform/fatal_error.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The collision surface that kills; such meshes keep their place.
constexpr std::uint32_t KILL_SURFACE = 0x10000000;

// Rounds towards negative infinity, on both sides of zero alike: 1.3 becomes 5.2, then 5, then
// 1.25, while -0.1 becomes -0.4, then -1, then -0.25.
float floorToStep(float v) {
    return std::floor(v * WS_VERTEX_STEPS) / WS_VERTEX_STEPS;
}

// Matches box zones named "ZS:..." or "XS:...", in capitals. The tests stop at the first mismatch,
// so a shorter name is not read past its terminator.
bool isStartZone(eNode* node) {
    if (!node->isKindOf(&eBoxZone::typeInfo))
        return false;
    const char* name = node->getName().c_str();
    return (name[0] == 'Z' || name[0] == 'X') && name[1] == 'S' && name[2] == ':';
}

class FindStartZone final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!isStartZone(node))
            return TRAVERSE_CONTINUE;
        found = true;
        return TRAVERSE_STOP;
    }
    bool found = false;
};

// The meshes a "#ws" transform holds, in order.
std::vector<eTriMesh*> meshesOf(eTransform* transform) {
    std::vector<eTriMesh*> meshes;
    for (int i = 0; i < transform->childCount(); ++i)
        if (transform->child(i)->isKindOf(&eTriMesh::typeInfo))
            meshes.push_back(static_cast<eTriMesh*>(transform->child(i)));
    return meshes;
}

// Has to follow each edit of a mesh's positions: the tree, the bound and the box are derived from
// them, and closeCracks picks its candidate pairs by bounds and boxes.
void meshMoved(eTriMesh* mesh) {
    mesh->getGeoSet()->rebuildAABBTree();
    mesh->markBoundDirty();
    mesh->invalidateBox();
}

// Gathers at plain groups and environments. A scene node is passed through without gathering its
// own meshes, and any other group type is skipped with everything below it; that includes
// transforms, and so the "#ws" nodes created here.
class MakeWorldspaceXformed final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&eGroup::typeInfo) || node->isKindOf(&eScene::typeInfo))
            return TRAVERSE_CONTINUE;
        const eTypeInfo* type = node->getTypeInfo();
        if (type != &eGroup::typeInfo && type != &eEnvironment::typeInfo)
            return TRAVERSE_SKIP_CHILDREN;
        gather(static_cast<eGroup*>(node));
        return TRAVERSE_CONTINUE;
    }

    // Pushes the vertices the pieces share outwards; prints the counts.
    void closeCracks();

    WorldspaceCounts counts;

private:
    struct ConnectPoint {
        eTriMesh* mesh;
        int vertex;
        ePoint3 direction;
    };

    // Creates the transform with the first suitable mesh, so a group without any gets none. The
    // index advances only past children that stay, because detaching one shifts the next into its
    // place.
    void gather(eGroup* group) {
        eRef<eTransform> ws;
        for (int i = 0; i < group->childCount();) {
            eNode* child = group->child(i);
            if (child->isKindOf(&eTriMesh::typeInfo) && movable(static_cast<eTriMesh*>(child))) {
                if (static_cast<eTriMesh*>(child)->getGeoSet()->packedVertices)
                    eErrorf("makeWorldspaceXformed: %s - compiled geoset.", child->getFullName().c_str());
                if (!ws)
                    ws = new eTransform(eString("#ws"));
                eRef<eNode> held(child);
                group->detachChild(child);
                ws->attachChild(child);
                ++counts.meshesMoved;
                continue;
            }
            // Edges stay in the group and are rounded in place. They still meet the meshes,
            // because the transform's position is a multiple of 1024 and therefore of the quarter
            // step.
            if (child->isKindOf(&eGeoEdge::typeInfo))
                roundEdge(static_cast<eGeoEdge*>(child));
            ++i;
        }
        if (!ws)
            return;
        group->attachChild(ws);
        centre(ws);
        _created.push_back(ws);
        ++counts.transforms;
    }

    // A set with a second owner is refused, since moving its points would move the other owner's
    // geometry too; so is one under a modifier, or one without points in its current copy.
    static bool movable(eTriMesh* mesh) {
        eMaterial* material = mesh->getMaterial();
        if (material && (material->surface.kind & KILL_SURFACE))
            return false;
        eGeoSet* set = mesh->getGeoSet();
        return set && set->refCount() == 1 && !mesh->getModifier() && set->points[set->currentCopy];
    }

    static void roundEdge(eGeoEdge* edge) {
        if (!edge->edgePoints)
            return;
        if (edge->edgePoints->refCount() != 1)
            eErrorf("%s: eGeoEdge->getPointArray() != 1 (%i).", edge->getFullName().c_str(),
                    edge->edgePoints->refCount());
        for (int i = 0; i < edge->edgePoints->count; ++i) {
            ePoint4& p = edge->edgePoints->data[i];
            p.x = floorToStep(p.x);
            p.y = floorToStep(p.y);
            p.z = floorToStep(p.z);
        }
    }

    // Picks the grid point at or below the middle of the joint box and makes the vertices relative
    // to it. Meshes spanning x 1500 to 2100 have their middle at 1800, which snaps to 1024; a
    // vertex at 1500.3 becomes 476.3 and is stored as 476.25.
    static void centre(eTransform* ws) {
        std::vector<eTriMesh*> meshes = meshesOf(ws);
        eBox3 box(ePoint3(1, 1, 1), ePoint3(0, 0, 0));
        for (eTriMesh* mesh : meshes)
            box.merge(mesh->getLocalBox());
        ePoint3 centre((box.minimum.x + box.maximum.x) / 2, (box.minimum.y + box.maximum.y) / 2,
                       (box.minimum.z + box.maximum.z) / 2);
        centre = ePoint3(WS_GRID * std::floor(centre.x / WS_GRID), WS_GRID * std::floor(centre.y / WS_GRID),
                         WS_GRID * std::floor(centre.z / WS_GRID));
        for (eTriMesh* mesh : meshes) {
            eGeoSet* set = mesh->getGeoSet();
            e3fXArray* points = writableArray(set->points[set->currentCopy]);
            if (!points)
                continue;
            for (int i = 0; i < points->count; ++i) {
                ePoint4& p = points->data[i];
                p.x = floorToStep(p.x - centre.x);
                p.y = floorToStep(p.y - centre.y);
                p.z = floorToStep(p.z - centre.z);
            }
            meshMoved(mesh);
        }
        // Local and world position can take the same value because the traversal enters no
        // transform on its way down: only scenes, plain groups and environments lead to a gathered
        // group.
        eSRP srp = ws->getLocalSRP();
        srp.position = centre;
        ws->setSRP(srp);
        eSRP world = ws->getWorldSRP();
        world.position = centre;
        ws->setWorldSRP(world);
        ws->markBoundDirty();
    }

    void connectMeshes(eTriMesh* a, eTransform* wsA, eTriMesh* b, eTransform* wsB);
    void addDirections(eTriMesh* mesh, const std::vector<int>& shared);

    std::vector<eRef<eTransform>> _created;
    std::vector<ConnectPoint> _points;
    // Finds the entry of a mesh's vertex in _points, so a vertex shared with several pieces is
    // pushed once, not once per neighbour.
    std::map<std::pair<eTriMesh*, int>, std::size_t> _pointIndex;
};

// Exact float equality as the key of a hash map: both zeros are one key, and a coordinate that
// is not a number never equals anything.
struct ExactKey {
    std::uint32_t x, y, z;
    bool operator==(const ExactKey&) const = default;
};
struct ExactKeyHash {
    std::size_t operator()(const ExactKey& k) const {
        return std::size_t(k.x) * 73856093u ^ std::size_t(k.y) * 19349663u ^ std::size_t(k.z) * 83492791u;
    }
};
bool exactKey(float x, float y, float z, ExactKey& key) {
    if (std::isnan(x) || std::isnan(y) || std::isnan(z))
        return false;
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v == 0.0f ? 0.0f : v); };
    key = {bits(x), bits(y), bits(z)};
    return true;
}

// Looks up each vertex of A among those of B, in B's frame. With A at x 1024 and B at 2048 the
// offset is -1024, so A's vertex at 1024 finds B's vertex at 0. Exact comparison works because
// vertices lie on quarters and origins on multiples of 1024, which floats below 4194304 hold
// without error.
void MakeWorldspaceXformed::connectMeshes(eTriMesh* a, eTransform* wsA, eTriMesh* b, eTransform* wsB) {
    const e3fXArray* pointsA = a->getGeoSet()->points[a->getGeoSet()->currentCopy];
    const e3fXArray* pointsB = b->getGeoSet()->points[b->getGeoSet()->currentCopy];
    if (!pointsA || !pointsB)
        return;
    const ePoint3 offset = wsA->getLocalSRP().position - wsB->getLocalSRP().position;
    std::unordered_map<ExactKey, std::vector<int>, ExactKeyHash> verticesOfB;
    for (int j = 0; j < pointsB->count; ++j) {
        ExactKey key;
        const ePoint4& q = pointsB->data[j];
        if (exactKey(q.x, q.y, q.z, key))
            verticesOfB[key].push_back(j);
    }
    // Pairs in the order a walk over every vertex of A, and within it of B, finds them.
    std::vector<int> sharedA;
    std::vector<int> sharedB;
    for (int i = 0; i < pointsA->count; ++i) {
        const ePoint4& p = pointsA->data[i];
        ExactKey key;
        if (!exactKey(offset.x + p.x, offset.y + p.y, offset.z + p.z, key))
            continue;
        auto found = verticesOfB.find(key);
        if (found == verticesOfB.end())
            continue;
        for (int j : found->second) {
            sharedA.push_back(i);
            sharedB.push_back(j);
        }
    }
    if (sharedA.empty())
        return;
    addDirections(a, sharedA);
    addDirections(b, sharedB);
}

// Every corner on a shared vertex adds the direction that points away from its triangle.
void MakeWorldspaceXformed::addDirections(eTriMesh* mesh, const std::vector<int>& shared) {
    // Feeds the owner's direction sums from the triangles of one mesh. If a vertex is shared with
    // several pieces, the same corners are added again for each; that lengthens the sum without
    // turning it, and the final normalising removes the extra length.
    class Corners final : public eTriAction {
    public:
        Corners(MakeWorldspaceXformed& owner, eTriMesh* mesh, const std::vector<int>& shared)
            : _owner(owner), _mesh(mesh),
              _points(*mesh->getGeoSet()->points[mesh->getGeoSet()->currentCopy]) {
            _marked.assign(std::size_t(_points.count), false);
            for (int v : shared)
                _marked[std::size_t(v)] = true;
        }
        void visitTriangleIndices(eGeoSet*, int i0, int i1, int i2) override {
            corner(i0, i1, i2);
            corner(i1, i2, i0);
            corner(i2, i0, i1);
        }

    private:
        ePoint3 at(int i) const {
            const ePoint4& p = _points.data[i];
            return ePoint3(p.x, p.y, p.z);
        }
        void corner(int p, int q1, int q2) {
            // Indices beyond the positions (a damaged set) have no corner to push.
            if (p < 0 || p >= _points.count || !_marked[std::size_t(p)] || q1 < 0 || q2 < 0 ||
                q1 >= _points.count || q2 >= _points.count)
                return;
            // Both edges are cut to unit length first, so a long edge pulls no harder than a short
            // one. A corner at (0,0) with neighbours at (4,0) and (0,8) gets (-1,0) plus (0,-1),
            // normalised to about (-0.71,-0.71).
            ePoint3 direction = ((at(p) - at(q1)).normalized() + (at(p) - at(q2)).normalized()).normalized();
            auto key = std::make_pair(_mesh, p);
            auto found = _owner._pointIndex.find(key);
            if (found == _owner._pointIndex.end()) {
                found = _owner._pointIndex.emplace(key, _owner._points.size()).first;
                _owner._points.push_back({_mesh, p, ePoint3(0, 0, 0)});
            }
            _owner._points[found->second].direction += direction;
        }

        MakeWorldspaceXformed& _owner;
        eTriMesh* _mesh;
        const e3fXArray& _points;
        std::vector<bool> _marked;
    };
    Corners corners(*this, mesh, shared);
    mesh->getGeoSet()->forEachTriangle(corners);
}

// Compares each pair of transforms once, narrowing from spheres to boxes to exact vertices. Meshes
// under the same transform are not compared with each other.
void MakeWorldspaceXformed::closeCracks() {
    for (std::size_t i = 0; i < _created.size(); ++i)
        for (std::size_t j = i + 1; j < _created.size(); ++j) {
            eTransform* first = _created[i];
            eTransform* second = _created[j];
            const eSphere& s1 = first->getBound();
            const eSphere& s2 = second->getBound();
            // Must come before the squared test below, where a negative radius would lose its
            // sign.
            if (s1.radius < 0 || s2.radius < 0)
                continue;
            ePoint3 d = s1.centre - s2.centre;
            float reach = s1.radius + s2.radius;
            if (reach * reach < d.dot(d))
                continue;
            const ePoint3 p1 = first->getLocalSRP().position;
            const ePoint3 p2 = second->getLocalSRP().position;
            for (eTriMesh* a : meshesOf(first))
                for (eTriMesh* b : meshesOf(second)) {
                    const eBox3& boxA = a->getLocalBox();
                    const eBox3& boxB = b->getLocalBox();
                    eBox3 movedA(boxA.minimum + p1, boxA.maximum + p1);
                    eBox3 movedB(boxB.minimum + p2, boxB.maximum + p2);
                    if (movedA.intersects(movedB))
                        connectMeshes(a, first, b, second);
                }
        }
    std::printf(" - %i wsTransforms\n", int(_created.size()));
    for (const eRef<eTransform>& ws : _created)
        for (eTriMesh* mesh : meshesOf(ws)) {
            bool moved = false;
            for (const ConnectPoint& point : _points) {
                if (point.mesh != mesh)
                    continue;
                // The array exists, because connectMeshes adds points only for meshes that have
                // one.
                e3fXArray* points = writableArray(mesh->getGeoSet()->points[mesh->getGeoSet()->currentCopy]);
                ePoint3 push = point.direction.normalized() * WS_CRACK_PUSH;
                ePoint4& p = points->data[point.vertex];
                p.x += push.x;
                p.y += push.y;
                p.z += push.z;
                moved = true;
            }
            if (moved)
                meshMoved(mesh);
        }
    counts.connectPoints = int(_points.size());
    std::printf(" - %i connectPts\n", counts.connectPoints);
}

} // namespace

WorldspaceCounts makeWorldspaceXformed(eNode* root) {
    auto started = std::chrono::steady_clock::now();
    FindStartZone zone;
    root->traverse(zone);
    if (!zone.found) {
        std::printf("makeWorldspaceXformed: no startZone, not processing...\n");
        std::fflush(stdout);
        return {};
    }
    // The traversal has to finish first: closeCracks pairs up all the transforms it created.
    MakeWorldspaceXformed action;
    root->traverse(action);
    action.closeCracks();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("makeWorldspaceXformed: %f\n", seconds);
    std::fflush(stdout);
    return action.counts;
}

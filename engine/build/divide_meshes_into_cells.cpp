/*
 * Cuts the scene's meshes along the walls of its visibility cells, so that each piece inside a
 * cell carries that cell's layer bit. visit() walks the groups with their accumulated transforms,
 * moves each cell's planes into the group's space and passes the group's meshes to
 * divideMeshesByPlaneSet(). That sorts out meshes by bounding sphere, then by vertices, and leaves
 * the crossing ones to cutMesh() and its Cutter. What lies inside is finished and drops out; the
 * rest goes on to the next cell, so the order of the cells decides who gets a shared region.
 */
#include "engine/build/divide_meshes_into_cells.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/geometry/volume_data.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/path.h"
#include "lang/cloner.h"
#include "lang/math/matrix4.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

using Clock = std::chrono::steady_clock;

// Within this of a plane a point counts as lying on it.
constexpr float ON_PLANE = 1.0f;

// Seconds summed over one run. The spans overlap: end includes the endEdit() calls made by
// cutMesh(), which also count as weld, strip and tree.
struct Timers {
    double weld = 0, strip = 0, tree = 0, cut = 0, end = 0;
};
Timers timers;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

float valueAt(const ePlane& plane, const ePoint4& p) {
    return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.d;
}

enum Side { FRONT, ON, BEHIND };
// The limits themselves belong to the sides: 1.0 is FRONT, -1.0 is BEHIND, and only values
// strictly between them are ON.
Side sideOf(float v) {
    return v >= ON_PLANE ? FRONT : v <= -ON_PLANE ? BEHIND : ON;
}

void addCellMask(eNode* node, std::uint32_t mask) {
    node->addLayerBits(std::int32_t(mask));
}

// Brings a mesh back into its final form after its triangles changed. Welding comes first, since
// every cut edge got new vertices for each triangle separately, and the strips should be built on
// the merged ones. The box, the bound and an existing tree describe the old triangles and are
// renewed after that.
void endEdit(eTriMesh* mesh) {
    eGeoSet* set = mesh->getGeoSet();
    auto started = Clock::now();
    eWeldRequest request;
    request.mesh = set;
    request.tolerance = 0.01f;
    request.fullCompare = true;
    request.name = mesh->getName().c_str();
    weldVertices(request);
    timers.weld += secondsSince(started);
    started = Clock::now();
    mesh->stripify();
    mesh->invalidateBox();
    mesh->markBoundDirty();
    timers.strip += secondsSince(started);
    started = Clock::now();
    if (set->aabbTree)
        set->rebuildAABBTree();
    timers.tree += secondsSince(started);
}

// An empty list gives an array of length 0; the copy is skipped then, because the vector's data
// pointer may be null.
eGeoArray<ushort>* indexArrayOf(const std::vector<ushort>& list) {
    auto* array = new eGeoArray<ushort>(int(list.size()));
    if (!list.empty())
        std::memcpy(array->data, list.data(), list.size() * sizeof(ushort));
    return array;
}

int triangleCount(const eTriMesh* mesh) {
    const eGeoSet* set = mesh->getGeoSet();
    return set->indices ? set->indices->count / 3 : 0;
}

// The triangles of one mesh cut by a cell's uncertain planes into what lies inside and outside.
class Cutter {
public:
    Cutter(eTriMesh* mesh, const std::vector<const ePlane*>& planes) : _mesh(mesh), _planes(planes) {}

    void run() {
        eGeoSet* set = _mesh->getGeoSet();
        // The code below reads the indices as separate triples, which strips are not.
        set->destripify();
        std::vector<ushort> work;
        if (set->indices)
            work.assign(set->indices->data, set->indices->data + set->indices->count);
        else
            for (int v = 0; v + 3 <= set->numVertices; ++v)
                work.push_back(ushort(v));
        // Drops an incomplete triple at the end: 7 indices become 6.
        work.resize(work.size() / 3 * 3);
        // The list grows while it is read: split() appends the pieces it keeps, and they are
        // tested here against all planes again. The size must therefore be asked for on each turn.
        for (std::size_t t = 0; t < work.size(); t += 3) {
            // Copied out, because appending to work can move its storage and would leave a pointer
            // into it dangling.
            const ushort tri[3] = {work[t], work[t + 1], work[t + 2]};
            place(tri, work);
        }
    }

    // Both lists hold index triples into the same vertices, those of the mesh including the ones
    // added by cuts.
    std::vector<ushort> inside;
    std::vector<ushort> outside;

private:
    ePoint4 point(int v) const { return _mesh->getGeoSet()->points[0]->data[v]; }

    // Sends one triangle to inside, outside or split(). All planes are asked before any cut, so a
    // triangle that a later plane rules out is not divided first.
    void place(const ushort tri[3], std::vector<ushort>& work) {
        const ePlane* splitter = nullptr;
        bool anyBehind = false;
        for (const ePlane* plane : _planes) {
            int front = 0, behind = 0;
            for (int k = 0; k < 3; ++k) {
                Side side = sideOf(valueAt(*plane, point(tri[k])));
                front += side == FRONT;
                behind += side == BEHIND;
            }
            // No corner clearly in front is enough to be outside, even without one behind: the
            // values 0.5, -0.2 and -8 are out, and so is a triangle lying flat on the plane.
            if (front == 0) {
                outside.insert(outside.end(), tri, tri + 3);
                return;
            }
            if (behind > 0 && !splitter)
                splitter = plane;
            anyBehind = anyBehind || behind > 0;
        }
        // Corners within the tolerance do not count as behind, so 5, 3 and -0.9 stay inside uncut.
        if (!anyBehind) {
            inside.insert(inside.end(), tri, tri + 3);
            return;
        }
        split(tri, *splitter, work);
    }

    // Adds the vertex where an edge meets the plane and returns its index. The first vertex must
    // be FRONT and the second BEHIND, so vf - vb is at least 2 and the division is always defined.
    int crossing(int front, int behind, const ePlane& plane) {
        eGeoSet* set = _mesh->getGeoSet();
        // Indices are ushort: at 65535 vertices the new one still gets index 65535, at 65536 there
        // is no number left for it.
        if (set->numVertices >= 0x10000)
            eErrorf("buildVis3_divideMeshesIntoCells: mesh '%s' - more than %i vertices.",
                    _mesh->getName().c_str(), 0x10000);
        const float vf = valueAt(plane, point(front));
        const float vb = valueAt(plane, point(behind));
        // With vf = 3 and vb = -1 the factor is 3 / 4 = 0.75, three quarters of the way from front
        // to behind, where the value is 3 - 0.75 * 4 = 0.
        return set->addInterpolatedVertex(front, behind, vf / (vf - vb));
    }

    // Needs a corner in front and one behind, which place() has made sure of. Parts behind the
    // plane are final and go to outside; parts in front go back to work, as other planes may still
    // cut them. The new vertices lie on this plane and count as ON, so the same plane does not
    // split those parts again, and the work comes to an end.
    void split(const ushort tri[3], const ePlane& plane, std::vector<ushort>& work) {
        Side side[3];
        for (int k = 0; k < 3; ++k)
            side[k] = sideOf(valueAt(plane, point(tri[k])));
        int behind = 0, front = 0;
        for (Side s : side) {
            behind += s == BEHIND;
            front += s == FRONT;
        }
        // Rotations keep the winding.
        auto rotated = [&](int start, int k) { return int(tri[(start + k) % 3]); };
        auto sideAt = [&](int start, int k) { return side[(start + k) % 3]; };
        auto emit = [](std::vector<ushort>& to, int a, int b, int c) {
            to.insert(to.end(), {ushort(a), ushort(b), ushort(c)});
        };
        if (behind == 1) {
            int s = 0;
            while (side[s] != BEHIND)
                ++s;
            // Turned so that the corner behind comes first, which leaves fewer arrangements to
            // handle.
            const int b = rotated(s, 0), p = rotated(s, 1), q = rotated(s, 2);
            // The third corner is ON, so the cut runs through it: one new vertex and two triangles
            // are enough.
            if (front == 1) {
                if (sideAt(s, 1) == ON) {
                    const int x = crossing(q, b, plane);
                    emit(outside, b, p, x);
                    emit(work, p, q, x);
                } else {
                    const int x = crossing(p, b, plane);
                    emit(outside, b, x, q);
                    emit(work, x, p, q);
                }
            } else {
                // Two corners in front leave a four-sided part x1, p, q, x2, which is divided
                // along x1-q.
                const int x1 = crossing(p, b, plane);
                const int x2 = crossing(q, b, plane);
                emit(outside, b, x1, x2);
                emit(work, x1, p, q);
                emit(work, x1, q, x2);
            }
        } else {
            // Two corners are behind here and exactly one is in front. The roles are swapped: the
            // tip at f is kept and the four-sided part goes outside.
            int s = 0;
            while (side[s] != FRONT)
                ++s;
            const int f = rotated(s, 0), p = rotated(s, 1), q = rotated(s, 2);
            const int x1 = crossing(f, p, plane);
            const int x2 = crossing(f, q, plane);
            emit(work, f, x1, x2);
            emit(outside, x1, p, q);
            emit(outside, x1, q, x2);
        }
    }

    eTriMesh* _mesh;
    // A reference, so the caller's list of planes must outlive the Cutter.
    const std::vector<const ePlane*>& _planes;
};

// True when the whole mesh lies in the cell (it is done); otherwise the inside part, if any, is a
// new node after it and the mesh keeps the rest.
bool cutMesh(eTriMesh* mesh, const std::vector<const ePlane*>& planes, std::uint32_t cellBit,
             eVisCell& cell) {
    auto started = Clock::now();
    Cutter cutter(mesh, planes);
    cutter.run();
    timers.cut += secondsSince(started);
    started = Clock::now();
    eGeoSet* set = mesh->getGeoSet();
    bool whole = false;
    if (cutter.outside.empty()) {
        set->indices = indexArrayOf(cutter.inside);
        addCellMask(mesh, cellBit);
        endEdit(mesh);
        cell.weight += triangleCount(mesh);
        whole = true;
    } else if (cutter.inside.empty()) {
        // Nothing to hand to the cell. The indices are still replaced, since the Cutter has taken
        // the strips apart, and the caller marks the mesh as changed so that endEdit() follows
        // later.
        set->indices = indexArrayOf(cutter.outside);
    } else {
        eCloner cloner;
        eRef<eTriMesh> clone(static_cast<eTriMesh*>(cloner.clone(mesh)));
        eCloner setCloner;
        // The clone needs a geometry set of its own, because the two nodes go on with different
        // index lists. It is taken after the cutting, so that the new vertices are in it.
        clone->geoSet = static_cast<eGeoSet*>(setCloner.clone(set));
        clone->getGeoSet()->indices = indexArrayOf(cutter.inside);
        eGroup* parent = mesh->getParent();
        parent->attachChild(clone, parent->indexOfChild(mesh) + 1);
        addCellMask(clone, cellBit);
        // The clone is complete and gets its final form now; the mesh may be cut again by later
        // cells and waits for that.
        endEdit(clone);
        cell.weight += triangleCount(clone);
        set->indices = indexArrayOf(cutter.outside);
    }
    timers.end += secondsSince(started);
    return whole;
}

// A reference count of 1 means that no other holder shares the geometry; cutting a shared set
// would change the other users' triangles as well.
bool qualifies(eNode* node) {
    if (!node->isKindOf(&eTriMesh::typeInfo))
        return false;
    auto* mesh = static_cast<eTriMesh*>(node);
    const eGeoSet* set = mesh->getGeoSet();
    return !mesh->getModifier() && set && set->refCount() == 1 && set->points[0] &&
           !strStartsWithNoCase(mesh->getName().c_str(), "naviMesh");
}

bool skipsSubtree(eTransform* transform) {
    if (transform->getSRPCtrl() || transform->isKindOf(&eProxy::typeInfo))
        return true;
    if (transform->isKindOf(&ePivot::typeInfo) &&
        (static_cast<ePivot*>(transform)->getOuterCtrl() || !transform->hasFlags(eNode::INHERIT_SRP)))
        return true;
    // Actors are skipped with all their children, also when no script name is found. The one
    // exception is the script named here; it is written in lower case because the path is
    // normalised to that.
    if (transform->isKindOf(&Actor::typeInfo)) {
        eString script;
        if (!actorScriptLink().scriptName(transform, script) ||
            normalizePath(script, PATH_LOWER) != eString("scripts\\watermirrormodyfier.def"))
            return true;
    }
    return false;
}

// The plane's value at a local point equals its value at the point's world position.
ePlane toLocal(const ePlane& plane, const eMatrix4& world) {
    // Multiplies the matrix by the plane as a column. Moved by 10 along x, the plane x - 12
    // becomes x - 2: the local point 2 and its world position 12 both give 0. Under a scale the
    // normal is not brought back to length 1, so the values remain world distances and ON_PLANE
    // keeps its meaning.
    float l[4];
    const float p[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
    for (int j = 0; j < 4; ++j)
        l[j] = world[j][0] * p[0] + world[j][1] * p[1] + world[j][2] * p[2] + world[j][3] * p[3];
    return ePlane(ePoint3(l[0], l[1], l[2]), l[3]);
}

void visit(eScene* scene, eNode* node, const eSRP& parent) {
    // Meshes are handled from their parent group, which is where the cut pieces are attached, so
    // other nodes end the walk.
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    eSRP accumulated = parent;
    if (node->isKindOf(&eTransform::typeInfo)) {
        auto* transform = static_cast<eTransform*>(node);
        if (skipsSubtree(transform))
            return;
        // The local transform is applied first and the parent's after it, the same order toLocal()
        // expects of the matrix.
        accumulated = transform->getLocalSRP() * parent;
    }
    auto* group = static_cast<eGroup*>(node);
    std::vector<eTriMesh*> meshes;
    for (int i = 0; i < group->childCount(); ++i)
        if (qualifies(group->child(i)))
            meshes.push_back(static_cast<eTriMesh*>(group->child(i)));
    if (!meshes.empty()) {
        // Runs parallel to meshes, one entry each: 1 means that the mesh was cut and still waits
        // for its endEdit(). Both lists shrink together.
        std::vector<std::uint8_t> changed(meshes.size(), 0);
        const eMatrix4 world = accumulated.toMatrix4();
        for (int c = 0; c < scene->visCells.count(); ++c) {
            eVisCell& cell = scene->visCells[c];
            // A cell without a volume has no walls to hold anything.
            if (cell.volumes.count() == 0)
                continue;
            std::vector<ePlane> planes;
            // Only the first volume of a cell supplies walls.
            for (const ePlane& plane : cell.volumes[0].planes)
                planes.push_back(toLocal(plane, world));
            // Cell c owns layer bit c of a 32-bit mask, so c has to stay below 32.
            divideMeshesByPlaneSet(meshes, changed, planes, std::uint32_t(1) << c, cell);
        }
        // What is left belongs wholly to no cell; meshes that lost a part to one still need their
        // final form, once for all cuts.
        for (std::size_t i = 0; i < meshes.size(); ++i)
            if (changed[i])
                endEdit(meshes[i]);
    }
    // The children may change while the pieces are placed: held, and counted afresh.
    for (int i = 0; i < group->childCount(); ++i) {
        // The reference keeps the child alive while its subtree is worked on.
        eRef<eNode> child(group->child(i));
        visit(scene, child, accumulated);
    }
}

} // namespace

// Gives cellBit to everything that lies in front of all planes. Meshes wholly in the cell are
// taken out of both lists; those outside or only partly inside stay for the caller's next cell.
// The planes must be in the space of the meshes and face into the cell.
void divideMeshesByPlaneSet(std::vector<eTriMesh*>& meshes, std::vector<std::uint8_t>& changed,
                            const std::vector<ePlane>& planes, std::uint32_t cellBit, eVisCell& cell) {
    if (int(planes.size()) > MAX_PLANES)
        eErrorf("divideMeshesByPlaneSet: Too many planes in planeSet(%i).\nIncrease MAX_PLANES(%i).",
                int(planes.size()), MAX_PLANES);
    // Fills the gap with the last entry, so the loop must look at index i again and not step on.
    auto removeAt = [&](std::size_t i) {
        meshes[i] = meshes.back();
        changed[i] = changed.back();
        meshes.pop_back();
        changed.pop_back();
    };
    for (std::size_t i = 0; i < meshes.size();) {
        eTriMesh* mesh = meshes[i];
        const eSphere bound = mesh->getBound();
        std::vector<const ePlane*> uncertain;
        bool outside = false;
        for (const ePlane& plane : planes) {
            // With a radius of 10, a value of -12 puts the sphere wholly behind the plane and the
            // mesh outside, 15 puts it wholly in front and the plane drops out, and 4 leaves the
            // question to the vertices.
            const float v = plane.normal.dot(bound.centre) + plane.d;
            if (v <= -bound.radius) {
                outside = true;
                break;
            }
            if (v < bound.radius)
                uncertain.push_back(&plane);
        }
        bool crosses = false;
        const eGeoSet* set = mesh->getGeoSet();
        const int scanned = set->indices ? set->indices->count : set->numVertices;
        for (std::size_t p = 0; !outside && p < uncertain.size();) {
            bool front = false, behind = false;
            for (int k = 0; k < scanned && !(front && behind); ++k) {
                const int vertex = set->indices ? set->indices->data[k] : k;
                if (vertex >= set->points[0]->count)
                    eErrorf("buildVis3_divideMeshesIntoCells: mesh '%s' - index %i beyond %i vertices.",
                            mesh->getName().c_str(), vertex, set->points[0]->count);
                const float v = valueAt(*uncertain[p], set->points[0]->data[vertex]);
                // The two tests overlap between -1 and 1, so a single vertex near the plane sets
                // both and sends the mesh to the Cutter, which then decides for each triangle.
                front = front || v > -ON_PLANE;
                behind = behind || v < ON_PLANE;
            }
            if (behind && !front) {
                outside = true;
            } else if (front && !behind) {
                // All vertices are in front, so this plane cannot cut. The next plane moves to
                // index p, which is why p is not advanced.
                uncertain.erase(uncertain.begin() + std::ptrdiff_t(p));
                continue;
            } else {
                crosses = true;
            }
            ++p;
        }
        if (outside) {
            ++i;
            continue;
        }
        if (crosses) {
            if (cutMesh(mesh, uncertain, cellBit, cell)) {
                // cutMesh() has already called endEdit() for a mesh that proved to be wholly
                // inside.
                removeAt(i);
            } else {
                changed[i] = 1;
                ++i;
            }
            continue;
        }
        addCellMask(mesh, cellBit);
        // Cut for an earlier cell and now complete; as it leaves the list, the caller's closing
        // loop would not reach it.
        if (changed[i])
            endEdit(mesh);
        removeAt(i);
    }
}

void buildVis3_divideMeshesIntoCells() {
    // The times are global, so a second run would otherwise add to those of the first.
    timers = Timers{};
    const auto started = Clock::now();
    if (eScene* scene = eScene::current())
        visit(scene, scene, eSRP::identity());
    char text[256];
    std::snprintf(text, sizeof text,
                  "buildVis3_divideMeshesIntoCells:\n   -      total: %.1fs\n   -    endEdit: weld=%.1fs, "
                  "strip=%.1fs, abb=%.1f\n   - divideMesh: cut=%.1fs, end=%.1fs\n",
                  secondsSince(started), timers.weld, timers.strip, timers.tree, timers.cut, timers.end);
    std::cout << colorGreen << text << colorDefault;
    std::cout.flush();
}

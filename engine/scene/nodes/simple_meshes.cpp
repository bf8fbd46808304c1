/*
 * Fills vertex data for simple shapes from fixed corner and texture-coordinate tables. A mesh
 * constructor works out its corners, takes an empty set from newSet, writes each triangle's
 * vertices, rebuilds the tree over the finished points and only then hands the set to the mesh.
 * Vertices are not shared between these triangles, so a corner is stored once for each triangle
 * that uses it. The strip quad takes a separate path: it fills the set's fields directly and
 * shares its four vertices.
 */
#include "engine/scene/nodes/simple_meshes.h"

#include <cmath>

namespace egeo {

namespace {

// Goes to the mesh base three times whatever the real shape measures; the extents of the shape
// come only from the points written later.
constexpr float INITIAL_BOX = 0.1f;

// Indexed by the axis without a check, so a caller's axis has to pass through clampAxis first.
const ePoint3 AXIS_NORMALS[3] = {ePoint3(1, 0, 0), ePoint3(0, 1, 0), ePoint3(0, 0, 1)};
const ePoint2 CORNER_TEXCOORDS[4] = {ePoint2(1, 1), ePoint2(0, 1), ePoint2(1, 0), ePoint2(0, 0)};
// Corners of the two triangles of a quad, and the entries of CORNER_TEXCOORDS they take.
const int QUAD_CORNERS[2][3] = {{0, 2, 3}, {3, 1, 0}};
// Together the tables make texture u follow the quad's u and texture v its v: corner 0 (u min, v
// max) takes entry 1, (0, 1), and corner 3 (u max, v min) takes entry 2, (1, 0), in both
// triangles.
const int QUAD_TEXCOORDS[2][3] = {{1, 3, 2}, {2, 0, 1}};
const ePoint4 WHITE(1, 1, 1, 1);

// Box corners as eBox3 numbers them, and the texture coordinates of each triangle's vertices.
const int BOX_CORNERS[12][3] = {{2, 6, 7}, {7, 3, 2}, {0, 1, 5}, {5, 4, 0}, {2, 3, 1}, {1, 0, 2},
                                {3, 7, 5}, {5, 1, 3}, {7, 6, 4}, {4, 5, 7}, {6, 2, 0}, {0, 4, 6}};
// The first pair of triangles has its own coordinates; every later pair takes the same two rows.
const ePoint2 BOX_TEXCOORDS[4][3] = {{ePoint2(1, 0), ePoint2(1, 1), ePoint2(0, 1)},
                                     {ePoint2(0, 1), ePoint2(0, 0), ePoint2(1, 0)},
                                     {ePoint2(0, 0), ePoint2(1, 0), ePoint2(1, 1)},
                                     {ePoint2(1, 1), ePoint2(0, 1), ePoint2(0, 0)}};

// The point with u and v on the in-plane axes of the axis and w on the axis itself.
ePoint3 onPlane(int axis, float u, float v, float w) {
    // The in-plane axes keep ascending order: y and z for axis 0, x and z for axis 1, x and y for
    // axis 2. The box-face constructor of Plane picks its u and v by the same order.
    switch (axis) {
    case 0:
        return ePoint3(w, u, v);
    case 1:
        return ePoint3(u, w, v);
    default:
        return ePoint3(u, v, w);
    }
}

float component(const ePoint3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Corners 0-3 of the quad: (u min, v max), (u max, v max), (u min, v min), (u max, v min).
void quadCorners(int axis, float uMin, float uMax, float vMin, float vMax, float w, ePoint3 out[4]) {
    // QUAD_CORNERS, the corner list in Tri and the edge constructor of Plane all depend on this
    // order.
    out[0] = onPlane(axis, uMin, vMax, w);
    out[1] = onPlane(axis, uMax, vMax, w);
    out[2] = onPlane(axis, uMin, vMin, w);
    out[3] = onPlane(axis, uMax, vMin, w);
}

// An axis out of range becomes 2, not the nearest valid one: -1 gives 2 just as 7 does.
int clampAxis(int axis) {
    return axis < 0 || axis > 2 ? 2 : axis;
}

eGeoSet* newSet(int texArrays, std::uint32_t arrays, int vertices, int triangles) {
    eGeoSet* set = new eGeoSet;
    set->setNumTexCoordArrays(texArrays);
    set->addArrays(arrays);
    set->setNumVertices(vertices);
    set->setNumTriangles(triangles);
    // Vertex i is simply index i, so callers must ask for three vertices per triangle: 3 for 1, 6
    // for 2, 36 for 12.
    for (int i = 0; i < 3 * triangles; ++i)
        (*set->indices)[i] = ushort(i);
    return set;
}

void setPoint(e3fXArray& array, int i, const ePoint3& p) {
    // The fourth component is 0 for positions as well as normals, while createStripQuad stores
    // positions with 1.
    array[i] = ePoint4(p.x, p.y, p.z, 0.0f);
}

} // namespace

Tri::Tri(const eString& name, eGroup* parent, eMaterial* material, float a, float b, bool colors,
         int texArrays, int axis)
    : eTriMesh(name, parent, material, 0, 0, 0, INITIAL_BOX, INITIAL_BOX, INITIAL_BOX) {
    axis = clampAxis(axis);
    std::uint32_t arrays =
        eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::WANTS_AABB_TREE;
    if (colors)
        arrays |= eGeoSet::COLORS;
    eRef<eGeoSet> set(newSet(texArrays, arrays, 3, 1));
    ePoint3 corners[4];
    quadCorners(axis, -a, a, -b, b, 0.0f, corners);
    // The same half of the rectangle as a quad's first triangle. With a = 2, b = 1 and axis 2 the
    // vertices are (-2, 1, 0), (-2, -1, 0) and (2, -1, 0).
    const int used[3] = {0, 2, 3};
    const ePoint2 coords[3] = {ePoint2(0, 1), ePoint2(0, 0), ePoint2(1, 0)};
    const ePoint4 tints[3] = {ePoint4(1, 0, 0, 1), ePoint4(0, 0, 1, 1), ePoint4(0, 1, 0, 1)};
    for (int k = 0; k < 3; ++k) {
        setPoint(*set->points[0], k, corners[used[k]]);
        setPoint(*set->normals[0], k, AXIS_NORMALS[axis]);
        // The second bound keeps a large texArrays from indexing past the set's array of
        // texture-coordinate pointers.
        for (int t = 0; t < texArrays && t < eGeoSet::MAX_TEXCOORD_ARRAYS; ++t)
            (*set->texCoords[t])[k] = coords[k];
        if (colors)
            (*set->colors)[k] = tints[k];
    }
    set->rebuildAABBTree();
    geoSet = set;
}

Plane::Plane(const eString& name, eGroup* parent, eMaterial* material, float a, float b, bool colors,
             int texArrays, int axis)
    : eTriMesh(name, parent, material, 0, 0, 0, INITIAL_BOX, INITIAL_BOX, INITIAL_BOX) {
    axis = clampAxis(axis);
    ePoint3 corners[4];
    quadCorners(axis, -a, a, -b, b, 0.0f, corners);
    buildQuad(corners, AXIS_NORMALS[axis], texArrays, colors, true);
}

Plane::Plane(const ePoint3& minimum, const ePoint3& maximum, bool collidable) {
    // The comparisons below are exact, so a nearly flat box counts as not flat. Minimum (0, 0, 5)
    // and maximum (4, 2, 5) give axis 2, u = x, v = y, and corners (0, 2, 5), (4, 2, 5), (0, 0,
    // 5), (4, 0, 5).
    int axis = 0;
    if (minimum.x == maximum.x)
        axis = 0;
    else if (minimum.y == maximum.y)
        axis = 1;
    else if (minimum.z == maximum.z)
        axis = 2;
    int u = axis == 0 ? 1 : 0;
    int v = axis == 2 ? 1 : 2;
    ePoint3 corners[4];
    quadCorners(axis, component(minimum, u), component(maximum, u), component(minimum, v),
                component(maximum, v), component(minimum, axis), corners);
    buildQuad(corners, AXIS_NORMALS[axis], 1, true, collidable);
}

Plane::Plane(const ePoint3& origin, const ePoint3& edge1, const ePoint3& edge2, bool collidable) {
    // Same order as quadCorners, with edge1 in the role of u and edge2 in that of v, so
    // buildQuad's tables fit.
    const ePoint3 corners[4] = {origin + edge2, origin + edge1 + edge2, origin, origin + edge1};
    ePoint3 normal = edge1.cross(edge2);
    float length = std::sqrt(normal.dot(normal));
    // Parallel or zero edges have a zero cross product; the normal then stays zero instead of
    // being divided by zero.
    if (length > 0.0f)
        normal = normal * (1.0f / length);
    buildQuad(corners, normal, 1, true, collidable);
}

void Plane::buildQuad(const ePoint3 corners[4], const ePoint3& normal, int texArrays, bool colors,
                      bool collidable) {
    std::uint32_t arrays = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
    if (colors)
        arrays |= eGeoSet::COLORS;
    if (collidable)
        arrays |= eGeoSet::WANTS_AABB_TREE;
    eRef<eGeoSet> set(newSet(texArrays, arrays, 6, 2));
    // Leaving out the tree flag is only part of it: the mesh also gives up its box and is flagged
    // to collide with nothing.
    if (!collidable) {
        setALBox(nullptr);
        setNoCollideFlags(COLLIDES_WITH_NOTHING);
    }
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            // Runs from 0 to 5. Corners 0 and 3 lie on the shared diagonal and are written once
            // for each triangle.
            int i = 3 * t + k;
            setPoint(*set->points[0], i, corners[QUAD_CORNERS[t][k]]);
            setPoint(*set->normals[0], i, normal);
            for (int a = 0; a < texArrays && a < eGeoSet::MAX_TEXCOORD_ARRAYS; ++a)
                (*set->texCoords[a])[i] = CORNER_TEXCOORDS[QUAD_TEXCOORDS[t][k]];
            if (colors)
                (*set->colors)[i] = WHITE;
        }
    set->rebuildAABBTree();
    geoSet = set;
}

Box::Box(const eString& name, eGroup* parent, eMaterial* material, const eBox3& box)
    : eTriMesh(name, parent, material, 0, 0, 0, INITIAL_BOX, INITIAL_BOX, INITIAL_BOX) {
    eRef<eGeoSet> set(newSet(1, eGeoSet::POSITIONS | eGeoSet::TEXCOORDS | eGeoSet::WANTS_AABB_TREE, 36, 12));
    // Triangles 0 and 1 use texture rows 0 and 1; after that even ones use row 2 and odd ones row
    // 3, so t = 5 gives 2 + 1 = 3.
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k) {
            int i = 3 * t + k;
            setPoint(*set->points[0], i, box.corner(BOX_CORNERS[t][k]));
            (*set->texCoords[0])[i] = BOX_TEXCOORDS[t < 2 ? t : 2 + t % 2][k];
        }
    set->rebuildAABBTree();
    geoSet = set;
}

eGeoSet* createStripQuad(const ePoint3 corners[4], const ePoint3& normal) {
    auto* set = new eGeoSet();
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    set->strips = new eGeoArray<ushort>(1);
    set->indices = new eGeoArray<ushort>(4);
    // Corners are used in the order given, which must zigzag: 0-1-2 and 2-1-3 share the edge
    // between corners 1 and 2.
    for (int k = 0; k < 4; ++k) {
        (*set->points[0])[k] = ePoint4(corners[k].x, corners[k].y, corners[k].z, 1.0f);
        (*set->normals[0])[k] = ePoint4(normal.x, normal.y, normal.z, 0.0f);
        (*set->indices)[k] = ushort(k);
    }
    (*set->strips)[0] = 4;
    return set;
}

} // namespace egeo

/*
 * Turns a "mesh" element into a collidable triangle mesh node. The points are read first, because
 * their count bounds the indices that the faces may use; the faces then become one flat list of
 * corner triples. Points, triples and the element's surface material meet in buildIndexedMesh,
 * which also serves callers that have their own geometry. Bad input ends in a std::runtime_error,
 * so no partly built node is returned.
 */
#include "tools/archiver/mesh_element.h"

#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// A 16-bit index reaches this many vertices.
constexpr std::size_t MAX_POINTS = 65535;

// Holds the file name by reference and the element by pointer, so it must not outlive either;
// makeMeshElement keeps it on its stack for the length of one call.
struct MeshText {
    const eXmlNode* element;
    const std::string& file;

    [[noreturn]] void fail(const std::string& what) const {
        eString name;
        element->getAttribute("name", name);
        throw std::runtime_error(file + ": element 'mesh" + (name.isEmpty() ? "" : " ") + name.c_str() +
                                 "': " + what);
    }
};

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool isBlank(char c) {
    return c && std::isspace(static_cast<unsigned char>(c));
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p))
        ++p;
    return p;
}

// Groups of `width` comma-separated numbers, the groups separated by blanks; each number goes
// through read, which answers false for one it does not take. A bad group is named with what a
// group must be.
template <typename Read>
void readGroups(const MeshText& mesh, const char* attribute, int width, const std::string& form, Read read) {
    eString text;
    // An absent attribute counts as no groups; the callers decide whether an empty result is an
    // error.
    if (!mesh.element->getAttribute(attribute, text))
        return;
    const char* p = skipBlanks(text.c_str());
    while (*p) {
        const char* group = p;
        // Works from the start of the group, not from p, so the message quotes the whole group:
        // "1,2;3 4,5,6" reports '1,2;3'.
        auto bad = [&]() {
            const char* end = group;
            while (*end && !isBlank(*end))
                ++end;
            mesh.fail(std::string("bad ") + attribute + " '" + std::string(group, std::size_t(end - group)) +
                      "' (each group is " + form + ")");
        };
        for (int i = 0; i < width; ++i) {
            char* end = nullptr;
            // strtod skips leading white space, so "1, 2,3" is still one group. It also takes
            // "nan" and "inf", which the read callback has to turn down.
            const double value = std::strtod(p, &end);
            if (end == p || !read(value, i))
                bad();
            p = end;
            // At the end of the text this steps p past the terminator, which is harmless because
            // bad() throws without using p.
            if (i + 1 < width && *p++ != ',')
                bad();
        }
        // Catches a group that is too long: "1,2,3,4" with width 3 stops at the third comma.
        if (*p && !isBlank(*p))
            bad();
        p = skipBlanks(p);
    }
}

std::vector<ePoint3> readMeshPoints(const MeshText& mesh) {
    std::vector<ePoint3> points;
    float xyz[3];
    readGroups(mesh, "points", 3, "x,y,z", [&](double value, int i) {
        // Tested as a double, before the narrowing to float.
        if (!std::isfinite(value) || std::fabs(value) > 1e9)
            return false;
        xyz[i] = float(value);
        if (i == 2)
            points.emplace_back(xyz[0], xyz[1], xyz[2]);
        return true;
    });
    if (points.size() < 3)
        mesh.fail("fewer than 3 points");
    if (points.size() > MAX_POINTS)
        mesh.fail(std::to_string(points.size()) + " points, more than " + std::to_string(MAX_POINTS));
    return points;
}

// The faces' corner triples; a quad gives two.
std::vector<int> readMeshFaces(const MeshText& mesh, std::size_t pointCount) {
    std::vector<int> corners;
    const std::string points = " of the " + std::to_string(pointCount) + " points";
    for (const auto& kind : {std::pair<const char*, int>{"triangles", 3}, {"quads", 4}}) {
        // Plain names: clang 14 cannot capture a structured binding in the lambda below.
        const char* const attribute = kind.first;
        const int width = kind.second;
        int face[4];
        int faces = 0;
        const std::string form = std::string(width == 3 ? "three" : "four") + " indices" + points;
        readGroups(mesh, attribute, width, form, [&](double value, int i) {
            // These tests come before the cast to int. NaN differs from its own floor and infinity
            // is not below pointCount, so both are refused along with fractions.
            if (value != std::floor(value) || value < 0.0 || value >= double(pointCount))
                return false;
            face[i] = int(value);
            if (i + 1 < width)
                return true;
            // Counts from 1 and restarts for each attribute, so "quads: face 2" is the second
            // quad, however many triangles came before.
            ++faces;
            for (int a = 0; a < width; ++a)
                for (int b = a + 1; b < width; ++b)
                    if (face[a] == face[b])
                        mesh.fail(std::string(attribute) + ": face " + std::to_string(faces) +
                                  " names point " + std::to_string(face[a]) + " twice");
            corners.insert(corners.end(), {face[0], face[1], face[2]});
            if (width == 4)
                corners.insert(corners.end(), {face[0], face[2], face[3]});
            return true;
        });
    }
    if (corners.empty())
        mesh.fail("no triangles or quads");
    return corners;
}

} // namespace

// Checks nothing itself: the material must not be null, corners must hold whole triples of valid
// indices, and each index must fit in a ushort.
eRef<eTriMesh> buildIndexedMesh(const std::vector<ePoint3>& points, const std::vector<int>& corners,
                                eMaterial* material) {
    eRef<eGeoSet> set(new eGeoSet);
    set->setNumTexCoordArrays(1);
    set->addArrays(eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS |
                   eGeoSet::WANTS_AABB_TREE);
    set->setNumVertices(int(points.size()));
    set->setNumTriangles(int(corners.size() / 3));
    std::vector<ePoint3> normals(points.size(), ePoint3(0.0f, 0.0f, 0.0f));
    for (std::size_t t = 0; t < corners.size(); t += 3) {
        const ePoint3& a = points[std::size_t(corners[t])];
        // Left unnormalized, the cross product is as long as twice the triangle's area, so larger
        // faces weigh more in a vertex's normal. Edges (2,0,0) and (0,2,0) give (0,0,4) for an
        // area of 2.
        const ePoint3 normal =
            (points[std::size_t(corners[t + 1])] - a).cross(points[std::size_t(corners[t + 2])] - a);
        for (std::size_t k = 0; k < 3; ++k) {
            (*set->indices)[int(t + k)] = ushort(corners[t + k]);
            normals[std::size_t(corners[t + k])] = normals[std::size_t(corners[t + k])] + normal;
        }
    }
    // Drawn colours are the emission, as a quad's are.
    ePoint4 emission(0.0f, 0.0f, 0.0f, 1.0f);
    if (material->materialState)
        emission = material->materialState->emissive;
    emission.w = 1.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int v = int(i);
        (*set->points[0])[v] = ePoint4(points[i].x, points[i].y, points[i].z, 1.0f);
        ePoint3 normal = normals[i];
        // A point that no face uses still has a zero sum, and opposite faces can cancel out; such
        // a vertex gets the z axis.
        if (!normal.normalizeChecked())
            normal = ePoint3(0.0f, 0.0f, 1.0f);
        (*set->normals[0])[v] = ePoint4(normal.x, normal.y, normal.z, 0.0f);
        (*set->texCoords[0])[v] = ePoint2(0.0f, 0.0f);
        (*set->colors)[v] = emission;
    }
    // Comes after the positions and indices are filled in, since the tree is built over those
    // triangles.
    set->rebuildAABBTree();

    eRef<eTriMesh> node(new eTriMesh);
    node->setGeoSet(set);
    node->setMaterial(material);
    return node;
}

eRef<eNode> makeMeshElement(const eXmlNode* element, const std::string& file) {
    if (element->name != "mesh")
        return eRef<eNode>();
    const MeshText mesh{element, file};
    const std::vector<ePoint3> points = readMeshPoints(mesh);
    const std::vector<int> corners = readMeshFaces(mesh, points.size());
    eRef<eMaterial> material = readSurfaceMaterial(element, file);
    return eRef<eNode>(buildIndexedMesh(points, corners, material).get());
}

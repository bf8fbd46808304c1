/*
 * Builds a skinned ribbon in two stages, so that a bone may be described after the ribbon that
 * hangs on it. makeSkinElement checks the attributes, lays out the flat strip and queues the mesh
 * with its bone names in thePending. resolveSkinBones then needs a scene holding the finished
 * transforms: it looks the names up, records the bind poses and gives each vertex its links. The
 * queue is shared by the whole program, so one resolve binds all the skins queued before it
 * against the scene it is given.
 */
#include "tools/archiver/skin_element.h"

#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/srp.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"
#include "xml/xml_document.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr int MAX_SEGMENTS = 200;

struct PendingSkin {
    // The reference keeps the mesh alive between the two stages.
    eRef<eTriMesh> mesh;
    std::vector<std::string> boneNames;
};

std::vector<PendingSkin> thePending;

std::string subjectOf(const eXmlNode* element) {
    return "element 'skin " + std::string(element->getAttribute("name", eString("")).c_str()) + "'";
}

// The transform's world as described: its local transform under those of the transforms above.
eSRP describedWorld(eTransform* transform) {
    // The walk starts at the transform itself and multiplies each parent on the right, so the
    // innermost local transform applies first. A null transform gives the identity.
    eSRP world = eSRP::identity();
    for (eTransform* at = transform; at; at = at->getParentTransform())
        world = world * at->getLocalSRP();
    return world;
}

e3fXArray* copyOf(const e3fXArray& source) {
    auto* copy = new e3fXArray(source.count);
    std::copy(source.data, source.data + source.count, copy->data);
    return copy;
}

// The link of a vertex at x between bones at the sorted positions: one link beside or on a bone,
// two between neighbours.
ePhyVertex linkAt(float x, const std::vector<std::pair<float, int>>& bones) {
    // The list must be sorted by position and hold at least one bone. Vertices before the first
    // bone follow it alone, with full weight.
    if (x <= bones.front().first)
        return ePhyVertex{{std::uint8_t(bones.front().second), 0, 0}, 1, {1.0f, 0.0f, 0.0f}};
    for (std::size_t k = 1; k < bones.size(); ++k) {
        const auto& [x0, b0] = bones[k - 1];
        const auto& [x1, b1] = bones[k];
        if (x > x1)
            continue;
        // Earlier turns have passed x0, so x lies beyond it and t is the share of the farther
        // bone. With bones at 0 and 4, a vertex at 1 gets t = 0.25, hence weights 0.75 and 0.25. A
        // vertex exactly on a bone gives t = 1 and needs only that bone.
        float t = x1 > x0 ? (x - x0) / (x1 - x0) : 1.0f;
        if (t >= 1.0f)
            return ePhyVertex{{std::uint8_t(b1), 0, 0}, 1, {1.0f, 0.0f, 0.0f}};
        ePhyVertex v{{std::uint8_t(b0), std::uint8_t(b1), 0}, 2, {1.0f - t, t, 0.0f}};
        ePhyTriMesh::sortLinks(v);
        return v;
    }
    return ePhyVertex{{std::uint8_t(bones.back().second), 0, 0}, 1, {1.0f, 0.0f, 0.0f}};
}

} // namespace

eRef<eNode> makeSkinElement(const eXmlNode* element, const std::string& file) {
    const std::string subject = subjectOf(element);
    float length = 4.0f, width = 1.0f, segmentCount = 4.0f;
    readNumbers(element, "length", 1, &length, file, subject);
    readNumbers(element, "width", 1, &width, file, subject);
    readNumbers(element, "segments", 1, &segmentCount, file, subject);
    // The negated comparisons also refuse NaN, which would pass a test for "<= 0".
    if (!(length > 0.0f) || !(width > 0.0f))
        throw std::runtime_error(file + ": " + subject + ": length and width must be above 0");
    const int segments = int(segmentCount);
    // The round trip through int exposes fractions: 2.5 becomes 2 and no longer matches.
    if (float(segments) != segmentCount || segments < 1 || segments > MAX_SEGMENTS)
        throw std::runtime_error(file + ": " + subject + ": segments must be a whole number from 1 to 200");
    std::vector<std::string> boneNames;
    std::istringstream names(element->getAttribute("bones", eString("")).c_str());
    for (std::string name; names >> name;)
        boneNames.push_back(name);
    if (boneNames.empty() || int(boneNames.size()) > ePhyTriMesh::MAX_BONES)
        throw std::runtime_error(file + ": " + subject + ": bones must name 1 to 128 transforms");

    // Each cut across the ribbon has two vertices, and n segments have n + 1 cuts. The limit of
    // 200 segments gives 402 vertices, well within the 16-bit indices.
    const int vertices = 2 * (segments + 1);
    eRef<eGeoSet> set(new eGeoSet);
    set->setNumTexCoordArrays(1);
    set->addArrays(eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS);
    set->setNumVertices(vertices);
    set->setNumTriangles(2 * segments);
    for (int s = 0; s <= segments; ++s)
        for (int side = 0; side < 2; ++side) {
            // Cut s owns vertices 2s and 2s + 1, the numbering the triangles below rely on. With
            // length 4 and 4 segments, cut 2 is vertices 4 and 5 at x = 2.
            int i = 2 * s + side;
            float x = length * float(s) / float(segments);
            (*set->points[0])[i] = ePoint4(x, 0.0f, (float(side) - 0.5f) * width, 1.0f);
            (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
            (*set->texCoords[0])[i] = ePoint2(float(s) / float(segments), float(side));
        }
    for (int s = 0; s < segments; ++s) {
        const ushort a = ushort(2 * s), b = ushort(a + 1), c = ushort(a + 2), d = ushort(a + 3);
        // Both triangles of a piece wind the same way, and their edge cross products point to -y
        // like the normals.
        const ushort corners[6] = {a, c, b, b, c, d};
        std::copy(corners, corners + 6, set->indices->data + 6 * s);
    }
    // The skin arrays are separate copies holding the bind pose; resolveSkinBones reads vertex
    // positions from them.
    set->skinPoints = copyOf(*set->points[0]);
    set->skinNormals = copyOf(*set->normals[0]);

    eRef<eTriMesh> mesh(new eTriMesh);
    mesh->setName(eString("skin"));
    mesh->setMaterial(readSurfaceMaterial(element, file));
    mesh->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    mesh->setGeoSet(set);
    mesh->setModifier(new ePhyTriMesh(mesh));
    thePending.push_back(PendingSkin{mesh, std::move(boneNames)});
    return eRef<eNode>(mesh.get());
}

void resolveSkinBones(eScene* scene, const std::string& file) {
    for (PendingSkin& pending : thePending) {
        eTriMesh* mesh = pending.mesh;
        const std::string subject = "element 'skin " + std::string(mesh->getName().c_str()) + "'";
        eTransform* parent = mesh->getParentTransform();
        const eSRP parentWorld = parent ? describedWorld(parent) : eSRP::identity();
        // The unchecked cast relies on makeSkinElement having set this kind of modifier.
        auto* skin = static_cast<ePhyTriMesh*>(mesh->getModifier());
        std::vector<std::pair<float, int>> bonePlaces;
        for (const std::string& name : pending.boneNames) {
            eNode* node = findNode(scene, eString(name.c_str()));
            if (!node || !node->isKindOf(&eTransform::typeInfo))
                throw std::runtime_error(file + ": " + subject + ": no transform '" + name + "' for a bone");
            auto* bone = static_cast<eTransform*>(node);
            // The bone's bind pose in the space the mesh is drawn in.
            const eSRP bind = describedWorld(bone) * parentWorld.inverse();
            // The position along x is kept with the index addBone returned, because sorting below
            // changes the order while the links must still name the bone's own index.
            bonePlaces.emplace_back(bind.position.x, skin->addBone(bone, bind.toInverseMatrix4()));
        }
        std::stable_sort(bonePlaces.begin(), bonePlaces.end());
        eGeoSet* set = mesh->getGeoSet();
        set->physique = new eGeoArray<ePhyVertex>(set->numVertices);
        for (int i = 0; i < set->numVertices; ++i)
            (*set->physique)[i] = linkAt((*set->skinPoints)[i].x, bonePlaces);
        // This comes after the loop because the links must be filled in before vertices are
        // ordered by them.
        set->reorderBySkinning();
        mesh->invalidateBox();
    }
    thePending.clear();
}

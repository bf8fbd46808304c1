/*
 * Builds a tree as a group of billboards, each with its own leaf mesh made from the same points,
 * corners and material. The sprites differ only in name and height, and the height sits in the
 * billboard's placement, so the quad itself stays at its local origin.
 */
#include "tools/archiver/tree_element.h"

#include "engine/material/material.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"
#include "tools/archiver/mesh_element.h"

#include <stdexcept>
#include <vector>

namespace {

constexpr int MAX_SPRITES = 16;

} // namespace

eRef<eNode> makeTreeElement(const eXmlNode* element, const std::string& file) {
    if (element->name != "tree")
        return eRef<eNode>();
    const std::string subject =
        std::string("tree '") + element->getAttribute("name", eString("")).c_str() + "'";
    float width = 200.0f, height = 300.0f, sprites = 3.0f;
    readNumbers(element, "width", 1, &width, file, subject);
    readNumbers(element, "height", 1, &height, file, subject);
    readNumbers(element, "sprites", 1, &sprites, file, subject);
    // The upper bounds also shut out infinity, and the negated test catches NaN.
    if (!(width > 0.0f && height > 0.0f && width < 1e6f && height < 1e6f))
        throw std::runtime_error(file + ": " + subject + ": width and height must be above 0");
    // The range is tested first, so the conversion to int sees only values that fit.
    if (!(sprites >= 1.0f && sprites <= float(MAX_SPRITES) && sprites == float(int(sprites))))
        throw std::runtime_error(file + ": " + subject + ": sprites must be a whole number from 1 to " +
                                 std::to_string(MAX_SPRITES));
    const int count = int(sprites);
    eRef<eMaterial> material = readSurfaceMaterial(element, file);
    // Each sprite reaches half-way into its neighbours, so the crown has no gaps.
    const float step = height / float(count + 1);
    // For a height of 320 and 3 sprites, step is 80: the quads are 160 high and start at 0, 80 and
    // 160, so the last ends at exactly 320. A single sprite has step 160 and covers the whole
    // height.
    const float half = 0.5f * width;
    const std::vector<ePoint3> points = {ePoint3(-half, 0.0f, 0.0f), ePoint3(half, 0.0f, 0.0f),
                                         ePoint3(half, 0.0f, 2.0f * step), ePoint3(-half, 0.0f, 2.0f * step)};
    const std::vector<int> corners = {0, 1, 2, 0, 2, 3};

    eRef<eGroup> tree(new eGroup);
    for (int i = 0; i < count; ++i) {
        eRef<eBillboard> sprite(new eBillboard(eString(("sprite" + std::to_string(i)).c_str())));
        eSRP srp = eSRP::identity();
        srp.position = ePoint3(0.0f, 0.0f, step * float(i));
        sprite->setSRP(srp);
        // Passing the one material to each mesh keeps it shared; a material made per sprite would
        // break that.
        eRef<eTriMesh> leaves = buildIndexedMesh(points, corners, material);
        leaves->setName(eString("leaves"));
        sprite->attachChild(leaves.get(), -1);
        tree->attachChild(sprite.get(), -1);
    }
    return eRef<eNode>(tree.get());
}

/*
 * Gives a mesh that lacks a material an opaque 4x4 texture filled with its surface colour. The
 * subtree form runs a visitor that hands tri meshes to the per-mesh form, which builds the
 * material and fills in missing texture coordinates. A second run changes nothing, because a
 * converted mesh then has a material.
 */
#include "engine/scene/loading/untextured_meshes.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <algorithm>

void convertNoMaterialToDiffuseTexture(eTriMesh* mesh) {
    if (!mesh || mesh->getMaterial())
        return;
    const std::uint32_t colour = mesh->getSurfaceMaterial();
    constexpr int SIDE = 4;
    eRef<eBitmap> bitmap(new eBitmap(SIDE, SIDE, eBitmap::RGBA8));
    std::uint8_t* pixel = bitmap->getPixels();
    for (int i = 0; i < SIDE * SIDE; ++i, pixel += 4) {
        // The lowest byte goes to the first channel: 0x00332211 gives 0x11, 0x22, 0x33. The word's
        // top byte is dropped and alpha stays 255.
        pixel[0] = std::uint8_t(colour);
        pixel[1] = std::uint8_t(colour >> 8);
        pixel[2] = std::uint8_t(colour >> 16);
        pixel[3] = 255;
    }
    eRef<eMaterialState> state(new eMaterialState());
    state->specular = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    state->setA3D(true);
    eRef<eMaterial> material(new eMaterial());
    material->layers.push(eRef<eTexture>(new eTexture(bitmap)));
    material->materialState = state;
    material->setAlphaTest(false);
    material->flags &= ~eMaterial::BLEND_MASK;
    mesh->setMaterial(material);
    mesh->setSurfaceMaterial(0);
    mesh->setVisible(true);

    eGeoSet* set = mesh->getGeoSet();
    // All texels are equal, so (0, 0) at each vertex samples the right colour.
    if (set && !set->texCoords[0]) {
        const int n = std::max(set->numVertices, 0);
        auto* coords = new eGeoArray<ePoint2>(n);
        std::fill_n(coords->data, n, ePoint2(0.0f, 0.0f));
        set->texCoords[0] = coords;
        set->numTexCoordArrays = std::max(set->numTexCoordArrays, 1);
        set->flags |= eGeoSet::TEXCOORDS;
    }
}

int ConvertNoMaterialToDiffuseTexture::visit(eNode* node) {
    if (node->isKindOf(&eTriMesh::typeInfo))
        convertNoMaterialToDiffuseTexture(static_cast<eTriMesh*>(node));
    return TRAVERSE_CONTINUE;
}

void convertNoMaterialToDiffuseTexture(eNode* root) {
    if (!root)
        return;
    ConvertNoMaterialToDiffuseTexture action;
    root->traverse(action);
}

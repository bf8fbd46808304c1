/*
 * Builds flat four-vertex rectangles and the materials that go on them. The icon makers that take
 * an image name load its bitmap, wrap it in an icon material, lay out a quad and join the two in a
 * mesh; createQuadIcon starts from a finished material, and createBitmapQuadMesh from a finished
 * geometry set. createQuadMesh is the last step for every mesh made here, so a change to its node
 * settings reaches all of them. The two material makers at the end stand apart and return no mesh.
 */
#include "engine/scene/nodes/procedural_quads.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"

#include <algorithm>

namespace {

constexpr int QUAD_VERTICES = 4;

// A material for icons on the bitmap: two-sided, blended, layer 0 clamped and without mip
// filtering.
eRef<eMaterial> iconMaterial(eBitmap* bitmap) {
    eRef<eMaterial> material(new eMaterial(bitmap));
    // Swaps bit 0x4 for bits 0x1 and 0x2 and keeps the rest, so flags of 0x14 become 0x13.
    material->flags = (material->flags & ~std::uint32_t(0x4)) | 0x3;
    // A material without a first layer still gets the flags above; only the sampling flags are
    // skipped.
    if (material->layers.count() > 0 && material->layers[0]) {
        eTexture* layer = material->layers[0];
        layer->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V | eTexture::NO_MIPMAPS;
    }
    return material;
}

eRef<eTriMesh> iconFromImage(const char* imageName, float width, float height, const ePoint4& origin,
                             const char* name) {
    eRef<eBitmap> bitmap = loadSharedBitmap(imageName);
    eRef<eMaterial> material = iconMaterial(bitmap.get());
    eRef<eGeoSet> quad = createQuadGeoSet(width, height, origin, true);
    return createQuadMesh(material.get(), name ? name : "icon", quad.get());
}

} // namespace

eRef<eGeoSet> createQuadGeoSet(float width, float height, const ePoint4& origin, bool withColours) {
    eRef<eGeoSet> set(new eGeoSet);
    std::uint32_t arrays = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
    if (withColours)
        arrays |= eGeoSet::COLORS;
    set->setNumTexCoordArrays(1);
    set->addArrays(arrays);
    set->setNumVertices(QUAD_VERTICES);
    // One strip entry holds the number of vertices in that strip, so the 4 stands for two
    // triangles.
    set->strips = new eGeoArray<ushort>(1);
    (*set->strips)[0] = QUAD_VERTICES;
    // The icon makers pass an origin.w of 0, which gives each position a fourth component of 1,
    // that of an ordinary point.
    const float w = origin.w + 1.0f;
    // The order is that of a strip: vertices 0, 1, 2 form one triangle and 1, 2, 3 the other,
    // sharing the diagonal. Swapping the last two corners would fold the quad, and coords has to
    // follow the same order.
    const ePoint4 corners[QUAD_VERTICES] = {
        ePoint4(origin.x, origin.y, origin.z, w),
        ePoint4(origin.x + width, origin.y, origin.z, w),
        ePoint4(origin.x, origin.y + height, origin.z, w),
        ePoint4(origin.x + width, origin.y + height, origin.z, w),
    };
    const ePoint2 coords[QUAD_VERTICES] = {ePoint2(0, 0), ePoint2(1, 0), ePoint2(0, 1), ePoint2(1, 1)};
    for (int i = 0; i < QUAD_VERTICES; ++i) {
        (*set->points[0])[i] = corners[i];
        (*set->texCoords[0])[i] = coords[i];
        if (withColours)
            (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Comes after the loop, when the corners have their final values.
    set->rebuildAABBTree();
    return set;
}

eRef<eTriMesh> createQuadMesh(eMaterial* material, const char* name, eGeoSet* geoSet) {
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setGeoSet(geoSet);
    mesh->setMaterial(material);
    mesh->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    // The name is used as given; the makers that accept a null name replace it before they call.
    mesh->setName(eString(name));
    mesh->invalidateBox();
    mesh->markBoundDirty();
    mesh->setVisible(true);
    mesh->setEnabled(true);
    return mesh;
}

eRef<eTriMesh> createIcon(const char* imageName, float size, bool centred) {
    return createIconAt(imageName, size, centred, ePoint3(0.0f, 0.0f, 0.0f));
}

eRef<eTriMesh> createIconAt(const char* imageName, float size, bool centred, const ePoint3& origin) {
    // A centred icon of size 64 starts at -32 and ends at 32 around the origin. The shift applies
    // to x and y, while z is passed on as it is.
    float offset = centred ? -size / 2.0f : 0.0f;
    return iconFromImage(imageName, size, size, ePoint4(origin.x + offset, origin.y + offset, origin.z, 0.0f),
                         "icon");
}

eRef<eTriMesh> createIconRect(const char* imageName, float width, float height, const char* name) {
    // A width of 100 and a height of 40 put the first corner at (-50, -20).
    return iconFromImage(imageName, width, height, ePoint4(-width / 2.0f, -height / 2.0f, 0.0f, 0.0f), name);
}

eRef<eTriMesh> createQuadIcon(eMaterial* material, float width, float height, const char* name) {
    eRef<eGeoSet> quad =
        createQuadGeoSet(width, height, ePoint4(-width / 2.0f, -height / 2.0f, 0.0f, 0.0f), true);
    return createQuadMesh(material, name ? name : "icon", quad.get());
}

eRef<eTriMesh> createBitmapQuadMesh(eGeoSet* geoSet, const char* imageName, const char* name) {
    eRef<eBitmap> bitmap = loadSharedBitmap(imageName);
    eRef<eMaterial> material = iconMaterial(bitmap.get());
    return createQuadMesh(material.get(), name, geoSet);
}

eRef<eMaterial> createNamedMaterialFromBitmap(eBitmap* bitmap, int mode, bool repeat, bool noPrepare) {
    // The last argument holds preparation back, so that the name is in place before prepare()
    // runs. The bitmap must not be null, as its name is read next.
    eRef<eMaterial> material = createMaterialFromBitmap(bitmap, mode, repeat, true);
    material->setName(bitmap->getName());
    if (!noPrepare)
        material->prepare();
    return material;
}

eRef<eMaterial> createColourMaterial(int mode, float r, float g, float b, float a, int width, int height,
                                     bool noPrepare) {
    eRef<eBitmap> bitmap(new eBitmap(width, height, eBitmap::RGBA8));
    // Clamping comes before the conversion, so 1.5 gives 255 and not a wrapped value; 0.5 gives
    // 127.5, cut to 127.
    auto toByte = [](float channel) { return std::uint8_t(std::clamp(channel, 0.0f, 1.0f) * 255.0f); };
    const std::uint8_t texel[4] = {toByte(r), toByte(g), toByte(b), toByte(a)};
    std::uint8_t* pixels = bitmap->getPixels();
    // Texels are packed four bytes each with no gap between rows: a 2 x 2 bitmap is filled at
    // offsets 0, 4, 8 and 12.
    for (int i = 0; i < width * height; ++i)
        std::copy(texel, texel + 4, pixels + 4 * i);
    return createMaterialFromBitmap(bitmap.get(), mode, false, noPrepare);
}

/*
 * Changes the bitmaps shown by the geometry materials of a scene subtree. Tree traversal reaches
 * each geometry, visitLayerBitmaps walks its material's layers, and a callback receives material,
 * layer index and bitmap. The whole-tree operations are thin callbacks over that path. Nothing
 * here filters repeats centrally, so a bitmap shared by several layers or nodes reaches the
 * callback once per use, and a callback has to cope with that itself.
 */
#include "engine/scene/nodes/texture_actions.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/node_utils.h"
#include "io/path.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

namespace {

class EachLayerBitmap final : public eTraverseAction {
public:
    explicit EachLayerBitmap(eLayerBitmapVisit visit) : _visit(std::move(visit)) {}
    int visit(eNode* node) override {
        visitLayerBitmaps(node, _visit);
        return TRAVERSE_CONTINUE;
    }

private:
    eLayerBitmapVisit _visit;
};

// The normal map is tested before the layers, and the layer loop ends at the first match, so a
// node showing the bitmap several times is still pushed once.
class NodesUsingBitmap final : public eTraverseAction {
public:
    explicit NodesUsingBitmap(const eBitmap* bitmap) : _bitmap(bitmap) {}
    int visit(eNode* node) override {
        if (!node->isKindOf(&eGeometry::typeInfo))
            return TRAVERSE_CONTINUE;
        const eMaterial* material = static_cast<eGeometry*>(node)->getMaterial();
        if (!material)
            return TRAVERSE_CONTINUE;
        bool uses = material->normalMap && material->normalMap->bitmap == _bitmap;
        for (int i = 0; i < material->layers.count() && !uses; ++i)
            uses = material->layers[i] && material->layers[i]->bitmap == _bitmap;
        if (uses)
            found.push_back(node);
        return TRAVERSE_CONTINUE;
    }

    std::vector<eNode*> found;

private:
    const eBitmap* _bitmap;
};

// The filter writes straight into the pixel storage, so the bitmap must be marked dirty
// afterwards. Storage dimensions are passed because the filter walks the stored rows, not the
// nominal picture size.
void smooth(eBitmap& bitmap) {
    filter3x3(bitmap.getPixels(), bitmap.getStorageWidth(), bitmap.getStorageHeight(),
              makeSmoothingKernel(0.5f, 1.0f));
    bitmap.markAllDirty();
}

bool startsWith(const eString& text, const char* prefix) {
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Converts to a palette format, which also makes a second visit to a shared bitmap return at the
// isPaletted test.
void quantize(eBitmap& bitmap) {
    if (bitmap.getWidth() == 0 || bitmap.getHeight() == 0 || bitmap.isPaletted())
        return;
    // The palettised size is reckoned as one byte per pixel plus 1024, and an equal size is no
    // gain. A 16 x 16 bitmap with 1024 bytes of data needs 256 + 1024 = 1280 and is left alone; a
    // 64 x 64 one with 16384 bytes needs 5120 and goes on.
    if (bitmap.getWidth() * bitmap.getHeight() + 1024 >= bitmap.getDataSize()) {
        std::clog << "not quantizing: " << bitmap.getName() << '\n';
        return;
    }
    // The prefix test below is case-sensitive, so it relies on the lower-cased path. The
    // normalised name also stays on the bitmap as its new name.
    eString name = normalizePath(bitmap.getName(), PATH_LOWER);
    bitmap.setName(name);
    const bool smoothed = !startsWith(name, "..\\menu") && !startsWith(name, "..\\localization");
    if (bitmap.hasAlpha()) {
        if (smoothed)
            smooth(bitmap);
        bitmap.convertTo(eBitmap::PAL8_RGBA8);
        return;
    }
    // Opaque pictures go to RGBX8 before smoothing, so the filter works on full colours, and the
    // palette is made last, from the smoothed pixels.
    bitmap.convertTo(eBitmap::RGBX8);
    if (smoothed)
        smooth(bitmap);
    bitmap.convertTo(eBitmap::PAL8_RGBX8);
}

} // namespace

// Normal maps are not offered, only layers, unlike the search in NodesUsingBitmap.
void visitLayerBitmaps(eNode* node, const eLayerBitmapVisit& visit) {
    if (!node->isKindOf(&eGeometry::typeInfo))
        return;
    eMaterial* material = static_cast<eGeometry*>(node)->getMaterial();
    if (!material)
        return;
    for (int i = 0; i < material->layers.count(); ++i) {
        eTexture* layer = material->layers[i];
        if (layer && layer->bitmap)
            visit(*material, i, *layer->bitmap);
    }
}

std::vector<eNode*> nodesUsingBitmap(eNode* root, const eBitmap* bitmap) {
    if (!root || !bitmap)
        return {};
    NodesUsingBitmap action(bitmap);
    root->traverse(action);
    // found is a member of action, not a local variable, so without the explicit move the vector
    // would be copied.
    return std::move(action.found);
}

void eachLayerBitmap(eNode* root, eLayerBitmapVisit visit) {
    EachLayerBitmap action(std::move(visit));
    root->traverse(action);
}

// Works in two passes: the first clears the blend bits of every geometry material, even one
// without layers, and the second converts the bitmaps. Other material flags are kept.
void makeTexturesOpaque(eGroup* root) {
    eLayerBitmapVisit visit = [](eMaterial&, int, eBitmap& bitmap) {
        if (bitmap.hasAlpha())
            bitmap.convertTo(eBitmap::RGBX8);
    };
    class Action final : public eTraverseAction {
    public:
        int visit(eNode* node) override {
            if (node->isKindOf(&eGeometry::typeInfo))
                if (eMaterial* material = static_cast<eGeometry*>(node)->getMaterial())
                    material->flags &= ~eMaterial::BLEND_MASK;
            return TRAVERSE_CONTINUE;
        }
    } clearTransparency;
    root->traverse(clearTransparency);
    eachLayerBitmap(root, visit);
}

void makeTexturesWhite(eGroup* root) {
    std::vector<const eBitmap*> handled;
    eachLayerBitmap(root, [&handled](eMaterial&, int layer, eBitmap& bitmap) {
        // Only layer 0 selects a bitmap, but the bitmap itself is changed, so another material
        // showing it in a higher layer turns white too.
        if (layer != 0 || std::find(handled.begin(), handled.end(), &bitmap) != handled.end())
            return;
        handled.push_back(&bitmap);
        const std::int32_t format = bitmap.isPaletted() ? eBitmap::PAL8_RGBX8 : eBitmap::RGBX8;
        if (bitmap.getFormat() != format)
            bitmap.convertTo(format);
        bitmap.clear(0xFFFFFFFFu);
    });
}

void quantizeTextures(eGroup* root) {
    eachLayerBitmap(root, [](eMaterial&, int, eBitmap& bitmap) { quantize(bitmap); });
}

namespace {

// Bitmaps not palettised are resized to the sizes the rule gives, where they differ.
void shrinkEach(eNode* root, const std::function<int(int side, int limit)>& rule, int widthLimit,
                int heightLimit) {
    eachLayerBitmap(root, [&](eMaterial&, int, eBitmap& bitmap) {
        const int width = rule(bitmap.getWidth(), widthLimit);
        const int height = rule(bitmap.getHeight(), heightLimit);
        // Both sides are worked out first, so one resize covers both and a bitmap already at its
        // target size is not touched.
        if (!bitmap.isPaletted() && (width != bitmap.getWidth() || height != bitmap.getHeight()))
            bitmap.resize(width, height);
    });
}

} // namespace

// The sides are limited independently, so proportions can change: 1024 x 256 under limits of 256 x
// 256 becomes 256 x 256. Repeat visits change nothing, since the minimum is already reached.
void scaleTextures(eGroup* root, int width, int height) {
    shrinkEach(
        root, [](int side, int limit) { return std::min(side, limit); }, width, height);
}

// The rule ignores its limit, hence the zeros. In one visit 1024 x 256 becomes 512 x 256, and a
// side of 511 stays as it is.
void scaleTexturesLQT(eNode* root) {
    shrinkEach(
        root, [](int side, int) { return side >= 512 ? side / 2 : side; }, 0, 0);
}

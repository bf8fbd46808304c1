/*
 * A traversal gathers the bitmap pointers first; a second loop then names, filters and saves them,
 * so no file is written while the tree is still being walked. Names are worked out before the
 * filter, so the numbers given to unnamed bitmaps follow the gathered order and not which of them
 * can be saved.
 */
#include "game/framework/dev/dev_texture_dump.h"

#include "engine/material/bitmap.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/texture_actions.h"
#include "io/host_path.h"
#include "platform/log.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Compressed and kept-file images have no pixels the writer takes.
bool isWritable(const eBitmap& bitmap) {
    std::int32_t format = bitmap.getFormat();
    int bytes = ImageFormat::bytesPerPixel(format);
    // A paletted image needs its palette to turn indices into colours; another format passes only
    // at 3 or 4 bytes per pixel.
    bool known =
        ImageFormat::isPaletted(format) ? bitmap.getPalette() != nullptr : (bytes == 3 || bytes == 4);
    return known && bitmap.getPixels() && bitmap.getWidth() > 0 && bitmap.getHeight() > 0;
}

// Each layer bitmap of the geometry materials, in tree order, and those of the subtrees that
// actors' script states hold outside the tree.
class CollectBitmaps final : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        eTraverseAction2::visit(node);
        visitLayerBitmaps(node, [this](eMaterial&, int, eBitmap& bitmap) {
            // A bitmap shared by several materials is listed once. The vector keeps the order of
            // first meeting, which the set, sorted by address, would lose.
            if (seen.insert(&bitmap).second)
                bitmaps.push_back(&bitmap);
        });
        return TRAVERSE_CONTINUE;
    }

    std::set<eBitmap*> seen;
    std::vector<eBitmap*> bitmaps;
};

} // namespace

eString textureDumpFileName(const eString& bitmapName, int unnamedIndex) {
    if (bitmapName.isEmpty())
        return eString::format("noname_%i", unnamedIndex);
    std::string name = bitmapName.c_str();
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return eString(name.c_str());
}

int dumpSceneTextures(eNode* root, const char* folder) {
    if (!root)
        return 0;
    CollectBitmaps collect;
    root->traverse(collect);
    const std::vector<eBitmap*>& bitmaps = collect.bitmaps;
    std::error_code error;
    std::filesystem::create_directories(hostPath(folder), error);
    int written = 0;
    int unnamed = 0;
    for (eBitmap* bitmap : bitmaps) {
        eString name = textureDumpFileName(bitmap->getName(), unnamed);
        // Counts skipped bitmaps too: if the first of two unnamed ones has no pixels, the second
        // is still "noname_1".
        if (bitmap->getName().isEmpty())
            ++unnamed;
        if (!isWritable(*bitmap))
            continue;
        eString path = eString::format("%s/%s.tga", folder, name.c_str());
        eLogf("saving texture '%s'\n", path.c_str());
        tgaSave(path.c_str(), *bitmap);
        ++written;
    }
    return written;
}

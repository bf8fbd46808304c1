/*
 * Walks a node tree and writes the bitmaps of its geometry materials as TGA files. saveTexturesTo
 * makes the folder and sends one SaveBitmaps visitor through the tree; the visitor hands the
 * material's textures to save, which skips bitmaps it has met, asks textureDumpName for a file
 * name and writes. The list of met bitmaps and the counters live in the visitor, so they start
 * afresh with each call.
 */
#include "engine/build/texture_dumper.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/device/gfx_device.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/geometry.h"
#include "io/host_path.h"
#include "platform/log.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Compressed and kept-file images have no pixels the writer takes.
bool isWritable(const eBitmap& bitmap) {
    std::int32_t format = bitmap.getFormat();
    int bytes = ImageFormat::bytesPerPixel(format);
    bool known =
        ImageFormat::isPaletted(format) ? bitmap.getPalette() != nullptr : (bytes == 3 || bytes == 4);
    return known && bitmap.getPixels() && bitmap.getWidth() > 0 && bitmap.getHeight() > 0;
}

class SaveBitmaps final : public eTraverseAction2 {
public:
    explicit SaveBitmaps(const char* folder) : _folder(folder) {}

    int visit(eNode* node) override {
        eTraverseAction2::visit(node);
        if (!node->isKindOf(&eGeometry::typeInfo))
            return TRAVERSE_CONTINUE;
        eMaterial* material = static_cast<eGeometry*>(node)->getMaterial();
        if (!material)
            return TRAVERSE_CONTINUE;
        for (int i = 0; i < material->layers.count(); ++i)
            save(material->layers[i]);
        save(material->normalMap);
        return TRAVERSE_CONTINUE;
    }

    int written = 0;

private:
    void save(eTexture* texture) {
        if (!texture || !texture->bitmap)
            return;
        eBitmap* bitmap = texture->bitmap;
        for (const eBitmap* seen : _written) {
            if (seen == bitmap)
                return;
        }
        // Recorded before the format test, so a bitmap that cannot be written is not examined
        // again. It also uses up its number: if the first unnamed bitmap is compressed, the next
        // one becomes noname_2.
        _written.push_back(bitmap);
        int unnamed = bitmap->getName().isEmpty() ? ++_unnamed : 0;
        // Read before releaseTexture below, while the device texture still has its name.
        unsigned handle = bitmap->getTexture() ? bitmap->getTexture()->getGLName() : 0;
        eString name = textureDumpName(bitmap->getName(), unnamed, handle);
        if (!isWritable(*bitmap))
            return;
        eString path = eString::format("%s/%s.tga", _folder, name.c_str());
        eLogf("saving texture '%s'\n", path.c_str());
        // Remembered from before the release, so a bitmap that had no device texture is not given
        // one.
        bool uploaded = bitmap->getTexture() != nullptr;
        if (uploaded)
            bitmap->releaseTexture();
        tgaSave(path.c_str(), *bitmap);
        if (uploaded)
            bitmap->upload();
        ++written;
    }

    // Not copied, so the caller's string must outlive the traversal.
    const char* _folder;
    std::vector<const eBitmap*> _written;
    int _unnamed = 0;
};

} // namespace

eString textureDumpName(const eString& bitmapName, int unnamedIndex, unsigned handle) {
    // The std::string copies the characters before the temporary from format dies at the end of
    // the statement.
    std::string name =
        bitmapName.isEmpty() ? eString::format("noname_%i", unnamedIndex).c_str() : bitmapName.c_str();
    for (char& c : name) {
        // The colon too: a drive letter inside a name must not make it a path of its own.
        if (c == '/' || c == '\\' || c == '.' || c == ':')
            c = '_';
    }
    // Three digits at least: "walls/brick.tga" with handle 7 gives "walls_brick_tga_H007", and
    // handle 1234 gives "_H1234".
    return eString::format("%s_H%03u", name.c_str(), handle);
}

int saveTexturesTo(eNode* root, const char* folder) {
    if (!root)
        return 0;
    std::error_code error;
    std::filesystem::create_directories(hostPath(folder), error);
    forgetDirectoryListings();
    SaveBitmaps save(folder);
    root->traverse(save);
    return save.written;
}

void saveTextures(eNode* root) {
    saveTexturesTo(root, "c:/tmp/tex");
}

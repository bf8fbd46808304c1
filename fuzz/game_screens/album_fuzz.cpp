// Arbitrary bytes as the photo album of a loaded save image: the first two bytes are a mask of the
// nine slots to fill, the rest is laid over each chosen slot from its start and repeated to its
// end (a slot's copy is xor-ed with its number, so the slots differ). The album is then read as the
// game reads it: each slot's "used" answer against its bytes, getPhoto and the DXT1 decode of every
// slot (and none outside 0..8), and the photo viewer's start, which must load exactly the used slots
// as 512 x 512 RGBA8 pictures. Any disagreement aborts.
#include "engine/material/bitmap.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/photo_viewer.h"
#include "game/screens/tests/screen_test_classes.h"
#include "io/resource_cache.h"
#include "io/save_game.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

std::string item(const char* type, const std::string& name, const std::string& inner) {
    return std::string("<item value=\"") + type + "\">" + prop("_name", "string", name) + inner + "</item>";
}

std::string nodes(const std::string& items) {
    return "<property name=\"_nodes\" type=\"objectRef[]\">" + items + "</property>";
}

// The viewer's layout: a grid of nine photo nodes and the centre area, with its effects.
std::string viewerAsset() {
    std::string photos;
    for (int k = 0; k < 9; ++k)
        photos +=
            item("eUIXrefNode", "photo" + std::to_string(k), prop("_asset", "objectRef", "ui\\photo.exui"));
    std::string effects;
    for (const std::string& name : {"show_photos", "show_ok", "show_all", "show_bg", "prep_cam"})
        effects += item("eUIBlendEffect", name, prop("_node", "weakPtr", "$._nodes[0]"));
    return "<object type=\"eUIAsset\">" +
           nodes(item("eUIArrayArea", "album",
                      nodes(item("eUIImage", "images", "") + item("eUIArrayArea", "grid", nodes(photos)) +
                            item("eUIArrayArea", "centre", "")))) +
           "<property name=\"_effects\" type=\"objectRef[]\">" + effects + "</property></object>";
}

std::string photoAsset() {
    return "<object type=\"eUIAsset\">" +
           nodes(item("eUIArrayArea", "panel",
                      nodes(item("eUIImage", "", "") + item("eUIImage", "shot", "")))) +
           "</object>";
}

eRef<eMemoryCard> card;

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerScreenClassTable();
    registerUIAssetType();
    fuzzFolder().put("ui/viewer.exui", viewerAsset());
    fuzzFolder().put("ui/photo.exui", photoAsset());
    card = new eMemoryCardWin32;
    theMC = card.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    if (size < 2)
        return 0;
    const unsigned mask = unsigned(data[0]) | unsigned(data[1]) << 8;
    const std::uint8_t* pattern = data + 2;
    const std::size_t patternSize = size - 2;
    std::memset(theSaveGame.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
    for (int slot = 0; slot < eSaveGame::THUMBNAIL_COUNT; ++slot) {
        if (!(mask >> slot & 1) || patternSize == 0)
            continue;
        std::uint8_t* bytes = theSaveGame.thumbnail(slot);
        for (std::size_t i = 0; i < std::size_t(eSaveGame::THUMBNAIL_SIZE); ++i)
            bytes[i] = pattern[i % patternSize] ^ std::uint8_t(slot);
    }

    check(!theMC->getPhoto(-1) && !theMC->getPhoto(eSaveGame::THUMBNAIL_COUNT));
    check(!theMC->isPhotoSlotUsed(-1) && !theMC->isPhotoSlotUsed(eSaveGame::THUMBNAIL_COUNT));
    for (int slot = 0; slot < eSaveGame::THUMBNAIL_COUNT; ++slot) {
        const bool used = !eSaveGame::isAllZero(theSaveGame.thumbnail(slot), eSaveGame::THUMBNAIL_SIZE);
        check(theMC->isPhotoSlotUsed(slot) == used);
        eRef<eBitmap> photo = theMC->getPhoto(slot);
        check(photo && photo->getFormat() == eBitmap::DXT1 && photo->getWidth() == 512 &&
              photo->getHeight() == 336);
        photo->convertTo(eBitmap::RGBA8);
        check(photo->getFormat() == eBitmap::RGBA8 && photo->getPixels() && photo->getWidth() == 512 &&
              photo->getHeight() == 336);
    }

    theFactory.clear();
    eRef<eUIPhotoViewer> viewer(new eUIPhotoViewer);
    viewer->_rootAssetFilename = "ui\\viewer.exui";
    try {
        viewer->begin(nullptr, nullptr);
        viewer->start();
        for (int slot = 0; slot < eUIPhotoViewer::SLOTS; ++slot) {
            eBitmap* shown = viewer->photo(slot);
            if (!theMC->isPhotoSlotUsed(slot)) {
                check(!shown);
                continue;
            }
            check(shown && shown->getFormat() == eBitmap::RGBA8 && shown->getWidth() == 512 &&
                  shown->getHeight() == 512);
        }
        viewer->releasePhotos();
        viewer->end(nullptr, nullptr);
    } catch (const eException&) {
        // The layout is fixed and valid: nothing the album holds may make the viewer fail.
        std::abort();
    }
    viewer = nullptr;
    theUIDrawer.end(nullptr, nullptr);
    return 0;
}

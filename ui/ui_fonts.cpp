/*
 * Fills three shared font references, either from archive files or from an image built into the
 * program, and clears them again on release. Both sources pass through fontOf, which turns
 * whatever an archive yields into a font or null, so users of the globals must expect null.
 */
#include "ui/ui_fonts.h"

#include "data/global_settings.h"

#include "engine/scene/core/scene.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "platform/fatal_error.h"
#include "ui/built_in_font.h"
#include "ui/font.h"

#include <iostream>
#include <vector>

eRef<eFont> uiTextFont;
eRef<eFont> uiTextFontCopy;
eRef<eFont> uiDigitalFont;

namespace {

constexpr int MAX_FONT_IMAGE = 0x100000;

// Takes a reference before checking the exact kind, so that a counted object which is not a font
// is let go on return.
eRef<eFont> fontOf(eObject* object) {
    eRef<eRefCounter> held(
        object && object->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(object) : nullptr);
    if (!held || !held->isKindOf(&eFont::typeInfo))
        return eRef<eFont>();
    return eRef<eFont>(static_cast<eFont*>(held.get()));
}

} // namespace

eRef<eFont> loadFontFile(const char* name) {
    return fontOf(loadObjectFromArchive(name, eScene::OLDEST_VERSION, eScene::NEWEST_VERSION));
}

eRef<eFont> loadFontImage(const std::uint8_t* image, int size, bool dropTextures) {
    if (size > MAX_FONT_IMAGE)
        eErrorf("A built-in font of %d bytes (at most %d).", size, MAX_FONT_IMAGE);
    eRef<eFont> font =
        fontOf(loadObjectFromArchive(image, size, eScene::OLDEST_VERSION, eScene::NEWEST_VERSION));
    if (font && dropTextures)
        font->setNumTextures(0);
    return font;
}

void loadFonts(int mode) {
    if (mode == 0) {
        if (!theGlobalSettings.isPCOrSim()) {
            uiTextFont = loadFontFile("ui/fonts/TextFontArchive.ar");
            std::cout << "Console Font loaded ";
        } else {
            uiTextFont = loadFontFile("ui/fonts/TextFontArchivePC.ar");
            std::cout << "PC Font loaded " << std::endl;
        }
        if (uiTextFont) {
            // Cloned so that the copy is an object of its own, separate from the text font.
            eCloner cloner;
            uiTextFontCopy = eRef<eFont>(static_cast<eFont*>(cloner.clone(uiTextFont.get())));
        } else {
            uiTextFontCopy = nullptr;
        }
        uiDigitalFont = loadFontFile("ui/fonts/digitalFontArchive.ar");
        return;
    }
    // Tests the copy alone: if it is null, all three fonts are replaced.
    if (uiTextFontCopy)
        return;
    const std::vector<std::uint8_t> image = builtInFontImage();
    // Loading the image twice yields two separate fonts; the digit font then shares the copy.
    uiTextFontCopy = loadFontImage(image.data(), int(image.size()), mode == 2);
    uiTextFont = loadFontImage(image.data(), int(image.size()), mode == 2);
    uiDigitalFont = uiTextFontCopy;
}

void releaseFonts() {
    uiTextFont = nullptr;
    uiTextFontCopy = nullptr;
    uiDigitalFont = nullptr;
}

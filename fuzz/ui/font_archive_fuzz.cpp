// Arbitrary bytes as a font archive: read from memory, then texts with inline codes, the
// apostrophe and separators are counted, measured, broken into lines and turned into glyph quads.
// Each input ends in a font that answers, or in a fatal report (a bad glyph count, a font without
// the replacement character). Objects read before a fatal report are left to their fate, as the
// program ends after one; leaks are not looked for.
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/font.h"
#include "ui/ui_classes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindScriptRuntimeClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    try {
        eObject* root = loadObjectFromArchive(data, int(size), 139, 177);
        if (!root || !root->isKindOf(&eFont::typeInfo))
            return 0;
        eRef<eFont> font(static_cast<eFont*>(root));
        for (const char16_t* text :
             {u"Ride \x92 jump #A# (over the fence) - now!|next", u"#unknown", u"12 #X a W"}) {
            font->countGlyphs(text);
            font->getTextWidth(text, 1.5f);
            eWString rest(text);
            for (int line = 0; line < 8 && !rest.isEmpty(); ++line)
                font->wrapText(rest, 0.0f, 300.0f, 1.0f, line % 2 == 1, nullptr);
            std::vector<ePoint4> corners(4 * 64);
            std::vector<ePoint2> uvs(4 * 64);
            font->buildGlyphQuads(corners.data(), uvs.data(), text, 0.0f, 0.0f, 1.0f, true);
        }
        font->getLineHeight();
    } catch (const eException&) {
    }
    return 0;
}

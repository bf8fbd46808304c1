// Arbitrary bytes as an infobox's content list: each element takes a kind byte (text, option,
// line, image, tooltip, icon), a flag byte, then by kind a text of up to 255 bytes (a length byte,
// then the bytes, '|' breaking lines) or a picture's width and height (two raw floats: NaN,
// infinities and negative sizes included). The box measures and builds the list (both layout
// passes), opens, takes a fuzzed option action and closes; every input ends with the box closed
// and its option count the list's. The frame and highlight pictures are small plates written into
// the run's media folder.
#include "engine/material/material.h"
#include "game/screens/infobox.h"
#include "game/screens/tests/screen_pictures.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_fonts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 4 x 4 uncompressed 32-bit picture, half-transparent grey.
eRef<eUIInfobox> theBox;
eRef<eMaterial> thePicture;

float floatAt(const std::uint8_t* data) {
    float value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerScreenClassTable();
    loadFonts(1);
    putScreenPictures(fuzzFolder());
    theBox = new eUIInfobox;
    theBox->begin(nullptr, nullptr);
    // The box leaves the drawer's list before the drawer itself goes at exit.
    std::atexit([] { theBox = nullptr; });
    thePicture = loadClampedMaterial("ui\\infobox\\enlightenment.tga", 1, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eUIInfobox& box = *theBox;
    box.restart();
    std::size_t at = 0;
    int options = 0;
    int action = 0;
    while (at + 2 <= size) {
        const int kind = data[at] % 6;
        const bool flag = data[at + 1] & 1;
        action = data[at + 1] >> 1;
        at += 2;
        if (kind == eUIInfobox::LINE) {
            box.addLine();
        } else if (kind == eUIInfobox::IMAGE || kind == eUIInfobox::ICON) {
            if (at + 8 > size)
                break;
            box.addPicture(kind, flag ? thePicture.get() : nullptr, floatAt(data + at),
                           floatAt(data + at + 4));
            at += 8;
        } else {
            const std::size_t length = at < size ? std::min<std::size_t>(data[at], size - at - 1) : 0;
            std::string text(reinterpret_cast<const char*>(data + at + 1), length);
            at += 1 + length;
            const eWString wide(text.c_str());
            if (kind == eUIInfobox::TEXT)
                box.addText(wide);
            else if (kind == eUIInfobox::TOOLTIP)
                box.addTooltip(wide);
            else {
                box.addOption(wide, flag);
                ++options;
            }
            if (flag && kind == eUIInfobox::TEXT)
                box.pasteNumber(int(length) - 100);
        }
    }
    if (box.elements().count() == 0)
        return 0;
    try {
        box.advance(1.0f);
        if (box.optionCount() != options)
            std::abort();
        box.processAction(eString::format("option%d", action % 8));
        for (int i = 0; i < 40 && box.getState() != eUIInfobox::CLOSED; ++i)
            box.advance(1.0f);
        box.close();
        for (int i = 0; i < 40 && box.getState() != eUIInfobox::CLOSED; ++i)
            box.advance(1.0f);
        if (box.getState() != eUIInfobox::CLOSED)
            std::abort();
    } catch (const eException&) {
    }
    return 0;
}

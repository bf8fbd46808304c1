// Arbitrary bytes as the input description "localization/input.xml", loaded for the platform
// and language the first byte chooses; then every button's tag is looked up as the
// localisation and the font's text drawing look it up, and every font by name. Problems in the
// file are warnings: the load must end in tables, never a crash, a hang or a leak.
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "xml/input_desc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

eInputDesc::Platform thePlatform = eInputDesc::Platform::PC;
const char* theLanguage = "en";

struct FuzzedInput : eInputDescLink {
    eString language() override { return theLanguage; }
    eInputDesc::Platform platform() override { return thePlatform; }
};

std::u16string widened(const eString& text) {
    std::u16string wide;
    for (int i = 0; i < text.length(); ++i)
        wide += char16_t(static_cast<unsigned char>(text[i]));
    return wide;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    static FuzzedInput input;
    setInputDescLink(&input);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    thePlatform = eInputDesc::Platform(data[0] % 3);
    theLanguage = data[0] & 4 ? "de" : "en";
    fuzzFolder().put(eInputDesc::FILE_NAME, data + 1, size - 1);
    eInputDesc desc;
    try {
        desc.load();
    } catch (const eException&) {
        return 0;
    }
    for (const eInputButton& button : desc.buttons()) {
        desc.isButtonTag(button.tag);
        std::u16string text = widened(button.tag) + u" and more";
        int code = 0;
        int length = desc.findButtonGlyph(text.c_str(), code);
        if (length < 0 || std::size_t(length) > text.size())
            std::abort();
    }
    for (const eInputFont& font : desc.fonts())
        desc.findFontCode(font.name.c_str(), "fuzz.xml", "button");
    return 0;
}

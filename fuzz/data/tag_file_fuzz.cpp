// Arbitrary bytes as the main tag file of a language, loaded with the rest of a small valid
// language set, then every tag converted. Bad files must end in the localisation's fatal
// report; unknown variables and buttons only warn. No crash, no hang.
#include "data/lang.h"

#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

MediaFolder* theFolder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    theFolder = &startFileFuzzing(argc, argv);
    theFolder->put("localization/langs.cfg", "[pc] numVoiceLangs = 1 numTextLangs = 1 lang1 = en\n");
    theFolder->put("localization/variables.ini", "[default] player = \"Rider\" horse = Star\n");
    theFolder->put("localization/input.xml",
                   "<input><font name=\"g\" code=\"41\"/>"
                   "<button name=\"A\" tag=\"A\" pc=\"g\" xbox=\"g\" wii=\"g\"/></input>\n");
    const std::string empty = "\xFF\xFE";
    theFolder->put("localization/en/lang_en_extra_pc.ini", empty);
    theFolder->put("localization/lang_extra.ini", empty);
    theFolder->put("localization/lang_talks.ini", empty);
    theFolder->put("localization/lang_test_talks.ini", empty);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    theFolder->put("localization/en/lang_en.ini", data, size);
    theLang.clearTags();
    theLang.setLanguage(eString("en"));
    try {
        theLang.loadForSpecificPlatform("pc");
        for (int i = 0; i < theLang.tags().count(); ++i) {
            eString tag = theLang.tags()[i].tag;
            bool audio = false;
            theLang.convert(tag.c_str(), &audio);
            theLang.hasTag(tag.c_str());
        }
    } catch (const eException&) {
    }
    return 0;
}

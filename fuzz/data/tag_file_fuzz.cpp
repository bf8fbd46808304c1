// Arbitrary bytes as the main tag file of a language, loaded with the rest of a small valid
// language set, then every tag converted. Bad files must end in the localisation's fatal
// report; unknown variables and buttons only warn. No crash, no hang.
#include "data/lang.h"

#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    fuzzFolder().put("localization/langs.cfg", "[pc] numVoiceLangs = 1 numTextLangs = 1 lang1 = en\n");
    fuzzFolder().put("localization/variables.ini", "[default] player = \"Rider\" horse = Star\n");
    fuzzFolder().put("localization/input.xml",
                     "<input><font name=\"g\" code=\"41\"/>"
                     "<button name=\"A\" tag=\"A\" pc=\"g\" xbox=\"g\" wii=\"g\"/></input>\n");
    const std::string empty = "\xFF\xFE";
    fuzzFolder().put("localization/en/lang_en_extra_pc.ini", empty);
    fuzzFolder().put("localization/lang_extra.ini", empty);
    fuzzFolder().put("localization/lang_talks.ini", empty);
    fuzzFolder().put("localization/lang_test_talks.ini", empty);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("localization/en/lang_en.ini", data, size);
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

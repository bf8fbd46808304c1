// Arbitrary bytes as the main tag file of a language, loaded with the rest of a small valid
// language set, then every tag converted. Bad files must end in the localisation's fatal
// report; unknown variables and buttons only warn. No crash, no hang.
#include "data/lang.h"

#include "io/file_system.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/compiler/error_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string root;

// Plain writes: the file layer's own writer syncs every file to disk, too slow for fuzzing.
// The names are the same in every run, so the file layer's cached folder listings stay right.
void write(const std::string& name, const std::string& bytes) {
    std::ofstream out(root + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void setUp() {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setNoErrorDialog();
    std::cout.rdbuf(nullptr);
    char pattern[] = "/tmp/quill-tag-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    root = pattern;
    setLocalCommonPath(root.c_str());
    setRemoteCommonPath(root.c_str());
    std::filesystem::create_directories(root + "/localization/en");
    write("localization/langs.cfg", "[pc] numVoiceLangs = 1 numTextLangs = 1 lang1 = en\n");
    write("localization/variables.ini", "[default] player = \"Rider\" horse = Star\n");
    write("localization/input.xml", "<input><font name=\"g\" code=\"41\"/>"
                                    "<button name=\"A\" tag=\"A\" pc=\"g\" xbox=\"g\" wii=\"g\"/></input>\n");
    const std::string empty = "\xFF\xFE";
    write("localization/en/lang_en_extra_pc.ini", empty);
    write("localization/lang_extra.ini", empty);
    write("localization/lang_talks.ini", empty);
    write("localization/lang_test_talks.ini", empty);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = (setUp(), true);
    (void)initialised;

    write("localization/en/lang_en.ini", std::string(reinterpret_cast<const char*>(data), size));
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

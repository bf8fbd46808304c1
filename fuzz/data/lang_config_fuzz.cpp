// Arbitrary bytes as the language choice: the pieces (between lines "#file") are
// "localization/langs.cfg", "localization/variables.ini" and the language asked for with
// "-lang=" (without the second piece a small valid one is taken, without the third "en"). The
// languages "en", "de" and "pl" have tag files that use variables; any other chosen language has
// none. Then a text with variables is converted and every variable read and set. Bad files must
// end in a fatal report naming the file; unknown languages, tags and variables only warn. No
// crash, no hang.
#include "data/lang.h"

#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const DEFAULT_VARIABLES = "[default]\nplayer = \"Rider\"\nhorse = Star\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    fuzzFolder().put("localization/input.xml",
                     "<input><font name=\"g\" code=\"41\"/>"
                     "<button name=\"A\" tag=\"A\" pc=\"g\" xbox=\"g\" wii=\"g\"/></input>\n");
    // UTF-16 with byte-order mark: tag,audio flag,"text".
    auto utf16 = [](const std::string& text) {
        std::string bytes = "\xFF\xFE";
        for (char c : text) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    for (const char* id : {"en", "de", "pl"}) {
        std::string folder = std::string("localization/") + id + "/lang_" + id;
        fuzzFolder().put(folder + ".ini", utf16("greet,1,\"Hello %player% on %horse%\"\nplain,0,\"" +
                                                std::string(id) + "\"\n"));
        fuzzFolder().put(folder + "_extra_pc.ini", utf16(""));
    }
    for (const char* name : {"lang_extra.ini", "lang_talks.ini", "lang_test_talks.ini"})
        fuzzFolder().put(std::string("localization/") + name, utf16(""));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = splitFuzzInput(data, size);
    fuzzFolder().put("localization/langs.cfg", pieces[0]);
    fuzzFolder().put("localization/variables.ini",
                     pieces.size() > 1 ? pieces[1] : std::string(DEFAULT_VARIABLES));
    theLang.clearTags();
    theLang.setLanguage(eString("en"));
    if (pieces.size() > 2)
        theLang.parseOption(eString(("-lang=" + pieces[2]).c_str()));
    try {
        theLang.loadForSpecificPlatform("pc");
        theLang.convert("greet");
        theLang.convert("plain");
        for (const char* name : {"player", "horse", "missing"}) {
            eWString value = theLang.getVariable(eString(name));
            theLang.setVariable(eString(name), value + u"!");
        }
        theLang.convert("greet");
    } catch (const eException&) {
    }
    return 0;
}

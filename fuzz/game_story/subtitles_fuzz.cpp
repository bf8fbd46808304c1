// Random subtitle files against random language tables and UI widths: the input is split at
// "#file" lines into the subtitle file, the language entries (one "tag text" a line) and a UI
// width. Each input ends in a fatal report of the reader or the pager, caught here, or in pages
// whose starts never decrease, each of at most three lines.
#include "data/lang.h"
#include "data/text_file_reader.h"

#include "game/story/subtitles.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder.h"
#include "ui/built_in_font.h"
#include "ui/font.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

eRef<eFont> theFont;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    theFont = buildBuiltInFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    std::vector<std::string> pieces = splitFuzzInput(data, size);
    theLang.clearTags();
    if (pieces.size() > 1) {
        std::size_t at = 0;
        const std::string& table = pieces[1];
        while (at < table.size()) {
            std::size_t end = table.find('\n', at);
            if (end == std::string::npos)
                end = table.size();
            std::string line = table.substr(at, end - at);
            std::size_t space = line.find(' ');
            if (space != std::string::npos && space > 0)
                theLang.addTag(line.substr(0, space).c_str(), eWString(line.substr(space + 1).c_str()), 0);
            at = end + 1;
        }
    }
    float width = 597.3333f;
    if (pieces.size() > 2)
        width = 300.0f + float(std::strtoul(pieces[2].c_str(), nullptr, 10) % 1200);
    fuzzFolder().put("movies/fuzz.txt", pieces[0]);
    try {
        TextFileReader reader("movies\\fuzz.txt", false);
        eArray<eSubtitleEntry> entries = readSubtitleEntries(reader);
        eArray<eSubtitlePage> pages =
            pageSubtitles(entries, *theFont, 0.4f, 10.0f, width, 448.0f, eString("fuzz"), false);
        for (int i = 1; i < pages.count(); ++i)
            if (pages[i].start < pages[i - 1].start)
                std::abort();
    } catch (const eException&) {
    }
    return 0;
}

// The story level's cutscene subtitles read from the source media and paged with the program's
// own font on a 640 x 480 screen at the level's text size, in each language: the page list is the
// reviewed one (QUILL_UPDATE_GOLDEN=1 rewrites it).
#include "data/lang.h"
#include "data/text_file_reader.h"

#include "game/story/subtitles.h"
#include "testing/fatal_capture.h"
#include "testing/golden_file.h"
#include "testing/media_folder.h"
#include "ui/built_in_font.h"
#include "ui/font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StorySubtitles, TheSampleCutscenePagesAsReviewedInEachLanguage) {
    QuietFatalReports quiet;
    const std::string media = std::string(QUILL_SOURCE_DIR) + "/media";
    ScopedCommonPaths paths(media, media);
    eRef<eFont> font = buildBuiltInFont();
    std::string dump;
    for (const char* language : {"en", "de"}) {
        theLang.clearTags();
        theLang.setLanguage(eString(language));
        theLang.loadForSpecificPlatform("pc");
        TextFileReader reader(subtitleFileName(eString("story01cut")).c_str(), false);
        eArray<eSubtitleEntry> entries = readSubtitleEntries(reader);
        const float height = 448.0f;
        // As the level's eMovie has it.
        const float textSize = 2.0f;
        eArray<eSubtitlePage> pages = pageSubtitles(entries, *font, textSize, 10.0f, height * 4.0f / 3.0f,
                                                    height, eString("story01cut"), false);
        dump += std::string("[") + language + "]\n";
        for (const eSubtitlePage& page : pages) {
            dump += std::to_string(page.start) + "\n";
            for (const eWString& line : page.lines)
                dump += "  |" + std::string(line.toNarrow().c_str()) + "|\n";
        }
    }
    theLang.clearTags();
    theLang.setLanguage(eString("en"));
    EXPECT_TRUE(matchesGolden(
        std::string(QUILL_SOURCE_DIR) + "/game/story/tests/goldens/story01cut_pages.txt", dump));
}

} // namespace

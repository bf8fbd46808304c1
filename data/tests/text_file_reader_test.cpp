/*
 * Checks the text file reader against small files written by put(), comparing the lines it hands
 * out and the exact text of its reports. linesOf() drives a reader from the first line to the end
 * for the content tests. Tests of limits, messages and the end line flag hold a reader of their
 * own, because they need its state between two calls.
 */
#include "data/text_file_reader.h"

#include "io/file_not_found_exception.h"
#include "testing/media_folder_test.h"

#include <string>
#include <vector>

namespace {

class TextFileReaderTest : public MediaFolderTest {
protected:
    // Every line readLine hands out, with the line number after each.
    std::vector<std::string> linesOf(const char* name, bool keepEmpty, const char* marker = nullptr,
                                     std::vector<int>* numbers = nullptr) {
        TextFileReader reader(name, keepEmpty);
        // Without a marker argument the reader keeps its default "//".
        if (marker)
            reader.setCommentMarker(marker);
        std::vector<std::string> lines;
        // Test lines must stay under 256 characters, or readLine ends in a fatal error instead of
        // returning.
        char buffer[256];
        while (reader.readLine(buffer, sizeof buffer)) {
            lines.push_back(buffer);
            if (numbers)
                numbers->push_back(reader.lineNumber());
        }
        return lines;
    }
};

TEST_F(TextFileReaderTest, CutsCommentsTrimsAndStopsAtADollarLine) {
    // The first line loses its '\r' together with the text after ';'. In the second, ';' is cut
    // first and "//" then removes the rest. The '$' counts although tabs surround it, because
    // trimming comes before the comparison.
    put("a.txt", "  key = value ; note // more\r\n"
                 "second // comment ; here\n"
                 "\t$\t\n"
                 "after the end\n");
    EXPECT_EQ(linesOf("a.txt", false), (std::vector<std::string>{"key = value", "second"}));
}

TEST_F(TextFileReaderTest, DollarIsOrdinaryTextWithoutTheEndLineFlag) {
    put("a.txt", "$\nnext\n");
    TextFileReader reader("a.txt", false);
    reader.setEndLineFlag(false);
    char buffer[64];
    ASSERT_TRUE(reader.readLine(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "$");
    ASSERT_TRUE(reader.readLine(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "next");
    EXPECT_FALSE(reader.readLine(buffer, sizeof buffer));
}

TEST_F(TextFileReaderTest, SkipsBlankAndCommentLinesButCountsThem) {
    put("a.txt", "one\n\n   \n// only a comment\n; also one\ntwo\nthree");
    std::vector<int> numbers;
    EXPECT_EQ(linesOf("a.txt", false, nullptr, &numbers), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(numbers, (std::vector<int>{1, 6, 7}));

    // A line that held only a comment counts as empty too, hence four empty strings.
    EXPECT_EQ(linesOf("a.txt", true), (std::vector<std::string>{"one", "", "", "", "", "two", "three"}));
}

TEST_F(TextFileReaderTest, ReplacedCommentMarker) {
    // The new marker replaces "//" rather than joining it, so the address in the last line stays
    // whole.
    put("a.txt", "image.tga # a picture\n# whole line\nhttp://x\n");
    EXPECT_EQ(linesOf("a.txt", false, "#"), (std::vector<std::string>{"image.tga", "http://x"}));
}

TEST_F(TextFileReaderTest, BufferTakesOneCharacterLessThanItsSize) {
    // 1023 characters and the terminator fill the 1024 bytes exactly; one more character is fatal.
    put("fits.txt", std::string(1023, 'x') + "\n");
    put("long.txt", "short\n" + std::string(1024, 'x') + "\n");
    char buffer[1024];
    TextFileReader fits("fits.txt", false);
    ASSERT_TRUE(fits.readLine(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(1023, 'x'));

    TextFileReader tooLong("long.txt", false);
    ASSERT_TRUE(tooLong.readLine(buffer, sizeof buffer));
    EXPECT_EQ(fatalMessage([&] { tooLong.readLine(buffer, sizeof buffer); }),
              "\n" + root + "/long.txt(2): buffer overflow (maxSize = 1024)\n");
}

TEST_F(TextFileReaderTest, ErrorAndWarningNameTheFileAndLine) {
    put("a.txt", "first\nsecond\n");
    TextFileReader reader("a.txt", false);
    char buffer[64];
    reader.readLine(buffer, sizeof buffer);
    reader.readLine(buffer, sizeof buffer);
    EXPECT_EQ(fatalMessage([&] { reader.error("bad %s", "thing"); }), "\n" + root + "/a.txt(2): bad thing");
    std::string out = stdoutOf([&] { reader.warning("odd %i", 5); });
    EXPECT_TRUE(contains(out, root + "/a.txt(2): odd 5\n")) << out;
}

TEST_F(TextFileReaderTest, LongMessagesAreCutNotOverrun) {
    put("a.txt", "x\n");
    TextFileReader reader("a.txt", false);
    std::string huge(3 * TextFileReader::MESSAGE_SIZE, 'm');
    std::string message = fatalMessage([&] { reader.error("%s", huge.c_str()); });
    EXPECT_EQ(message, "\n" + root + "/a.txt(0): " + std::string(TextFileReader::MESSAGE_SIZE - 1, 'm'));
    std::string out = stdoutOf([&] { reader.warning("%s", huge.c_str()); });
    // The line feed straight after the last 'm' shows that the cut text is still followed by the
    // end of the line.
    EXPECT_TRUE(contains(out, std::string(TextFileReader::MESSAGE_SIZE - 1, 'm') + "\n"));
}

TEST_F(TextFileReaderTest, MissingFileIsTheFileLayersError) {
    EXPECT_THROW(TextFileReader("absent.txt", false), eFileNotFoundException);
}

} // namespace

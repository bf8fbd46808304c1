/*
 * Checks how the text of a picture list becomes entries of a picture name and a repeat count. The
 * parsing tests pass a string to parse and flatten the result with describe, so one string
 * comparison covers names, counts and order. The last test takes the list from disk instead.
 */
#include "io/image_list.h"
#include "testing/file_layer_test.h"

#include <string>

namespace {

std::vector<IflEntry> parse(const std::string& text) {
    return parseIflText("anim/list.ifl", "./anim/list.ifl", text.data(), int(text.size()));
}

std::string describe(const std::vector<IflEntry>& entries) {
    std::string out;
    for (const IflEntry& entry : entries)
        out += std::string(entry.picture.c_str()) + "x" + std::to_string(entry.count) + " ";
    return out;
}

TEST(ImageLists, LinesNamePicturesWithOptionalRepeatCounts) {
    EXPECT_EQ(describe(parse("a.tga 3\nb.tga\nc.tga 2\n")), "a.tgax3 b.tgax1 c.tgax2 ");
    // Trailing digits are always the count, and the one character before them goes.
    EXPECT_EQ(describe(parse("frame10")), "framx10 ");
    EXPECT_EQ(describe(parse("pics/x.tga\t4")), "pics/x.tgax4 ");
}

TEST(ImageLists, CommentsBlankLinesAndLineEndsAreDropped) {
    // The mark in b.tga#c.tga ends the line without a space before it, so c.tga must not appear.
    std::string text = "# a comment\r\n\r\n   a.tga 2 ; note\r\n  b.tga#c.tga\n;only\n\n";
    EXPECT_EQ(describe(parse(text)), "a.tgax2 b.tgax1 ");
    EXPECT_TRUE(parse("# nothing\n; at all\n   \n").empty());
}

TEST(ImageLists, NestedListsAndZeroCountsAreSkipped) {
    ::testing::internal::CaptureStderr();
    auto entries = parse("a.tga\nmore.IFL 2\nb.tga 0\nc.tga 1\n");
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(describe(entries), "a.tgax1 c.tgax1 ");
    EXPECT_NE(printed.find("anim/list.ifl: .ifl in .ifl not allowed."), std::string::npos) << printed;
}

TEST(ImageLists, HugeCountsSaturateAndLongLinesAreFatal) {
    EXPECT_EQ(describe(parse("a.tga 99999999999999999999")), "a.tgax2147483647 ");
    setErrorfQuiet(true);
    // 1023 characters still parse as one entry; the added y makes 1024, which reaches the maxSize
    // in the message.
    std::string longLine(1023, 'x');
    EXPECT_EQ(parse(longLine).size(), 1u);
    EXPECT_EQ(fatalMessage([&] { parse(longLine + "y\n"); }),
              "\n./anim/list.ifl(1): buffer overflow (maxSize = 1024)\n");
}

using ImageListFiles = FileLayerTest;

TEST_F(ImageListFiles, ListsAreReadThroughTheFileLayer) {
    put("remote/Anim/List.ifl", "a.tga 3\nb.tga\n");
    // The request differs from the stored path in case and slash direction and must still find it.
    EXPECT_EQ(describe(readIflFile("anim\\list.ifl")), "a.tgax3 b.tgax1 ");
}

} // namespace

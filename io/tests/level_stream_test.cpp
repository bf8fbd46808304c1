/*
 * Builds pack streams in memory with PakWriter, writes them under the remote folder and reads them
 * back through the file layer's group calls. The tests share one sequence: beginGroup opens the
 * stream, files are then opened in stream order, and endGroup closes it. Since a stream is read
 * forwards, asking for a later item passes over those before it, and a name that is absent runs
 * the stream to its end. The suite runs twice, on a plain stream and on a compressed one, with the
 * same expected results and messages.
 */
#include "io/level_stream.h"
#include "io/pak_writer.h"
#include "io/zst1_writer.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <functional>

namespace {

// Every test runs on a plain stream and on its compressed twin.
class LevelStreamTest : public FileLayerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Streaming and compression are global switches of the file layer, so they are set before
        // a group is begun. The parameter must agree with the file that writeStream produces.
        eFS::enableStreaming();
        setStreamCompression(GetParam());
    }

    // Stores the stream under the extension that matches the mode. The bytes are compressed after
    // they were built, so an edit made to them by a test damages the stream inside the archive and
    // not the archive itself.
    void writeStream(const std::string& group, const Bytes& bytes) {
        if (GetParam())
            put("remote/" + group + ".PAKz", makeZst1(bytes, 1));
        else
            put("remote/" + group + ".PAK", bytes);
    }

    Bytes readItem(const char* name) { return readThroughLayer(name); }

    // The error of a group whose stream is damaged, and the group closed afterwards.
    std::string groupError(const std::function<void()>& code) {
        // A fatal error leaves the code before its endGroup is reached, so a group may still be
        // open here. Closing it lets the same test begin another one; when beginGroup itself
        // failed, the loop has nothing to do.
        std::string message = fatalMessage(code);
        while (eFS::isStreamOpen())
            eFS::endGroup();
        return message;
    }
};

TEST_P(LevelStreamTest, ItemsAreServedInStreamOrderAndSkippedWhenNotAskedFor) {
    PakWriter writer("level1");
    writer.addItem("a.ar", patternBytes(1000, 1));
    // At 300000 bytes this item is longer than two pieces of 131072, so passing over it takes more
    // than the data already buffered.
    writer.addItem("b.ar", patternBytes(300000, 2));
    writer.addItem("Levels\\C.ar", patternBytes(200000, 3));
    writer.addItem("d.ar", patternBytes(10, 4));
    writeStream("level1", writer.build());

    eFS::beginGroup("level1", "en");
    EXPECT_TRUE(eFS::isStreamOpen());
    EXPECT_TRUE(eFS::isStreamingGroup());
    EXPECT_EQ(readItem("a.ar"), patternBytes(1000, 1));
    // The name is matched without regard to case: levels\c.AR finds Levels\C.ar.
    EXPECT_EQ(readItem("levels\\c.AR"), patternBytes(200000, 3)) << "b is skipped";
    eFileHandle handle = openFile("d.ar");
    EXPECT_EQ(getFileSize(handle), 10);
    // Even a seek to the position where the handle already stands is refused, since a stream
    // cannot go back.
    EXPECT_EQ(fatalMessage([&] { seekFile(handle, 0); }), "seekFile() inside .pak or .pakz not supported.");
    closeFile(handle);
    eFS::finishGroup();
    eFS::endGroup();
    EXPECT_FALSE(eFS::isStreamOpen());
}

TEST_P(LevelStreamTest, ItemsStartOn128ByteBoundaries) {
    PakWriter writer("g");
    writer.addItem("x", patternBytes(130));
    writer.addItem("y", bytesOf("after"));
    Bytes bytes = writer.build();
    // The stream header takes 256 bytes and an item header 128. The 130 bytes of x are padded to
    // 256 and the 5 bytes of y to 128, which makes 896 in all.
    EXPECT_EQ(bytes.size(), 256u + 128 + 256 + 128 + 128) << "header, x with its padding, y";
    // The header of y starts at 256 + 128 + 256 = 640, right after the padding of x.
    EXPECT_EQ(std::memcmp(bytes.data() + 256 + 384, "item", 4), 0);
    writeStream("g", bytes);
    eFS::beginGroup("g", "en");
    eFileHandle handle = openFile("x");
    // Only 100 of the 130 bytes are read. Closing must pass over the other 30 and the padding, or
    // the next open would look for an item header in the middle of the data.
    Bytes part(100);
    readFile(handle, part.data(), 100);
    closeFile(handle);
    EXPECT_EQ(readItem("y"), bytesOf("after")) << "an item closed before its end is skipped to its end";
    eFS::endGroup();
}

TEST_P(LevelStreamTest, ANameNotInTheStreamStopsAtTheEnd) {
    PakWriter ending("g");
    ending.addItem("a", bytesOf("1"));
    ending.addItem("b", bytesOf("2"));
    // The marker gives the search something to stop at, and it is not counted among the 2 skipped
    // files. The second stream below has no marker, so there the same search runs out of bytes and
    // ends with another message.
    ending.addExistenceMarker("last");
    writeStream("g", ending.build());
    eFS::beginGroup("g", "en");
    EXPECT_EQ(
        groupError([] { openFile("missing"); }),
        "File 'missing' not found in stream - end of stream.\n2 file(s) skipped.\n'a' skipped first.\n (in "
        "'g.PAK')");

    PakWriter dry("g");
    dry.addItem("a", bytesOf("1"));
    writeStream("g", dry.build());
    eFS::beginGroup("g", "en");
    EXPECT_EQ(groupError([] { openFile("missing"); }), "stream broken: no pending bytes. (in 'g.PAK')");
}

TEST_P(LevelStreamTest, TheChosenLanguageBlockFollowsTheCommonPart) {
    PakWriter writer("lvl");
    // 150000 bytes are more than one piece, so the common part is still being read when the item
    // is opened, and the change to the language block comes later.
    writer.addItem("common.ar", patternBytes(150000, 1));
    for (const char* code : {"en", "fr", "de"}) {
        writer.beginLanguage(code);
        writer.addItem(std::string("voice_") + code, bytesOf(std::string("speech in ") + code));
    }
    writeStream("lvl", writer.build());

    eFS::beginGroup("lvl", "de");
    EXPECT_EQ(readItem("common.ar"), patternBytes(150000, 1));
    EXPECT_EQ(readItem("voice_de"), bytesOf("speech in de"));
    eFS::endGroup();

    testing::internal::CaptureStdout();
    // No block is named pl, so the first one written, en, is used and a notice is printed. The
    // group stays usable.
    eFS::beginGroup("lvl", "pl");
    std::string notice = testing::internal::GetCapturedStdout();
    EXPECT_NE(notice.find("Lang not found: using 1st one..."), std::string::npos) << notice;
    EXPECT_EQ(readItem("common.ar"), patternBytes(150000, 1));
    EXPECT_EQ(readItem("voice_en"), bytesOf("speech in en"));
    eFS::endGroup();
}

TEST_P(LevelStreamTest, ALanguageBlockAfterASmallCommonPart) {
    PakWriter writer("small");
    // The header and this item fill only 256 + 128 + 128 = 512 bytes, far less than a piece, so
    // the reader comes to the language block almost at once. The en block of over 140000 bytes
    // lies before the wanted one.
    writer.addItem("common", bytesOf("c"));
    writer.beginLanguage("en");
    writer.addItem("voice", patternBytes(140000, 5));
    writer.beginLanguage("fr");
    writer.addItem("voice", patternBytes(140000, 6));
    writeStream("small", writer.build());
    eFS::beginGroup("small", "fr");
    EXPECT_EQ(readItem("common"), bytesOf("c"));
    // Both blocks hold an item called voice of the same size, so only the seed of the pattern
    // tells that the fr block was read.
    EXPECT_EQ(readItem("voice"), patternBytes(140000, 6));
    eFS::endGroup();
}

// Reads of a piece or more go straight into the reader's memory. The sizes straddle the piece
// (131,072 bytes) and the piece in flight; in the last row the item's final piece ends the common
// part exactly, so the language block must be started by that read.
TEST_P(LevelStreamTest, LargeItemsAroundThePieceSizeReadWhole) {
    // The last row has 3 * 131072 - 128 = 393088 bytes. This is a multiple of 128, so no padding
    // follows, and with its item header the item takes exactly three pieces.
    const std::vector<std::vector<int>> rows = {
        {131071, 131072, 131073, 5, 262144 + 77, 3 * 131072 + 5, 400000}, {3 * 131072 - 128}};
    for (const std::vector<int>& sizes : rows) {
        PakWriter writer("big");
        for (std::size_t i = 0; i < sizes.size(); ++i)
            writer.addItem("item" + std::to_string(i), patternBytes(sizes[i], unsigned(i + 1)));
        for (const char* code : {"en", "de"}) {
            writer.beginLanguage(code);
            // The first letter of the code is the seed, so the voice of de is the pattern made
            // with 'd'.
            writer.addItem("voice", patternBytes(140000, unsigned(code[0])));
        }
        writeStream("big", writer.build());
        eFS::beginGroup("big", "de");
        for (std::size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(readItem(("item" + std::to_string(i)).c_str()), patternBytes(sizes[i], unsigned(i + 1)))
                << sizes[i];
        EXPECT_EQ(readItem("voice"), patternBytes(140000, 'd')) << sizes.size();
        eFS::endGroup();
    }
}

TEST_P(LevelStreamTest, ExistenceTestsLookAtTheNextItem) {
    PakWriter writer("g");
    writer.addExistenceMarker("Textures\\Optional.dds");
    writer.addItem("model.ar", bytesOf("model"));
    writeStream("g", writer.build());
    eFS::beginGroup("g", "en");
    // A marker is used up by the question that matches it, so it can be asked for only once. Only
    // then is model.ar the next item.
    EXPECT_TRUE(fileExists("textures/optional.DDS")) << "the marker answers and is taken";
    EXPECT_FALSE(fileExists("other.ar")) << "a normal item answers by name and stays";
    EXPECT_TRUE(fileExists("MODEL.ar"));
    EXPECT_EQ(readItem("model.ar"), bytesOf("model"));
    // With the stream used up, the question is answered with false and is not a fatal error as
    // openFile would give.
    EXPECT_FALSE(fileExists("model.ar")) << "nothing is left";
    eFS::endGroup();
}

TEST_P(LevelStreamTest, GrabbedDataComeStraightFromTheBuffers) {
    PakWriter writer("g");
    writer.addItem("big", patternBytes(400000, 7));
    writer.addItem("next", bytesOf("next"));
    writeStream("g", writer.build());
    eFS::beginGroup("g", "en");
    eFileHandle handle = openFile("big");
    Bytes collected;
    for (;;) {
        const std::uint8_t* data = nullptr;
        // The count goes in as the most that is wanted and comes back as what was given. Asking
        // for far more than the item holds shows that a grab is cut to one piece and to the item's
        // end, where it returns 0.
        int count = 1 << 30;
        eFS::grabData(handle, &data, &count);
        if (count == 0)
            break;
        EXPECT_LE(count, 131072);
        // The bytes are copied out before the next grab, so the test does not rely on the pointer
        // staying valid.
        collected.insert(collected.end(), data, data + count);
    }
    closeFile(handle);
    EXPECT_EQ(collected, patternBytes(400000, 7)) << "grabbing stops at the item's end";
    EXPECT_EQ(readItem("next"), bytesOf("next"));
    eFS::endGroup();
    EXPECT_EQ(fatalMessage([] {
                  int count = 1;
                  const std::uint8_t* data;
                  // Without an open group the call reaches a file system that has no buffers to
                  // lend, and that is fatal.
                  eFS::grabData(0, &data, &count);
              }),
              "eFS::grabData not implemented in this eFS.");
}

// Records the calls in order, so that the test can look at both their growth and the last one.
struct Progress final : eFS::StreamProgressCallback {
    void streamProgress(int done, int total) override { calls.push_back({done, total}); }
    std::vector<std::pair<int, int>> calls;
};

TEST_P(LevelStreamTest, ProgressIsToldOncePerPieceAndEndsAtTheTotal) {
    PakWriter writer("g");
    writer.addItem("big", patternBytes(300000, 8));
    writer.beginLanguage("en");
    writer.addItem("voice", patternBytes(1000, 9));
    Bytes bytes = writer.build();
    writeStream("g", bytes);
    Progress progress;
    eFS::setStreamProgressCallback(&progress);
    eFS::beginGroup("g", "en");
    readItem("big");
    readItem("voice");
    eFS::finishGroup();
    eFS::endGroup();
    ASSERT_FALSE(progress.calls.empty());
    // Strict growth rules out a second report of the same position.
    for (std::size_t i = 1; i < progress.calls.size(); ++i)
        EXPECT_GT(progress.calls[i].first, progress.calls[i - 1].first);
    // The total is the size before compression, in the compressed run too. With a single language
    // the common part and its block make up the whole stream, so the built size can be compared
    // directly.
    EXPECT_EQ(progress.calls.back().first, int(bytes.size()));
    EXPECT_EQ(progress.calls.back().second, int(bytes.size()));
}

TEST_P(LevelStreamTest, FinishGroupSkipsTheRestOfTheCommonPart) {
    PakWriter writer("g");
    writer.addItem("first", bytesOf("1"));
    // This item is never opened, so finishGroup has to read past its 300000 bytes by itself before
    // the group is closed.
    writer.addItem("unread", patternBytes(300000));
    writeStream("g", writer.build());
    eFS::beginGroup("g", "en");
    EXPECT_EQ(readItem("first"), bytesOf("1"));
    eFS::finishGroup();
    eFS::endGroup();
    // The group is already closed, and closing it a second time is fatal.
    EXPECT_EQ(fatalMessage([] { eFS::endGroup(); }), "eFS::endGroup(): no stream to close.");
}

// Damaged streams: each edit of a good stream and the start of the error it must give.
TEST_P(LevelStreamTest, DamagedStreamsAreClearErrors) {
    // The edits below rely on this layout: the magic at 0, the size of the common part at 4, the
    // number of languages at 12, the name at 16, a language block size at 100, and the first
    // item's magic at 256 with its size at 260.
    PakWriter writer("g");
    writer.addItem("a", patternBytes(1000));
    writer.beginLanguage("en");
    writer.addItem("voice", bytesOf("v"));
    Bytes good = writer.build();
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // A case without damage uses the good stream, and a case without use expects beginGroup itself
    // to fail. Sizes are read as signed numbers, so 0xFFFFFFFF is reported as -1, and a common
    // part of 300 is refused because it is no multiple of 128.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::function<void()> use;
        std::string error;
    } cases[] = {
        {"too short", [](Bytes& b) { b.resize(511); }, nullptr,
         "eFS::beginGroup(): g.PAK: stream broken (has 511 bytes)."},
        {"bad magic", [](Bytes& b) { b[0] = 'v'; }, nullptr, "g.PAK: stream magic (0x4B4C4576) invalid."},
        {"too many languages", [&](Bytes& b) { put32(b, 12, 21); }, nullptr, "g.PAK: too many langs (21)."},
        {"negative languages", [&](Bytes& b) { put32(b, 12, 0xFFFFFFFF); }, nullptr,
         "g.PAK: stream broken (negative number of languages)."},
        {"wrong name", [](Bytes& b) { b[16] = 'h'; }, nullptr, "g.PAK: stream name is invalid."},
        {"common part beyond the file", [&](Bytes& b) { put32(b, 4, 0x100000); }, nullptr,
         "g.PAK: stream broken (bad size of the common part)."},
        {"unaligned common part", [&](Bytes& b) { put32(b, 4, 300); }, nullptr,
         "g.PAK: stream broken (bad size of the common part)."},
        {"block beyond the file", [&](Bytes& b) { put32(b, 100, 0x10000); }, nullptr,
         "g.PAK: stream broken (bad language block size)."},
        {"bad item magic", [](Bytes& b) { b[256] = 'I'; }, [] { openFile("a"); },
         "a: invalid file magic (0x6D657449) (or end of stream). (in 'g.PAK')"},
        {"item size beyond the part", [&](Bytes& b) { put32(b, 260, 0x7FFFFFFF); }, [] { openFile("a"); },
         "g.PAK: item 'a' has a bad size (2147483647 bytes)."},
        {"negative item size", [&](Bytes& b) { put32(b, 260, 0xFFFFFFFF); }, [] { openFile("a"); },
         "g.PAK: item 'a' has a bad size (-1 bytes)."},
        {"two files at once", nullptr,
         [] {
             // The handle is not closed, so the second open meets an item still in use.
             openFile("a");
             openFile("voice");
         },
         "2 files at some time: a and voice (in 'g.PAK')"},
        {"read past the item", nullptr,
         [] {
             Bytes buffer(1001);
             readFile(openFile("a"), buffer.data(), 1001);
         },
         "g.PAK: read of 1001 bytes beyond the end of 'a' (1000 left)."},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so damage does not add up from one case to the next.
        Bytes bytes = good;
        if (c.damage)
            c.damage(bytes);
        writeStream("g", bytes);
        std::string message = groupError([&] {
            eFS::beginGroup("g", "en");
            if (c.use)
                c.use();
        });
        EXPECT_EQ(message, c.error) << c.what;
        EXPECT_FALSE(eFS::isStreamOpen()) << c.what;
    }
}

TEST_P(LevelStreamTest, AMissingStreamThrowsNotFound) {
    // A missing stream is an exception the caller can catch, unlike the fatal reports above, and
    // it must leave no group half open.
    EXPECT_THROW(eFS::beginGroup("nowhere", "en"), eException);
    EXPECT_FALSE(eFS::isStreamOpen());
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, LevelStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix shows in a failed test's name which of the two runs it
                             // was.
                             return info.param ? "Compressed" : "Plain";
                         });

} // namespace

/*
 * Checks reading of zst1 files through the zst functions, from zstOpen to zstClose. A test packs
 * known content with makeZst1, stores it under a .PAKz name and opens it under the .PAK name,
 * which works because SetUp switches compression on. Each successful zstRead is followed by
 * zstSync before its bytes are used or another read begins. The file format is a 12-byte header
 * (magic, whole file size, unpacked size) followed by a zlib stream.
 */
#include "io/compressed_file.h"
#include "io/zst1_writer.h"
#include "testing/file_layer_test.h"

#include <zlib.h>

#include <cstring>
#include <functional>

namespace {

class CompressedFileTest : public FileLayerTest {
protected:
    void SetUp() override { setStreamCompression(true); }

    // Reads the whole unpacked content in pieces of the given size.
    Bytes readAll(const char* name, int piece) {
        eFileHandle handle = zstOpen(name, true);
        int size = zstSize(handle);
        Bytes out(static_cast<std::size_t>(size));
        // The last piece is cut to what is left, because a read past the unpacked size is fatal:
        // 1000 bytes in pieces of 7 make 142 full reads and one of 6. Empty content makes no read.
        for (int done = 0; done < size; done += piece) {
            int n = std::min(piece, size - done);
            zstRead(handle, out.data() + done, n);
            zstSync(handle);
        }
        zstClose(handle);
        return out;
    }
};

TEST_F(CompressedFileTest, ContentComesBackWhateverThePieceSize) {
    // Among the cases are empty content, a last piece of full length (32768 is 8 times 4096) and a
    // very short one (four pieces of 99999 leave 4 of 400000 bytes).
    struct Case {
        std::size_t size;
        int piece;
    } cases[] = {{0, 1}, {1, 1}, {1000, 7}, {32768, 4096}, {400000, 131072}, {400000, 99999}};
    for (const Case& c : cases) {
        // Incompressible data makes the compressed file span several input buffers.
        Bytes content = patternBytes(c.size, unsigned(c.size));
        put("remote/data.PAKz", makeZst1(content, 1));
        EXPECT_EQ(readAll("data.PAK", c.piece), content) << c.size << " in pieces of " << c.piece;
    }
}

TEST_F(CompressedFileTest, TheReportedSizeIsTheUnpackedSize) {
    Bytes content(100000, 'a');
    Bytes packed = makeZst1(content);
    // The packed file has to be much smaller than its content, so that zstSize cannot pass by
    // returning the file's own size.
    ASSERT_LT(packed.size(), 1000u);
    put("remote/level.PAKz", packed);
    eFileHandle handle = zstOpen("level.PAK", true);
    EXPECT_EQ(zstSize(handle), 100000);
    zstClose(handle);
}

TEST_F(CompressedFileTest, PlainModePassesToThePlainFile) {
    setStreamCompression(false);
    put("remote/level.PAK", "plain content");
    EXPECT_EQ(readAll("level.PAK", 5), bytesOf("plain content"));
}

TEST_F(CompressedFileTest, SeekingGoesForwardOnly) {
    Bytes content = patternBytes(300000, 3);
    put("remote/data.PAKz", makeZst1(content));
    eFileHandle handle = zstOpen("data.PAK", true);
    Bytes part(100);
    zstRead(handle, part.data(), 100);
    zstSync(handle);
    // The first read left the position at 100, so this skips 249900 unpacked bytes; the next read
    // ends at 250100.
    zstSeek(handle, 250000);
    zstRead(handle, part.data(), 100);
    zstSync(handle);
    EXPECT_EQ(part, Bytes(content.begin() + 250000, content.begin() + 250100));
    EXPECT_NE(fatalMessage([&] { zstSeek(handle, 10); }).find("cannot seek from 250100 to 10"),
              std::string::npos);
    zstClose(handle);
}

TEST_F(CompressedFileTest, ReadingPastTheContentIsAnError) {
    put("remote/data.PAKz", makeZst1(patternBytes(1000)));
    eFileHandle handle = zstOpen("data.PAK", true);
    Bytes out(1001);
    EXPECT_EQ(fatalMessage([&] { zstRead(handle, out.data(), 1001); }),
              "data.PAKz: read of 1001 bytes beyond the unpacked content (0 of 1000 bytes read).");
    zstClose(handle);
}

// Damaged files: each edit of a good file and the start of the error it must give.
TEST_F(CompressedFileTest, DamagedFilesAreClearErrors) {
    Bytes good = makeZst1(patternBytes(200000, 9), 1);
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Offset 4 holds the required file size, offset 8 the unpacked size, and the zlib stream
    // starts at 12. The unpacked size 200000 is 0x00030D40, stored low byte first, so setting byte
    // 10 to 0x7F gives 0x007F0D40, or 8326464, far more than the stream holds.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string error;
    } cases[] = {
        {"no header", [](Bytes& b) { b.resize(11); }, "data.PAKz: file truncated - no header (fileSize=11)."},
        {"bad magic", [](Bytes& b) { b[3] = '2'; }, "data.PAKz: file corrupted (invalid magic)."},
        {"required above the size", [&](Bytes& b) { put32(b, 4, std::uint32_t(b.size() + 1)); },
         "data.PAKz: file truncated (required=" + std::to_string(good.size() + 1) +
             ", fileSize=" + std::to_string(good.size()) + ")."},
        {"required below the header", [&](Bytes& b) { put32(b, 4, 11); },
         "data.PAKz: file truncated (required=11"},
        {"negative unpacked size", [&](Bytes& b) { put32(b, 8, 0x80000000); }, "data.PAKz: file corrupted"},
        {"cut short", [](Bytes& b) { b.resize(b.size() / 2); }, "data.PAKz: file truncated (required="},
        {"cut short with a matching header",
         [&](Bytes& b) {
             b.resize(b.size() / 2);
             // Once the header agrees with the shorter file, the size check passes and the damage
             // shows only when unpacking runs out of data.
             put32(b, 4, std::uint32_t(b.size()));
         },
         "data.PAKz: file truncated (the compressed data end before 200000 unpacked bytes)."},
        {"damaged zlib header", [](Bytes& b) { b[13] ^= 0xFF; }, "data.PAKz: file corrupted (zlib error"},
        {"unpacked size above the content", [](Bytes& b) { b[10] = 0x7F; },
         "data.PAKz: file truncated (the compressed data end before"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        put("remote/data.PAKz", bytes);
        std::string message = fatalMessage([this] { readAll("data.PAK", 65536); });
        // Searching from position 0 backwards can match only at the start, so an entry may leave
        // out the tail of its message.
        EXPECT_EQ(message.rfind(c.error, 0), 0u) << c.what << ": " << message;
        // The layer is usable again after a damaged file.
        put("remote/good.PAKz", makeZst1(bytesOf("fine")));
        EXPECT_EQ(readAll("good.PAK", 4), bytesOf("fine")) << c.what;
    }
}

// The zlib data end exactly on a window's last byte while the header declares more: the next
// window must be a truncation, with or without bytes after the zlib stream.
TEST_F(CompressedFileTest, DataEndingOnAWindowBoundaryIsTruncation) {
    for (std::size_t trailing : {0u, 1u, 300000u}) {
        Bytes bytes = makeZst1(patternBytes(131072, 5), 1);
        bytes.insert(bytes.end(), trailing, 0x5A);
        // The first size counts the trailing bytes, so the file passes as complete. The second
        // claims 196608 unpacked bytes, one 65536-byte piece more than the 131072 packed: two
        // reads succeed and the third finds the stream ended.
        std::uint32_t sizes[2] = {std::uint32_t(bytes.size()), 131072 + 65536};
        std::memcpy(bytes.data() + 4, sizes, sizeof sizes);
        put("remote/data.PAKz", bytes);
        EXPECT_EQ(fatalMessage([this] { readAll("data.PAK", 65536); }),
                  "data.PAKz: file truncated (the compressed data end before 196608 unpacked bytes).")
            << trailing << " trailing bytes";
        put("remote/good.PAKz", makeZst1(bytesOf("fine")));
        EXPECT_EQ(readAll("good.PAK", 4), bytesOf("fine"));
    }
}

TEST_F(CompressedFileTest, ZlibReadsTheSameStream) {
    Bytes content = patternBytes(5000, 4);
    Bytes file = makeZst1(content);
    uLongf size = uLongf(content.size());
    Bytes out(content.size());
    ASSERT_EQ(uncompress(out.data(), &size, file.data() + 12, uLong(file.size() - 12)), Z_OK);
    EXPECT_EQ(out, content);
    std::uint32_t header[3];
    std::memcpy(header, file.data(), 12);
    EXPECT_EQ(std::memcmp(file.data(), "zst1", 4), 0);
    EXPECT_EQ(header[1], file.size());
    EXPECT_EQ(header[2], content.size());
}

} // namespace

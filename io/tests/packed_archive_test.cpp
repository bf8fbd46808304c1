/*
 * Checks how files are read from a packed archive that the tests build in memory, write to the
 * remote folder and open. The archive answers file requests while a group is active, so the tests
 * call openPackedArchive, then beginGroup, then the common file functions, and endGroup after
 * them. Entries are stored as they are or packed with zlib, and both kinds must behave alike under
 * reads and seeks. The last test damages a good archive at known places and checks whether the
 * error comes at opening or at reading.
 */
#include "io/erpk_writer.h"
#include "io/packed_archive.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <functional>

namespace {

class PackedArchiveTest : public FileLayerTest {
protected:
    // Both overloads write to the one path that openPackedArchive, which takes no name, then
    // opens.
    void writeArchive(const ErpkWriter& writer) { put("remote/media.erpk", writer.build()); }
    void writeArchive(const Bytes& bytes) { put("remote/media.erpk", bytes); }

    // The order matters, since other tests reach levels\a.ar as table entry 0 and
    // Levels\Stored.bin as entry 1. The last argument chooses packing.
    static ErpkWriter sample() {
        ErpkWriter writer;
        writer.add("levels\\a.ar", patternBytes(300000, 1), true);
        writer.add("Levels\\Stored.bin", patternBytes(5000, 2), false);
        writer.add("empty.txt", Bytes(), true);
        return writer;
    }
};

TEST_F(PackedArchiveTest, FilesInAGroupComeFromTheArchive) {
    writeArchive(sample());
    // A loose file of the same name but other content shows which source answered.
    put("remote/levels/a.ar", "the loose file");
    openPackedArchive();
    EXPECT_EQ(readThroughLayer("levels/a.ar"), bytesOf("the loose file")) << "outside a group";
    eFS::beginGroup("static", "en");
    EXPECT_FALSE(eFS::isStreaming()) << "streaming is not enabled";
    EXPECT_EQ(readThroughLayer("Levels/A.ar"), patternBytes(300000, 1));
    EXPECT_EQ(readThroughLayer("levels\\stored.BIN"), patternBytes(5000, 2));
    // Case and separators do not count in a lookup, and Levels/.. cancels out, which leaves
    // empty.txt. An entry of no bytes can still be opened and read.
    EXPECT_EQ(readThroughLayer("Levels/../EMPTY.txt"), Bytes());
    EXPECT_TRUE(fileExists("LEVELS/a.ar"));
    EXPECT_FALSE(fileExists("levels/b.ar"));
    int size = 0;
    // The extra byte asked for lies behind the 5000 and is zero, and size does not count it.
    std::uint8_t* loaded = loadFile("levels/stored.bin", &size, 1);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(loaded[5000], 0);
    eFS::freeBuffer(loaded);
    eFS::endGroup();
    EXPECT_EQ(readThroughLayer("levels/a.ar"), bytesOf("the loose file")) << "after the group";
}

TEST_F(PackedArchiveTest, PartialReadsAndSeeksWorkInStoredAndPackedEntries) {
    writeArchive(sample());
    openPackedArchive();
    eFS::beginGroup("static", "en");
    for (const char* name : {"levels/stored.bin", "levels/a.ar"}) {
        Bytes expected =
            std::strcmp(name, "levels/a.ar") == 0 ? patternBytes(300000, 1) : patternBytes(5000, 2);
        eFileHandle handle = openFile(name);
        Bytes part(30);
        readFile(handle, part.data(), 10);
        readFile(handle, part.data() + 10, 20);
        EXPECT_EQ(part, Bytes(expected.begin(), expected.begin() + 30)) << name;
        seekFile(handle, 1000);
        readFile(handle, part.data(), 30);
        EXPECT_EQ(part, Bytes(expected.begin() + 1000, expected.begin() + 1030)) << name;
        // The position is now 1030. Going back to 100 is the hard case for the packed entry, since
        // a deflate stream can be decoded in the forward direction only.
        seekFile(handle, 100);
        readFile(handle, part.data(), 30);
        EXPECT_EQ(part, Bytes(expected.begin() + 100, expected.begin() + 130)) << name << " backwards";
        // The end itself is a valid position, and one past it is fatal. The refused seek leaves
        // the handle at the end, so reading even one byte fails.
        seekFile(handle, int(expected.size()));
        EXPECT_EQ(fatalMessage([&] { seekFile(handle, int(expected.size()) + 1); }),
                  "seekFile() outside file size (fileSize=" + std::to_string(expected.size()) +
                      ", offset=" + std::to_string(expected.size() + 1) + ").");
        EXPECT_NE(fatalMessage([&] { readFile(handle, part.data(), 1); }).find("beyond the end"),
                  std::string::npos)
            << name;
        closeFile(handle);
    }
    eFS::endGroup();
}

TEST_F(PackedArchiveTest, AnEmptyArchiveFindsNothing) {
    writeArchive(ErpkWriter());
    openPackedArchive();
    eFS::beginGroup("static", "en");
    EXPECT_FALSE(fileExists("a.txt"));
    // Within a group a missing name is a fatal error that names the archive, not the exception
    // that a missing loose file throws.
    EXPECT_EQ(fatalMessage([] { openFile("a.txt"); }), "File 'a.txt' not found in 'media.erpk'.");
    eFS::endGroup();
}

TEST_F(PackedArchiveTest, TheTableLiesRightBeforeTheTrailer) {
    ErpkWriter writer = sample();
    Bytes bytes = writer.build();
    std::uint32_t count;
    // The file ends in a 128-byte trailer with the count at its byte 116. The three entries of 152
    // bytes before it start 128 + 456 = 584 bytes from the end. The count is copied out because
    // its address need not be aligned for a 32-bit read.
    std::memcpy(&count, bytes.data() + bytes.size() - 128 + 116, 4);
    EXPECT_EQ(count, 3u);
    const char* firstName = reinterpret_cast<const char*>(bytes.data() + bytes.size() - 128 - 3 * 152);
    EXPECT_STREQ(firstName, "levels\\a.ar");
}

// Damaged archives: each edit of a good archive, and the start of the error it must give.
TEST_F(PackedArchiveTest, DamagedArchivesAreClearErrors) {
    Bytes good = sample().build();
    std::size_t trailer = good.size() - 128;
    std::size_t table = trailer - 3 * 152;
    // In a table entry, byte 140 starts the packed size and byte 144 the position of the data.
    // Setting that position to the start of the table makes the data run into the table.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* error;     // for a damage found when the archive is opened
        // Deflate expands by at most about 1032 to 1. So 300 packed bytes might still give 300000,
        // and the cut shows when the entry is read, while 290 give at most about 299280 and are
        // refused at opening.
        const char* readError; // for one found when the entry is read
    } cases[] = {
        {"bad magic", [&](Bytes& b) { b[trailer + 124] = 'X'; }, "media.erpk: bad file magic 0x6B707258.",
         nullptr},
        {"truncated", [](Bytes& b) { b.resize(100); }, "media.erpk: file truncated", nullptr},
        {"count beyond the file", [&](Bytes& b) { put32(b, trailer + 116, 0x10000000); },
         "media.erpk: bad entry count 268435456", nullptr},
        {"entry beyond the table", [&](Bytes& b) { put32(b, table + 144, std::uint32_t(table)); },
         "media.erpk: entry 'levels\\a.ar' lies outside the file", nullptr},
        {"huge size", [&](Bytes& b) { put32(b, table + 152 + 148, 0xFFFFFFF0); },
         "media.erpk: entry 'Levels\\Stored.bin' lies outside the file", nullptr},
        {"bad zlib header", [](Bytes& b) { b[1] ^= 0xFF; }, nullptr,
         "media.erpk: entry 'levels\\a.ar' is damaged (zlib error"},
        {"packed data cut short", [&](Bytes& b) { put32(b, table + 140, 300); }, nullptr,
         "media.erpk: entry 'levels\\a.ar' is damaged (its packed data end early)."},
        {"more than the packed data can inflate to", [&](Bytes& b) { put32(b, table + 140, 290); },
         "media.erpk: entry 'levels\\a.ar' is too large (300000 bytes from 290 packed bytes", nullptr},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        writeArchive(bytes);
        if (c.error) {
            std::string message = fatalMessage([] { openPackedArchive(); });
            // rfind with position 0 tests whether the message begins with the expected text.
            EXPECT_EQ(message.rfind(c.error, 0), 0u) << c.what << ": " << message;
            // A refused archive must not count as open, since the next case opens another without
            // closing this one.
            EXPECT_FALSE(PackedArchive::isOpen()) << c.what;
            continue;
        }
        openPackedArchive();
        eFS::beginGroup("static", "en");
        std::string message = fatalMessage([this] { readThroughLayer("levels/a.ar"); });
        EXPECT_EQ(message.rfind(c.readError, 0), 0u) << c.what << ": " << message;
        // Here the archive did open, so the group and the archive are both closed before the next
        // case writes the file anew.
        eFS::endGroup();
        closePackedArchive();
    }
}

} // namespace

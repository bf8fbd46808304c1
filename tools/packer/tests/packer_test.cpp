/*
 * Runs the packer executable as a separate process on files written under a temporary root, then
 * reads its output back through the file layer. The tests put inputs in data and have the packer
 * write to remote, where the layer finds the results. Exit status 0 counts as success. Content is
 * compared byte for byte, so packer and reader must agree on the format.
 */
#include "testing/file_layer_test.h"

#include <cstdlib>
#include <string>

namespace {

class PackerTest : public FileLayerTest {
protected:
    int pack(const std::string& arguments) {
        // The arguments reach the shell unquoted, so paths in them must hold no spaces. Both
        // output streams go to packer.log under root.
        std::string command = std::string(PACKER_PATH) + " " + arguments + " > " + root + "/packer.log 2>&1";
        return std::system(command.c_str());
    }
};

TEST_F(PackerTest, PacksAFolderIntoAnArchiveTheLayerReads) {
    put("data/Levels/Farm.ar", patternBytes(50000, 1));
    put("data/readme.txt", std::string(10000, 'r'));
    ASSERT_EQ(pack("erpk " + root + "/remote/media.erpk " + root + "/data"), 0);
    openPackedArchive();
    eFS::beginGroup("static", "en");
    // Case and slash direction differ from the stored data/Levels/Farm.ar on purpose: lookup must
    // ignore both.
    EXPECT_EQ(readThroughLayer("levels\\farm.AR"), patternBytes(50000, 1));
    EXPECT_EQ(readThroughLayer("README.txt"), bytesOf(std::string(10000, 'r')));
    eFS::endGroup();
}

TEST_F(PackerTest, BuildsALevelStreamAndItsCompressedTwinFromAList) {
    put("data/a.ar", "common a");
    put("data/Sounds/EN.wav", "english");
    put("data/Sounds/Fr.WAV", "french");
    put("data/figures/#pva/walk.pva", "walk | walk");
    // Items before the first lang line belong to every language. voice.wav is listed under both en
    // and fr with different sources, so a group opened with "fr" must yield "french".
    put("data/level.txt", "# the level's files in load order\n"
                          "item a.ar\n"
                          "item figures\\#pva\\walk.pva # a name may hold '#'\n"
                          "exists optional.dds\n"
                          "lang en\n"
                          "item voice.wav sounds\\en.wav\n"
                          "lang fr\n"
                          "item voice.wav sounds/fr.wav\n");
    ASSERT_EQ(pack("pak " + root + "/remote/level.PAK " + root + "/data/level.txt --zst1"), 0);
    for (bool compressed : {false, true}) {
        setStreamCompression(compressed);
        eFS::enableStreaming();
        eFS::beginGroup("level", "fr");
        EXPECT_EQ(readThroughLayer("a.ar"), bytesOf("common a")) << compressed;
        EXPECT_EQ(readThroughLayer("figures\\#pva\\walk.pva"), bytesOf("walk | walk")) << compressed;
        // No optional.dds is ever put in data; the list's exists line alone makes this true.
        EXPECT_TRUE(fileExists("optional.dds")) << compressed;
        EXPECT_EQ(readThroughLayer("voice.wav"), bytesOf("french")) << compressed;
        eFS::endGroup();
    }
}

TEST_F(PackerTest, CompressesAFileIntoZst1) {
    put("data/content.bin", patternBytes(300000, 2));
    ASSERT_EQ(pack("zst1 " + root + "/data/content.bin " + root + "/remote/content.PAKz"), 0);
    setStreamCompression(true);
    // The name is given without the z, although the packer wrote content.PAKz.
    eFileHandle handle = zstOpen("content.PAK", true);
    Bytes out(static_cast<std::size_t>(zstSize(handle)));
    zstRead(handle, out.data(), int(out.size()));
    zstSync(handle);
    zstClose(handle);
    EXPECT_EQ(out, patternBytes(300000, 2));
}

TEST_F(PackerTest, BadListsAndMissingFilesFail) {
    put("data/bad.txt", "item\n");
    EXPECT_NE(pack("pak " + root + "/out.PAK " + root + "/data/bad.txt"), 0);
    put("data/missing.txt", "item nowhere.bin\n");
    EXPECT_NE(pack("pak " + root + "/out.PAK " + root + "/data/missing.txt"), 0);
    EXPECT_NE(pack("unknown"), 0);
}

} // namespace

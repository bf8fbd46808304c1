#include "sound/music_driver.h"
#include "testing/file_layer_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class MusicDriverTest : public FileLayerTest {};

// Takes subpackets of 20 bytes and keeps their first bytes.
class Recorder : public eIAnimSubpacketConsumer {
public:
    int getAnimSubpacketSize() override { return size; }
    void consumeAnimSubpacket(const std::uint8_t* subpacket) override { taken.push_back(subpacket[0]); }

    int size = 20;
    std::vector<int> taken;
};

Bytes blocks(int count, int subpacketSize, int extra = 0) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), eMusicDriver::SOUND_BLOCK_SIZE, 0x55);
        Bytes subpacket(std::size_t(subpacketSize), 0);
        subpacket[0] = std::uint8_t(i + 1);
        bytes.insert(bytes.end(), subpacket.begin(), subpacket.end());
    }
    bytes.insert(bytes.end(), std::size_t(extra), 0);
    return bytes;
}

TEST_F(MusicDriverTest, HandsEachBlocksSubpacketOneBlockAheadOfTheSoundAndStopsAtTheEnd) {
    put("local/voices/en/cut.esrtcd", blocks(3, 20));
    Recorder recorder;
    eMusicDriver driver;
    driver.playStream("voices\\en\\cut.esrtcd", &recorder);
    driver.update(0.0f);
    EXPECT_EQ(recorder.taken, (std::vector<int>{1}));
    // A block is 0.128 s of sound.
    driver.update(0.1f);
    EXPECT_EQ(recorder.taken, (std::vector<int>{1}));
    driver.update(0.03f);
    EXPECT_EQ(recorder.taken, (std::vector<int>{1, 2}));
    driver.update(0.2f);
    EXPECT_EQ(recorder.taken, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(driver.isStreaming());
    driver.update(0.2f);
    EXPECT_FALSE(driver.isStreaming());
    EXPECT_EQ(recorder.taken.size(), 3u);
}

TEST_F(MusicDriverTest, BadStreamsNameTheFile) {
    put("local/short.esrtcd", Bytes(100, 0));
    Recorder recorder;
    eMusicDriver driver;
    EXPECT_EQ(fatalMessage([&] { driver.playStream("short.esrtcd", &recorder); }),
              "short.esrtcd: 100 bytes hold no whole block of 16404 bytes.");
    recorder.size = 8;
    EXPECT_EQ(fatalMessage([&] { driver.playStream("short.esrtcd", &recorder); }),
              "short.esrtcd: anim subpacket size 8 is below its 16-byte header.");
    recorder.size = 20;
    put("local/torn.esrtcd", blocks(2, 20, 7));
    OutputCapture out(1);
    driver.playStream("torn.esrtcd", &recorder);
    EXPECT_EQ(out.finish(), "WARNING: torn.esrtcd: 7 bytes after the last whole block are ignored.\n");
    driver.update(1.0f);
    EXPECT_FALSE(driver.isStreaming());
    EXPECT_EQ(recorder.taken.size(), 2u);
    driver.play(-1);
    EXPECT_EQ(driver.track(), -1);
    driver.play(4);
    EXPECT_EQ(driver.track(), 4);
}

} // namespace

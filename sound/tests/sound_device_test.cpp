/*
 * Opens, lists, silences and captures the sound device through free functions, and checks the
 * flags they report and the text they print. The flags are shared by the whole process, so the
 * fixture's destructor closes the device and resets them after each test. Environment variables
 * choose the SDL driver or turn on capture to a WAVE file, and must be set before the device is
 * listed or opened.
 */
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

class SoundDevice : public ::testing::Test {
protected:
    // Also runs when an ASSERT has ended a test early, so an open device cannot reach the next
    // test.
    ~SoundDevice() override {
        closeSoundDevice();
        setNoSoundDevice(false);
        setSilenceAll(false);
        setSoundInitialised(false);
    }
};

TEST_F(SoundDevice, NoSoundKeepsTheDeviceClosedAndSilent) {
    setNoSoundDevice(true);
    setSilenceAll(true);
    initSoundDevice(nullptr, 44100, 16, 2);
    EXPECT_TRUE(isSoundInitialised());
    EXPECT_FALSE(isSoundDeviceOpen());
    EXPECT_TRUE(noSoundDevice());
    EXPECT_TRUE(silenceAll());
}

TEST_F(SoundDevice, OpensQuietlyAndClearsTheSilence) {
    setSilenceAll(true);
    std::string printed = stdoutOf([] { initSoundDevice(nullptr, 44100, 16, 2); });
    EXPECT_TRUE(isSoundDeviceOpen());
    EXPECT_FALSE(silenceAll());
    EXPECT_EQ(printed, "");
}

TEST_F(SoundDevice, TheDeviceTableStartsWithTheDefaultOutput) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_GE(enumSoundDevices(nullptr), 1);
    const SoundDeviceRecord& first = soundDevices().front();
    EXPECT_EQ(first.name, "");
    EXPECT_EQ(first.description, "default output");
    EXPECT_EQ(first.module, "dummy");
    EXPECT_TRUE(first.usable);
    EXPECT_EQ(first.caps & (DEVICE_11025 | DEVICE_22050 | DEVICE_44100),
              DEVICE_11025 | DEVICE_22050 | DEVICE_44100);
    EXPECT_FALSE(noSoundDevice());
    initSoundDevice(nullptr, 44100, 16, 2);
    EXPECT_TRUE(isSoundDeviceOpen());
}

TEST_F(SoundDevice, WithoutAnyOutputTheProgramRunsSilent) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(enumSoundDevices(nullptr), 0);
    EXPECT_TRUE(noSoundDevice());
    // Enumeration has just set the flag. Clearing it makes initSoundDevice try the driver itself,
    // warn and set the flag again.
    setNoSoundDevice(false);
    std::string printed = stdoutOf([] { initSoundDevice(nullptr, 44100, 16, 2); });
    EXPECT_FALSE(isSoundDeviceOpen());
    EXPECT_TRUE(noSoundDevice());
    // Searching backwards from position 0 can match only there, so this tests the start of the
    // text.
    EXPECT_EQ(printed.rfind("WARNING: sound device: ", 0), 0u) << printed;
}

TEST_F(SoundDevice, CaptureWritesTheMixInStepWithTheFrames) {
    TemporaryFolder folder;
    std::string path = (folder / "capture.wav").string();
    ScopedEnvironment capture("QUILL_AUDIO_CAPTURE", path);
    initSoundDevice(nullptr, 44100, 16, 2);
    ASSERT_TRUE(isSoundDeviceOpen());
    std::vector<std::int16_t> level(100, 1000);
    SoundBuffer buffer(1, 44100, 200);
    buffer.write(0, level.data(), 200);
    buffer.play(true);
    for (int frame = 0; frame < 3; ++frame)
        advanceAudioCapture(1.0f / 30);
    std::string printed = stdoutOf([] { closeSoundDevice(); });
    EXPECT_EQ(printed.rfind("INFO: audio capture 4410 frames, CRC-32 ", 0), 0u) << printed;
    // Three steps of 1/30 s at 44100 Hz give 3 x 1470 = 4410 frames of 4 bytes each, after a
    // 44-byte header.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 4410u * 4u);
}

} // namespace

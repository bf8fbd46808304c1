/*
 * Checks the writing of frames to pictures and videos: the layout of the AVI file, the choice of
 * folder and number, the remembered codec, and the pixels themselves. Videos are read back with a
 * small parser, where readAll loads the bytes, walkRiff lists the chunks with their offsets, and
 * u32 and fourCC read fields at those offsets. Tests that need a frame draw red over blue halves,
 * so that swapped rows or channels show in the bytes. Files go into a temporary media folder, and
 * screenshots are steered there through the environment.
 */
#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/material/bitmap.h"
#include "engine/render/avi_writer.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_capture.h"
#include "testing/media_folder.h"
#include "testing/render_fixture.h"
#include "testing/scoped_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// "<folder>NNNN.tga" of a number, and the number of such a path (-1 for another).
std::string numberedShot(const std::string& folder, int number) {
    char name[16];
    // Pads to four digits, so 7 becomes 0007.tga.
    std::snprintf(name, sizeof name, "%04d.tga", number);
    return folder + name;
}
int screenshotNumberOf(const eString& path, const eString& folder) {
    std::string text = path.c_str();
    std::string prefix = folder.c_str();
    // Requires the folder followed by exactly eight characters, four for the number and four for
    // the extension, so shots/0003.tga gives 3 and a five-digit number gives -1.
    if (text.rfind(prefix, 0) != 0 || text.size() != prefix.size() + 8 || !text.ends_with(".tga"))
        return -1;
    return std::atoi(text.substr(prefix.size(), 4).c_str());
}

// A file that cannot be opened gives an empty vector, so callers check the size before reading at
// fixed offsets.
std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RIFF stores numbers with the lowest byte first: 1E 00 00 00 reads as 30. The caller must make
// sure that four bytes are there.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Trailing spaces belong to the code, so "AVI " and "DIB " are compared with theirs.
std::string fourCC(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// Walks the chunks of [begin, end): every chunk and list must end inside its parent.
void walkRiff(const std::vector<std::uint8_t>& b, std::size_t begin, std::size_t end,
              std::vector<std::pair<std::string, std::size_t>>& chunks) {
    // A failed ASSERT leaves only the current call, and the calls above it would go on, so the
    // well-formedness test looks at HasFailure after the walk.
    std::size_t at = begin;
    while (at < end) {
        ASSERT_LE(at + 8, end);
        std::string id = fourCC(b, at);
        std::size_t size = u32(b, at + 4);
        ASSERT_LE(at + 8 + size, end) << id;
        // The offset recorded is that of the chunk's header; the data starts 8 bytes later.
        chunks.emplace_back(id, at);
        // A list's data opens with a four-byte type, so its children start 8 + 4 = 12 bytes after
        // the header.
        if (id == "LIST")
            walkRiff(b, at + 12, at + 8 + size, chunks);
        // Chunks are padded to an even length that the size leaves out: a size of 5 moves on by 8
        // + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
}

TEST(AviWriter, FramesAndTheirIndexMakeAWellFormedRiffFile) {
    MediaFolder folder;
    const std::string path = folder.pathOf("clip.avi");
    eAviWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 4, 2, 30));
    std::vector<std::uint8_t> frame(4 * 2 * 4);
    for (int i = 0; i < 3; ++i) {
        // Frame i is filled with the value i + 1, so one byte is enough to tell later which frame
        // a chunk holds.
        frame.assign(frame.size(), std::uint8_t(i + 1));
        ASSERT_TRUE(writer.writeFrame(frame.data()));
    }
    ASSERT_TRUE(writer.close());

    std::vector<std::uint8_t> b = readAll(path);
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(fourCC(b, 0), "RIFF");
    EXPECT_EQ(fourCC(b, 8), "AVI ");
    // The RIFF size does not count its own 8-byte header.
    ASSERT_EQ(u32(b, 4), b.size() - 8);
    std::vector<std::pair<std::string, std::size_t>> chunks;
    walkRiff(b, 12, b.size(), chunks);
    ASSERT_FALSE(HasFailure());

    // Zero can mean not found, because the walk starts at byte 12. For movi the offset kept is
    // that of the list's type word and not of its header, since the index entries count from
    // there.
    std::size_t avih = 0, strh = 0, strf = 0, movi = 0, idx1 = 0;
    std::vector<std::size_t> frames;
    for (auto& [id, at] : chunks) {
        if (id == "avih")
            avih = at;
        else if (id == "strh")
            strh = at;
        else if (id == "strf")
            strf = at;
        else if (id == "idx1")
            idx1 = at;
        else if (id == "00db")
            frames.push_back(at);
        else if (id == "LIST" && fourCC(b, at + 8) == "movi")
            movi = at + 8;
    }
    ASSERT_TRUE(avih && strh && strf && movi && idx1);
    // A million microseconds divided by 30 frames, rounded down.
    EXPECT_EQ(u32(b, avih + 8), 33333u);  // microseconds a frame
    EXPECT_EQ(u32(b, avih + 8 + 16), 3u); // total frames
    EXPECT_EQ(u32(b, avih + 8 + 32), 4u); // width
    EXPECT_EQ(u32(b, avih + 8 + 36), 2u); // height
    EXPECT_EQ(fourCC(b, strh + 8), "vids");
    EXPECT_EQ(fourCC(b, strh + 12), "DIB ");
    EXPECT_EQ(u32(b, strh + 8 + 20), 1u);  // scale
    EXPECT_EQ(u32(b, strh + 8 + 24), 30u); // rate
    EXPECT_EQ(u32(b, strh + 8 + 32), 3u);  // length
    EXPECT_EQ(u32(b, strf + 8), 40u);
    EXPECT_EQ(b[strf + 8 + 14], 32); // bits per pixel
    ASSERT_EQ(frames.size(), 3u);
    // An index entry is 16 bytes: the chunk's code, flags, offset and size.
    ASSERT_EQ(u32(b, idx1 + 4), 3u * 16u);
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t entry = idx1 + 8 + i * 16;
        EXPECT_EQ(fourCC(b, entry), "00db");
        EXPECT_EQ(u32(b, entry + 4), 0x10u) << "every frame is a key frame";
        // Offsets are relative to the movi type word, so a frame chunk straight after that word
        // has offset 4.
        EXPECT_EQ(movi + u32(b, entry + 8), frames[i]);
        // The size of one frame: 4 * 2 pixels of 4 bytes.
        EXPECT_EQ(u32(b, entry + 12), 32u);
        EXPECT_EQ(b[frames[i] + 8], i + 1);
    }
}

TEST(AviWriter, BadSizesAndUnwritablePathsFailWithoutAFile) {
    MediaFolder folder;
    eAviWriter writer;
    // A width of zero has to be refused before the file is created, as the last check finds none
    // on disk.
    EXPECT_FALSE(writer.open(folder.pathOf("zero.avi").c_str(), 0, 2, 30));
    EXPECT_FALSE(writer.open(folder.pathOf("missing/folder.avi").c_str(), 4, 2, 30));
    EXPECT_FALSE(writer.isOpen());
    // With no file open the call must fail before it touches the null frame.
    EXPECT_FALSE(writer.writeFrame(nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("zero.avi")));
}

TEST(ScreenCapture, PicturesFolderComesFromTheUserDirsFileElseHome) {
    MediaFolder folder;
    // The entry wanted comes after a comment and another folder's entry, and its $HOME has to be
    // replaced by the value of HOME.
    folder.put("config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // This path already ends in a slash, and the result must not gain a second one.
    folder.put("other/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/shots/\"\n");
    struct Case {
        std::optional<std::string> home;
        std::optional<std::string> config;
        std::string expected;
    };
    // The entry in the file wins, a missing file falls back to Pictures under HOME, and without
    // HOME the result is empty. The folders found end in a slash, so a file name can be appended
    // directly.
    const Case cases[] = {
        {folder.root, folder.pathOf("config"), folder.root + "/Bilder/"},
        {folder.root, folder.pathOf("other"), "/srv/shots/"},
        {folder.root, folder.pathOf("nowhere"), folder.root + "/Pictures/"},
        {folder.root, std::nullopt, folder.root + "/Pictures/"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        ScopedEnvironment home("HOME", c.home);
        ScopedEnvironment config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(std::string(getPicturesFolder().c_str()), c.expected) << c.config.value_or("(no config)");
    }
}

// The run's number only grows, so the test reads where it stands instead of assuming a fresh run.
TEST(ScreenCapture, NumbersContinuePastExistingFilesAndThroughTheRun) {
    MediaFolder folder;
    folder.put("shots/0001.tga", "x");
    folder.put("shots/0002.tga", "x");
    // The slash is needed because numbers are read back by cutting off the folder as a plain
    // prefix.
    eString shots((folder.pathOf("shots") + "/").c_str());
    int first = screenshotNumberOf(nextScreenshotPath(shots), shots);
    EXPECT_GE(first, 3) << "past the files there";
    // Blocks the number that would come next. If first is 3, then 0004.tga now exists and the next
    // path must be 0005.tga.
    folder.put(numberedShot("shots/", first + 1), "x");
    EXPECT_EQ(std::string(nextScreenshotPath(shots).c_str()),
              folder.pathOf(numberedShot("shots/", first + 2)))
        << "on from the run's last number, past a file there";
}

TEST(ScreenCapture, TheCodecChoiceIsRememberedInThePerUserFile) {
    MediaFolder folder;
    // Filled with 1, 6, 11 and so on, so that a shifted or shortened record does not compare
    // equal.
    AviCodecRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = std::uint8_t(i * 5 + 1);
    ASSERT_TRUE(storeAviCodecRecord(record));
    EXPECT_EQ(loadAviCodecRecord(), record);
    // Both files get the same short record, so whichever one is read has too few bytes and the
    // result must be the empty record.
    folder.put("user/capture.ini", "AVICodec=12\n");
    folder.put("capture.ini", "AVICodec=12\n");
    EXPECT_EQ(loadAviCodecRecord(), AviCodecRecord{}) << "a short record is no choice";
}

class CaptureFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // Held in an optional so that the folder is made after the renderer is set up and removed
        // only after it is torn down.
        folder.emplace();
        // This is a global switch, so TearDown turns it off again for the tests that follow.
        theLang.tolerateMissingTags = true;
    }
    void TearDown() override {
        theLang.tolerateMissingTags = false;
        RenderFixture::TearDown();
        folder.reset();
    }

    // Top half red, bottom half blue: row order shows.
    void drawHalves() {
        // Clears the whole frame to blue; the red rectangle then covers the upper half.
        beginFrame(0.0f, 0.0f, 1.0f);
        context->begin(nullptr);
        // The bottom edge is given as HEIGHT and the top as 0, so y grows downwards and a
        // rectangle from 0 to HEIGHT / 2 is the top half.
        context->begin2D(0.0f, float(WIDTH), float(HEIGHT), 0.0f);
        // The flipped y axis reverses the winding of what is drawn, and culling could then drop
        // the rectangle.
        glDisable(GL_CULL_FACE);
        context->setMaterial(nullptr, 0);
        drawColoredRect(ePoint3(1.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f, float(WIDTH), float(HEIGHT / 2));
        context->end2D();
        context->end();
    }

    std::optional<MediaFolder> folder;
};

TEST_F(CaptureFixture, TheColorBufferComesBackTopRowFirstWithOpaqueAlpha) {
    drawHalves();
    eRef<eBitmap> bitmap = captureColorBuffer();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getFormat(), eBitmap::RGBX8);
    ASSERT_EQ(bitmap->getWidth(), WIDTH);
    ASSERT_EQ(bitmap->getHeight(), HEIGHT);
    const std::uint8_t* top = bitmap->getPixels();
    // Rows follow each other without padding, 4 bytes a pixel, so the last one starts at (HEIGHT -
    // 1) * WIDTH * 4.
    const std::uint8_t* bottom = bitmap->getPixels() + std::size_t(HEIGHT - 1) * WIDTH * 4;
    // The fourth byte must be 255 even though the format has no alpha of its own.
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2], bottom[3]}),
              (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(CaptureFixture, APhotoTakesTheColorBuffer) {
    drawHalves();
    eRef<eBitmap> photo = captureBackBuffer();
    eRef<eBitmap> frame = captureColorBuffer();
    ASSERT_TRUE(photo && frame);
    ASSERT_EQ(photo->getWidth(), WIDTH);
    ASSERT_EQ(photo->getHeight(), HEIGHT);
    EXPECT_EQ(std::vector<std::uint8_t>(photo->getPixels(), photo->getPixels() + WIDTH * HEIGHT * 4),
              std::vector<std::uint8_t>(frame->getPixels(), frame->getPixels() + WIDTH * HEIGHT * 4));
}

// Runs without the render fixture, so there is no colour target to take a picture from.
TEST(ScreenCapture, WithoutAFrameAPhotoIsNoneAndWarns) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    eRef<eBitmap> photo = captureBackBuffer();
    // The two streams are joined so that the test does not depend on which one gets the warning.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_FALSE(photo);
    EXPECT_NE(out.find("captureBackBuffer: the colour target is empty (0x0); no picture taken."),
              std::string::npos)
        << out;
}

TEST_F(CaptureFixture, AScreenshotIsATargaAnIndependentReaderOpensAsDrawn) {
    // With HOME in the temporary folder and no config folder set, the screenshot cannot end up
    // among the user's own pictures.
    ScopedEnvironment home("HOME", folder->root);
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    drawHalves();
    eString path = takeScreenshot();
    ASSERT_FALSE(path.isEmpty());
    // The run's counter may already have moved on in earlier tests, so only a valid number is
    // asked for and not an exact one.
    EXPECT_GE(screenshotNumberOf(path, getScreenshotFolder()), 1) << path.c_str();
    // The skip comes after the checks on the path, so those still count where the Python library
    // is absent.
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Debian's python3-pil is not installed";
    std::string out = folder->pathOf("pil.txt");
    std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.size[0], im.size[1], im.mode, im.getpixel((0, 0)), "
        "im.getpixel((0, im.size[1] - 1)))\" '" +
        std::string(path.c_str()) + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // The reader gives red for the first row and blue for the last, so the file's row order must
    // agree with what its header says.
    EXPECT_EQ(line, "TGA " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) +
                        " RGBA (255, 0, 0, 255) (0, 0, 255, 255)");
}

TEST_F(CaptureFixture, AVideoTakesNumberedFramesUnderScreens) {
    // Sends the screens folder, where videos go, into the temporary folder as well.
    ScopedCommonPaths paths(folder->root + "/", folder->root + "/");
    // The last part of the level path, after the backslash, names the video. The setting is global
    // and is emptied again once the capture has stopped.
    theGlobalSettings.setLevelPathA(eString("levels\\meadow"));
    // Takes number 001, so the new video must get a higher one and leave this file alone.
    folder->put("screens/meadow_001.avi", "taken");
    ASSERT_TRUE(captureAvi());
    EXPECT_TRUE(isCapturingAvi());
    drawHalves();
    captureAviFrame();
    captureAviFrame();
    captureAviStop();
    theGlobalSettings.setLevelPathA(eString());
    EXPECT_FALSE(isCapturingAvi());
    // The next free number after the file there (later still when the run took videos before).
    std::vector<std::string> videos;
    for (const auto& entry : std::filesystem::directory_iterator(folder->pathOf("screens")))
        if (entry.path().filename() != "meadow_001.avi")
            videos.push_back(entry.path().filename().string());
    ASSERT_EQ(videos.size(), 1u);
    // Comparing as text works because the numbers are padded with zeros: meadow_002.avi sorts
    // after meadow_001.avi.
    EXPECT_TRUE(videos[0].starts_with("meadow_") && videos[0].ends_with(".avi") &&
                videos[0] > "meadow_001.avi")
        << videos[0];
    std::vector<std::uint8_t> b = readAll(folder->pathOf("screens/" + videos[0]));
    ASSERT_GT(b.size(), 256u);
    // The total frame count sits at 48: 12 bytes of RIFF header, 12 of list header, 8 of chunk
    // header and 16 into the data.
    EXPECT_EQ(u32(b, 48), 2u) << "two frames";
    // The first frame's first pixel is the picture's bottom-left one: blue.
    std::vector<std::pair<std::string, std::size_t>> chunks;
    walkRiff(b, 12, b.size(), chunks);
    for (auto& [id, at] : chunks)
        if (id == "00db") {
            // Pixels are stored as blue, green, red, so 255, 0, 0 is blue here and not red.
            EXPECT_EQ((std::vector<int>{b[at + 8], b[at + 9], b[at + 10]}), (std::vector<int>{255, 0, 0}));
            break;
        }
    // After a capture the remembered record names the uncompressed format in bytes 4 to 7.
    AviCodecRecord codec = loadAviCodecRecord();
    EXPECT_EQ(std::string(codec.begin() + 4, codec.begin() + 8), "DIB ");
}

} // namespace

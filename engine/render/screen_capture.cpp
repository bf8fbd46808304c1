/*
 * Reads finished frames back from the device and stores them as pictures, bitmaps or video.
 * captureSurface picks the source for both read paths: readFrame fills a byte vector for
 * screenshots and video, while captureColorBuffer reads straight into a bitmap's memory. A video
 * goes through captureAvi, captureAviFrame for each frame and captureAviStop, which share the
 * single file-level writer. File numbers come from two counters that keep rising for the whole
 * run.
 */
#include "engine/render/screen_capture.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/render/avi_writer.h"
#include "engine/render/device/gfx_device.h"
#include "engine/render/dx_renderer.h"
#include "io/file_system.h"
#include "io/image_file.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int AVI_FRAMES_PER_SECOND = int(eAnimate::FRAMES_PER_SECOND);
constexpr int MAX_NAME_TRIES = 10000;
constexpr char CODEC_FILE[] = "capture.ini";
constexpr char CODEC_KEY[] = "AVICodec=";
constexpr char UNCOMPRESSED[4] = {'D', 'I', 'B', ' '};

// Holds the last number tried in this run, so a number is not used again even if its file is
// deleted meanwhile.
int screenshotNumber = 0;
int videoNumber = 0;
eAviWriter aviWriter;

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // A std::string must not be built from the null that getenv returns for an unset variable.
    return home ? std::string(home) : std::string();
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, with $HOME expanded; empty when absent.
std::string xdgPicturesFolder(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset.
    std::string path = config && *config ? std::string(config)
                       : home.empty()    ? std::string()
                                         : home + "/.config";
    if (path.empty())
        return {};
    std::ifstream in(path + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        std::size_t start = line.find_first_not_of(" \t");
        // The key has to be the first non-blank text, so a line commented out with # does not
        // match; the first match decides.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The quotes are gone by now, so with a home of /home/user the value $HOME/Pictures loses
        // its first five characters and becomes /home/user/Pictures.
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        return value;
    }
    return {};
}

// Where a capture reads the frame: the colour buffer while frames are drawn into it (with
// post-processing on), else render target 0.
eGfxSurface* captureSurface(eGfxDevice* device) {
    // Either source leaves the caller with one reference to release: addRef matches the reference
    // that getRenderTarget hands out. Callers make sure that DXRDR and the device exist first.
    eGfxSurface* surface = nullptr;
    eGfxSurface* color = DXRDR->getColorSurface();
    if (color && DXRDR->isDrawingToColorBuffer()) {
        color->addRef();
        surface = color;
    } else if (device->getRenderTarget(0, &surface) != gfx::OK) {
        surface = nullptr;
    }
    return surface;
}

// The frame's pixels as red, green, blue, alpha bytes, top row first.
bool readFrame(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    eGfxDevice* device = DXRDR ? DXRDR->getDevice() : nullptr;
    if (!device)
        return false;
    eGfxSurface* surface = captureSurface(device);
    if (!surface)
        return false;
    width = surface->getWidth();
    height = surface->getHeight();
    bool ok = device->readSurface(surface, rgba);
    surface->release();
    return ok;
}

std::string codecFilePath() {
    return std::string(getLocalCommonPath().c_str()) + CODEC_FILE;
}

} // namespace

eString getPicturesFolder() {
    std::string home = homeFolder();
    std::string folder = xdgPicturesFolder(home);
    if (folder.empty())
        folder = home.empty() ? std::string() : home + "/Pictures";
    // File and folder names are appended directly, so the slash has to be there; an empty folder
    // stays empty, since a lone slash would mean the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return eString(folder.c_str());
}

eString getScreenshotFolder() {
    eString title = theLang.convert("game_title20").toNarrow();
    return eString::format("%s%s/", getPicturesFolder().c_str(), title.c_str());
}

eString nextScreenshotPath(const eString& folder) {
    for (;;) {
        // Counting comes before the probe: with 0001 and 0002 on disk, the run's first call
        // returns 0003 and the next one starts at 0004.
        ++screenshotNumber;
        eString path = eString::format("%s%s%04i.tga", folder.c_str(), "", screenshotNumber);
        if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
            std::fclose(probe);
            continue;
        }
        return path;
    }
}

bool saveScreenshot(const eString& path) {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!readFrame(rgba, width, height)) {
        eWarningf("Screen Capture: the frame could not be read.");
        return false;
    }
    // Every fourth byte from index 3 is alpha; what drawing left there is replaced so that the
    // picture is opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    tgaSave(path.c_str(), ImageView{width, height, ImageFormat::RGBX8, rgba.data(), nullptr});
    return true;
}

eString takeScreenshot() {
    eString folder = getScreenshotFolder();
    std::error_code ignored;
    // The error_code overload does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(folder.c_str(), ignored);
    eString path = nextScreenshotPath(folder);
    return saveScreenshot(path) ? path : eString();
}

eRef<eBitmap> captureColorBuffer() {
    eGfxDevice* device = DXRDR ? DXRDR->getDevice() : nullptr;
    eGfxSurface* surface = device ? captureSurface(device) : nullptr;
    if (!surface)
        return {};
    const int width = surface->getWidth();
    const int height = surface->getHeight();
    // Widened before multiplying so that a large frame cannot overflow int; a negative size counts
    // as 0.
    const std::size_t count = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    // Read straight into the bitmap's memory: a photo reads a whole frame, and a second copy of
    // it cost as much as the read.
    auto* pixels = new std::uint8_t[count * 4];
    const bool ok = device->readSurface(surface, pixels);
    surface->release();
    // Until the bitmap is given the pointer, the array belongs to this function, so a failed read
    // has to free it here.
    if (!ok) {
        delete[] pixels;
        return {};
    }
    // Two pixels a word: a byte at a time, this pass took three times as long.
    const std::uint8_t opaqueBytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    // Built from bytes rather than written as a number, so the mask meets the alpha bytes in
    // either byte order; memcpy also avoids any alignment demand on the pixels.
    std::uint64_t opaque = 0;
    std::memcpy(&opaque, opaqueBytes, 8);
    // With 5 pixels the loop handles 0 to 3, and the odd step after it sets byte 19, the alpha of
    // pixel 4.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        std::uint64_t pair = 0;
        std::memcpy(&pair, pixels + i * 4, 8);
        pair |= opaque;
        std::memcpy(pixels + i * 4, &pair, 8);
    }
    if (count % 2 != 0)
        pixels[count * 4 - 1] = 255;
    return eRef<eBitmap>(new eBitmap(width, height, pixels, eBitmap::RGBX8));
}

eRef<eBitmap> captureBackBuffer() {
    eRef<eBitmap> frame = captureColorBuffer();
    // captureColorBuffer also returns a bitmap for a surface without area, so the size is tested
    // as well as null.
    if (!frame || frame->getWidth() <= 0 || frame->getHeight() <= 0) {
        eWarningf("captureBackBuffer: the colour target is empty (%ix%i); no picture taken.",
                  frame ? frame->getWidth() : 0, frame ? frame->getHeight() : 0);
        return {};
    }
    return frame;
}

eString getCaptureBaseName() {
    // The two cuts run in turn: maps\north/town becomes north/town and then town.
    const char* base = theGlobalSettings.levelPathA.c_str();
    if (const char* slash = std::strrchr(base, '\\'))
        base = slash + 1;
    if (const char* slash = std::strrchr(base, '/'))
        base = slash + 1;
    return eString(base);
}

AviCodecRecord loadAviCodecRecord() {
    AviCodecRecord record{};
    std::ifstream in(codecFilePath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(CODEC_KEY, 0) != 0)
            continue;
        std::string hex = line.substr(std::strlen(CODEC_KEY));
        // The 44 bytes need 88 digits; a shorter line is dropped whole and the record stays zero,
        // as it does without a file.
        if (hex.size() < record.size() * 2)
            break;
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = std::uint8_t(std::strtoul(hex.substr(i * 2, 2).c_str(), nullptr, 16));
        break;
    }
    return record;
}

bool storeAviCodecRecord(const AviCodecRecord& record) {
    std::string text = CODEC_KEY;
    for (std::uint8_t byte : record) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    text += '\n';
    std::string path = codecFilePath();
    // The text is written under another name and then renamed over the old file, so a failed write
    // leaves the old choice intact. The inner block closes the stream before the rename.
    std::string aside = path + ".writing";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(aside, path, error);
    return !error;
}

bool captureAvi() {
    eGfxDevice* device = DXRDR ? DXRDR->getDevice() : nullptr;
    // A second start while a capture runs reports success and changes nothing.
    if (!device || aviWriter.isOpen())
        return aviWriter.isOpen();
    std::error_code ignored;
    std::string folder = std::string(getLocalCommonPath().c_str()) + "screens/";
    std::filesystem::create_directories(folder, ignored);
    // Names that cannot be probed for another reason are passed over like taken ones; a folder
    // where none can be probed gives up rather than counting on for ever.
    eString name;
    bool free = false;
    for (int tries = 0; tries < MAX_NAME_TRIES && !free; ++tries) {
        ++videoNumber;
        name = eString::format("%s%s_%03i.avi", folder.c_str(), getCaptureBaseName().c_str(), videoNumber);
        std::FILE* probe = std::fopen(name.c_str(), "rb");
        // Only a file that does not exist frees the name; errno is read before fclose could change
        // it.
        free = !probe && errno == ENOENT;
        if (probe)
            std::fclose(probe);
    }
    if (!free) {
        eWarningf("AVI Engine failed to initialize. Check filename %s.", name.c_str());
        return false;
    }
    const gfx::PresentParameters& present = DXRDR->presentParameters;
    if (!aviWriter.open(name.c_str(), int(present.backBufferWidth), int(present.backBufferHeight),
                        AVI_FRAMES_PER_SECOND)) {
        eWarningf("AVI Engine failed to initialize. Check filename %s.", name.c_str());
        return false;
    }
    // No codec dialog here: the remembered choice is kept when it is ours, else uncompressed.
    AviCodecRecord record = loadAviCodecRecord();
    // Only the first eight bytes are set; the other 36 go back as they were loaded. A failure to
    // store them just warns, because the video is already open and can take frames.
    std::memcpy(record.data(), "vids", 4);
    std::memcpy(record.data() + 4, UNCOMPRESSED, 4);
    if (!storeAviCodecRecord(record))
        eWarningf("Error storing capture options");
    return true;
}

void captureAviFrame() {
    if (!aviWriter.isOpen())
        return;
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!readFrame(rgba, width, height))
        return;
    const gfx::PresentParameters& present = DXRDR->presentParameters;
    const int frameWidth = int(present.backBufferWidth);
    const int frameHeight = int(present.backBufferHeight);
    // Bottom row first, blue-green-red-unused; a surface of another size is cut or padded.
    std::vector<std::uint8_t> frame(aviWriter.getFrameSize(), 0);
    // Row 0 of a four-row video frame lands in row 3. Pixels that the surface does not cover keep
    // the zeros the buffer was filled with.
    for (int y = 0; y < frameHeight && y < height; ++y) {
        const std::uint8_t* source = &rgba[std::size_t(y) * std::size_t(width) * 4];
        std::uint8_t* dest = &frame[std::size_t(frameHeight - 1 - y) * std::size_t(frameWidth) * 4];
        for (int x = 0; x < frameWidth && x < width; ++x) {
            dest[x * 4] = source[x * 4 + 2];
            dest[x * 4 + 1] = source[x * 4 + 1];
            dest[x * 4 + 2] = source[x * 4];
            dest[x * 4 + 3] = 0;
        }
    }
    aviWriter.writeFrame(frame.data());
}

void captureAviStop() {
    // Stopping with nothing open does nothing and gives no warning.
    if (aviWriter.isOpen() && !aviWriter.close())
        eWarningf("AVI capture: the file could not be completed.");
}

bool isCapturingAvi() {
    return aviWriter.isOpen();
}

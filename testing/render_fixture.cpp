/*
 * Sets up a headless renderer for a drawing test, reads the drawn frame back and compares it with
 * a stored PNG or another picture in memory. startRenderer prepares paths, display record, device
 * and draw context in that order; a test then clears with beginFrame, draws and calls readPicture,
 * and stopRenderer takes the renderer down again if it is running. The picture passes to
 * matchesReference, which finds its PNG through referencePath and leaves the pixel count to
 * matchesPicture. The renderer, display record and bloom switch live outside the fixture, so one
 * fixture at a time can use them.
 */
#include "testing/render_fixture.h"

#include "engine/app/main_loop.h"
#include "engine/app/render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "lang/exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <png.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime tracks the dynamically allocated thread-local blocks of loaded libraries,
// and takes the 16 bytes before a block that starts 16 bytes into a page for a header that this
// C library no longer writes. When a block of the GL driver's libraries lands there, the leak
// check at exit reads through that garbage and crashes. The tests draw through that driver: they
// keep the leak check and leave the tracking of those blocks off.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

void RenderFixture::SetUp() {
    startRenderer(WIDTH, HEIGHT, false);
}

void RenderFixture::TearDown() {
    stopRenderer();
}

// SetUp has already started a renderer when a test body runs, so a test that wants another size or
// bloom calls stopRenderer before calling this again.
void RenderFixture::startRenderer(int width, int height, bool bloom) {
    installErrorfThrower();
    setLocalCommonPath(QUILL_SOURCE_DIR "/media");
    eFS::beginLoadingPhase();
    resetDrawLayer();
    // Starts from a fresh record, so that no field set by an earlier test in the same process
    // carries over.
    displayRecord() = eDisplayRecord{};
    displayRecord().backBufferWidth = width;
    displayRecord().backBufferHeight = height;
    displayRecord().backBufferFormat = 21;
    setBloomEnabled(bloom);
    DXRDR->state = eRenderState();
    DXRDR->init();
    DXRDR->fillPresentParameters();
    DXRDR->createDevice();
    context = new eDrawContext();
    // The shell's window is the back buffer, without letterbox bars.
    setLetterboxEnabled(false);
    // What reshapeCallback prints is captured and dropped, which keeps it out of the test's
    // output. GoogleTest allows one such capture at a time, so none may be open here.
    testing::internal::CaptureStdout();
    reshapeCallback(width, height);
    testing::internal::GetCapturedStdout();
    running = true;
}

void RenderFixture::stopRenderer() {
    // A test may stop the renderer itself; the later call from TearDown then ends here.
    if (!running)
        return;
    // The fixture's reference to the draw context goes first, while the device still exists.
    context = nullptr;
    DXRDR->shutdown();
    DXRDR->state = eRenderState();
    eFS::endLoadingPhase();
    // Bloom goes back on whatever startRenderer was given, so a test's choice does not outlive it.
    setBloomEnabled(true);
    running = false;
}

void RenderFixture::beginFrame(float r, float g, float b) {
    // Alpha is cleared to 1, and it counts in comparisons, since matchesPicture checks all four
    // channels.
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

Picture RenderFixture::readPicture() const {
    Picture picture;
    DXRDR->readBackBuffer(picture.rgba, &picture.width, &picture.height);
    return picture;
}

void drawFacingSquare(float halfSize, float distance) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS_CODE);
    glVertex3f(-halfSize, distance, -halfSize);
    glVertex3f(halfSize, distance, -halfSize);
    glVertex3f(halfSize, distance, halfSize);
    glVertex3f(-halfSize, distance, halfSize);
    glEnd();
}

::testing::AssertionResult loseAndRecoverDevice() {
    DXRDR->simulateDeviceLoss();
    eRenderLink& renderer = renderLink();
    // Nothing happens between this query and the next, yet the first must answer LOST and the
    // second NOT_RESET: the check relies on the state moving on from one query to the next.
    if (renderer.testCooperativeLevel() != eDeviceState::LOST)
        return ::testing::AssertionFailure() << "the device was not lost";
    if (renderer.testCooperativeLevel() != eDeviceState::NOT_RESET)
        return ::testing::AssertionFailure() << "the device does not wait for a reset";
    renderer.onLostDevice();
    if (renderer.reset() != 0)
        return ::testing::AssertionFailure() << "the reset failed";
    renderer.onResetDevice();
    renderer.afterReset();
    if (renderer.testCooperativeLevel() != eDeviceState::USABLE)
        return ::testing::AssertionFailure() << "the device is not usable after the reset";
    return ::testing::AssertionSuccess();
}

bool writePng(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows are tightly packed from the top down, the
    // layout that Picture::at indexes.
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

bool readPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Asking for RGBA after the header is read makes libpng convert other PNG layouts, so the
    // buffer takes four bytes a pixel: 96 x 72 gives 27648. If the final read fails, picture
    // already has its new size, so callers must check the result.
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const std::string& name, const Picture& picture) {
    const char* update = std::getenv("QUILL_UPDATE_REFERENCES");
    // Only the first character counts, and in this mode nothing is compared.
    if (update && *update == '1') {
        if (!writePng(referencePath(name), picture))
            return ::testing::AssertionFailure() << "cannot write " << referencePath(name);
        return ::testing::AssertionSuccess() << "reference written";
    }
    Picture reference;
    if (!readPng(referencePath(name), reference)) {
        // The name has no folder in front, so the picture lands in the working directory.
        writePng(name + ".actual.png", picture);
        return ::testing::AssertionFailure() << "no reference picture " << referencePath(name);
    }
    ::testing::AssertionResult same = matchesPicture(reference, picture, name);
    if (same)
        return same;
    writePng(name + ".actual.png", picture);
    return same << "; the picture is in " << name << ".actual.png";
}

::testing::AssertionResult matchesPicture(const Picture& reference, const Picture& picture,
                                          const std::string& name, int channelTolerance) {
    if (reference.width != picture.width || reference.height != picture.height)
        return ::testing::AssertionFailure() << "size " << picture.width << "x" << picture.height
                                             << " against " << reference.width << "x" << reference.height;
    std::size_t pixels = std::size_t(picture.width) * std::size_t(picture.height);
    std::size_t close = 0;
    int worst = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        // The worst channel decides for the whole pixel: (10, 20, 30, 255) against (10, 23, 30,
        // 255) gives 3, which is beyond a tolerance of 2.
        int most = 0;
        for (int c = 0; c < 4; ++c)
            most = std::max(most, std::abs(int(picture.rgba[4 * i + c]) - int(reference.rgba[4 * i + c])));
        worst = std::max(worst, most);
        if (most <= channelTolerance)
            ++close;
    }
    // The 99.5 % limit in whole numbers: of 96 x 72 = 6912 pixels at least 6878 must be close, so
    // 34 may differ. Two pictures without pixels match.
    if (close * 1000 >= pixels * 995)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name << ": " << (pixels - close) << " of " << pixels << " pixels differ by more than "
           << channelTolerance << " (worst " << worst << ")";
}

Picture readTarga(const std::string& path) {
    ImageData image = tgaLoad(path.c_str());
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    // The length follows from width and height at four bytes a pixel, so image.pixels must hold
    // that many.
    std::memcpy(picture.rgba.data(), image.pixels.get(), picture.rgba.size());
    return picture;
}

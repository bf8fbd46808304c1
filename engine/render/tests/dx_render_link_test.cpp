#include "engine/app/main_loop.h"
#include "engine/app/render_link.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "testing/render_fixture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// The shell's window with the renderer behind it: a device in the window's own OpenGL
// context, the frame's clear, the letterbox bars and the present.
TEST(ShellWindow, TheEngineWindowDrawsThroughTheRenderer) {
    installErrorfThrower();
    setLocalCommonPath(QUILL_SOURCE_DIR "/media");
    eFS::beginLoadingPhase();
    resetDrawLayer();
    DXRDR->state = eRenderState();
    displayRecord = eDisplayRecord{};
    displayRecord.width = 160;
    displayRecord.height = 90;
    displayRecord.backBufferFormat = 21;
    bloomEnabled = false;
    // Headless, a frame is presented only when frames run free.
    setFreeFrames(true);
    installDXRenderer();
    char name[] = "test";
    char* argv[] = {name};
    registerWindowClass(1, argv);
    testing::internal::CaptureStdout();
    SDL_Window* window = createEngineWindow(u"render link test");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    eRef<eRefCounter> drawContext(renderLink().createDrawContext());
    renderLink().initGLState();
    setLetterboxEnabled(true);
    reshapeCallback(160, 90);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(renderLink().testCooperativeLevel(), eDeviceState::USABLE);

    clearScreen(1.0f, 0.0f, 0.0f);
    endOfFrame();
    Picture picture;
    ASSERT_TRUE(DXRDR->readBackBuffer(picture.rgba, &picture.width, &picture.height));
    ASSERT_EQ(picture.width, 160);
    // A 4:3 picture in a 16:9 window: bars at the sides in the bar colour, the picture red.
    EXPECT_EQ(getLetterboxBarX(), 20);
    const std::uint8_t* middle = picture.at(80, 45);
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[1], 0);
    const std::uint8_t* bar = picture.at(5, 45);
    EXPECT_EQ(bar[0], 212);
    EXPECT_EQ(bar[1], 208);
    EXPECT_EQ(bar[2], 200);
    EXPECT_EQ(DXRDR->getDevice()->getCounters().presents, 1);

    // A window of another size loses the device at the next present; the loop's reset with the
    // new size brings it back.
    SDL_SetWindowSize(window, 200, 150);
    clearScreen(0.0f, 1.0f, 0.0f);
    endOfFrame();
    EXPECT_EQ(renderLink().testCooperativeLevel(), eDeviceState::LOST);
    ASSERT_EQ(renderLink().testCooperativeLevel(), eDeviceState::NOT_RESET);
    testing::internal::CaptureStdout();
    reshapeCallback(200, 150);
    testing::internal::GetCapturedStdout();
    renderLink().onLostDevice();
    ASSERT_EQ(renderLink().reset(), 0);
    renderLink().onResetDevice();
    renderLink().afterReset();
    // The default lighting's emission from the vertex colours outlives the reset's default states.
    EXPECT_EQ(DXRDR->getDevice()->getRenderState(gfx::RS_EMISSIVEMATERIALSOURCE), 1u);
    EXPECT_EQ(DXRDR->getDevice()->getRenderState(gfx::RS_DIFFUSEMATERIALSOURCE), 0u);
    clearScreen(0.0f, 1.0f, 0.0f);
    endOfFrame();
    ASSERT_TRUE(DXRDR->readBackBuffer(picture.rgba, &picture.width, &picture.height));
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.at(100, 75)[1], 255);
    EXPECT_EQ(renderLink().testCooperativeLevel(), eDeviceState::USABLE);

    drawContext = nullptr;
    destroyEngineWindow(window);
    setRenderLink(nullptr);
    setLetterboxEnabled(false);
    eFS::endLoadingPhase();
    bloomEnabled = true;
}

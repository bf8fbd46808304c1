// The drawing tests' fixture: a headless renderer with its device, effects and draw context on a
// small back buffer, reading the picture back, and comparing it with the reviewed reference
// pictures of the test program's library (QUILL_REFERENCE_DIR, each channel within 2 on at least
// 99.5% of the pixels). Setting QUILL_UPDATE_REFERENCES=1 writes the pictures as new references
// instead of failing.
#pragma once

#include "engine/render/draw_context.h"
#include "lang/ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(int x, int y) const {
        return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    }
};

// The renderer up, headless, on a back buffer of the given size; post-processing off unless
// asked. The draw context is current.
class RenderFixture : public ::testing::Test {
protected:
    static constexpr int WIDTH = 96;
    static constexpr int HEIGHT = 72;

    void SetUp() override;
    void TearDown() override;
    // Starts the renderer; SetUp calls it with the defaults.
    void startRenderer(int width, int height, bool bloom);
    void stopRenderer();

    // glClear of the frame (which begins it) with the colour.
    void beginFrame(float r, float g, float b);
    // The picture of the render target drawn into now.
    Picture readPicture() const;

    eRef<eDrawContext> context;
    bool running = false;
};

// A white square of the given half-size in the plane y = distance, facing a viewer on the -y side
// (counter-clockwise as seen), drawn unlit and untextured through the immediate mode.
void drawFacingSquare(float halfSize, float distance);

// Loses the device as a mode change does and brings it back through the installed renderer link
// the way the message loop does; true when it went lost, waited for a reset and is usable again.
::testing::AssertionResult loseAndRecoverDevice();

bool writePng(const std::string& path, const Picture& picture);
bool readPng(const std::string& path, Picture& picture);
// A screenshot the program wrote (32-bit Targa) as a picture.
Picture readTarga(const std::string& path);
std::string referencePath(const std::string& name);
// Compares with the reference of that name; on a mismatch the picture is written beside the
// test binary as <name>.actual.png.
::testing::AssertionResult matchesReference(const std::string& name, const Picture& picture);
// The tolerance of the references: 99.5 % of the pixels within channelTolerance (2 for the
// references) in every channel; name labels the failure.
::testing::AssertionResult matchesPicture(const Picture& reference, const Picture& picture,
                                          const std::string& name, int channelTolerance = 2);

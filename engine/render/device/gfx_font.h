// eGfxFont: the debug font of the device layer: a fixed bitmap font of 8 x 14 pixel cells
// (a bold monospace face) for the characters 32-126; others show as '?'. It measures text
// and draws it at whole pixels of the render target, clipped to the viewport, in one colour,
// leaving the device's states as it found them. Its program and glyph texture are made when text is first
// drawn; the texture lives in the default pool: a lost device releases it, and the first text drawn after the
// reset makes it again. Main thread only.
#pragma once

#include "engine/render/device/gfx_device.h"

#include <cstdint>

struct eRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

class eGfxFont {
public:
    static constexpr std::uint32_t DT_LEFT = 0;
    static constexpr std::uint32_t DT_NOCLIP = 0x100;
    static constexpr std::uint32_t DT_CALCRECT = 0x400;
    static constexpr int CELL_WIDTH = 8;
    static constexpr int CELL_HEIGHT = 14;

    // The face, height and weight are accepted as asked; the font is always the built-in one.
    static gfx::Result create(eGfxDevice* device, int height, int width, int weight, int mipLevels,
                              bool italic, int charset, int precision, int quality, int pitchAndFamily,
                              const char* face, eGfxFont** out);
    void release();
    // The CELL_HEIGHT rows of a character's cell, bit 7 the left column (others show as '?'):
    // what tools build other fonts from.
    static const std::uint8_t* cellRows(unsigned char c);

    // With DT_CALCRECT the rectangle grows to the text's size from its left and top and nothing
    // is drawn; otherwise the text is drawn from the rectangle's top left. count < 0: the whole
    // zero-terminated text. Returns the text's height.
    int drawText(const char* text, int count, eRect* rect, std::uint32_t format, std::uint32_t argb);

    gfx::Result onLostDevice();
    gfx::Result onResetDevice();

private:
    eGfxFont() = default;
    ~eGfxFont();
    bool prepare();
    bool createProgram();
    bool createDeviceObjects();

    eGfxDevice* _device = nullptr;
    eGfxTexture* _glyphs = nullptr;
    eGfxVertexDecl* _decl = nullptr;
    eGfxProgram _program;
    int _viewportLocation = -1;
    bool _lost = false;
};

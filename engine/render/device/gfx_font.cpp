/*
 * Measures text and draws it as textured quads, one per character, cut from an atlas that holds
 * the glyph bitmaps. Creating a font makes only its vertex declaration; drawText measures first,
 * and only when it has something to draw does it go through prepare, which builds whatever is
 * missing of the program and the atlas. The lost flag links the device callbacks to that path:
 * while it is set, prepare refuses and text is measured but not drawn. Drawing borrows the device,
 * so its state and program are saved before the first change and put back after the draw.
 */
#include "engine/render/device/gfx_font.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace gfx;

namespace {

constexpr std::uint8_t GLYPHS[95][eGfxFont::CELL_HEIGHT] = {
#include "engine/render/device/internal/debug_font_glyphs.inc"
};

constexpr int ATLAS_SIZE = 128;
// 128 / 8 gives 16 glyphs to a row, so the 95 glyphs take 6 rows and 6 * 14 = 84 of the 128 pixel
// rows. A larger cell or more glyphs must still fit.
constexpr int ATLAS_COLUMNS = ATLAS_SIZE / eGfxFont::CELL_WIDTH;

// The layout must agree with the offsets 0, 8 and 12 in FONT_DECL; its size is passed as the
// stride when drawing.
struct FontVertex {
    float x, y;
    std::uint32_t color;
    float u, v;
};

constexpr VertexElement FONT_DECL[] = {
    {0, 0, DECLTYPE_FLOAT2, 0, DECLUSAGE_POSITION, 0},
    {0, 8, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},
    {0, 12, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    DECL_END,
};

// The input locations are those of ATTRIB_POSITION, ATTRIB_COLOR and ATTRIB_TEXCOORD0. Positions
// come in as pixels with y downward and are turned into clip space with y upward: in a viewport of
// 800 x 600 at 0, 0, the pixel (400, 150) becomes (0, 0.5).
const char* const VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec2 inPosition;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inTex0;
uniform vec4 viewport;
out vec4 vColor;
out vec2 vTex0;
void main() {
    vec2 p = (inPosition - viewport.xy) / viewport.zw;
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
    vColor = inColor;
    vTex0 = inTex0;
}
)";

// Only the atlas's alpha is read: it cuts the glyph's shape out of the vertex colour.
const char* const FRAGMENT_SHADER = R"(#version 330 core
uniform sampler2D glyphs;
in vec4 vColor;
in vec2 vTex0;
out vec4 outColor;
void main() {
    outColor = vec4(vColor.rgb, vColor.a * texture(glyphs, vTex0).a);
}
)";

// 'A' (65) gives 33; a code outside 32-126 gives 31, the index of '?'. The argument is unsigned so
// that bytes above 127 cannot become negative indices.
int glyphIndex(unsigned char c) {
    return c >= 32 && c <= 126 ? c - 32 : '?' - 32;
}

} // namespace

Result eGfxFont::create(eGfxDevice* device, int, int, int, int, bool, int, int, int, int, const char*,
                        eGfxFont** out) {
    *out = nullptr;
    eGfxFont* font = new eGfxFont();
    font->_device = device;
    device->createVertexDeclaration(FONT_DECL, &font->_decl);
    *out = font;
    return OK;
}

// The program and the glyphs are made when text is first drawn: most runs never draw any.
bool eGfxFont::prepare() {
    if (_lost)
        return false;
    // The program outlives a lost device, so after a reset only the texture has to be made again.
    if (!_program.name && !createProgram())
        return false;
    return _glyphs || createDeviceObjects();
}

bool eGfxFont::createProgram() {
    GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &VERTEX_SHADER, nullptr);
    glCompileShader(vs);
    GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &FRAGMENT_SHADER, nullptr);
    glCompileShader(fs);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A shader that failed to compile also makes the link fail, so this one check covers all three
    // steps. The name then stays 0 and the next draw tries again.
    if (!linked) {
        glDeleteProgram(program);
        return false;
    }
    _program.name = program;
    _viewportLocation = glGetUniformLocation(program, "viewport");
    // Setting a uniform needs the program in use, and glUseProgram here goes round the device's
    // own record, so the device's program is put back afterwards. Unit 0 is the stage drawText
    // binds the atlas to.
    eGfxProgram* running = _device->getProgram();
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "glyphs"), 0);
    glUseProgram(running ? running->name : 0);
    return true;
}

eGfxFont::~eGfxFont() {
    releaseAndNull(_glyphs);
    releaseAndNull(_decl);
    if (_program.name) {
        // The device would otherwise keep a pointer to _program, which dies with this object.
        if (_device->getProgram() == &_program)
            _device->setProgram(nullptr);
        glDeleteProgram(_program.name);
    }
}

const std::uint8_t* eGfxFont::cellRows(unsigned char c) {
    return GLYPHS[glyphIndex(c)];
}

// The destructor is private, so this is how an owner ends the font; the pointer is dead
// afterwards.
void eGfxFont::release() {
    delete this;
}

bool eGfxFont::createDeviceObjects() {
    if (failed(_device->createTexture(ATLAS_SIZE, ATLAS_SIZE, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &_glyphs)))
        return false;
    std::vector<std::uint8_t> pixels(std::size_t(ATLAS_SIZE) * ATLAS_SIZE * 4, 0);
    for (int g = 0; g < 95; ++g) {
        // Glyph 33 ('A') lies in column 1 of row 2, so its cell starts at pixel (8, 28). drawText
        // works out its texture coordinates by the same rule, and the two must change together.
        int x0 = (g % ATLAS_COLUMNS) * CELL_WIDTH;
        int y0 = (g / ATLAS_COLUMNS) * CELL_HEIGHT;
        for (int y = 0; y < CELL_HEIGHT; ++y)
            for (int x = 0; x < CELL_WIDTH; ++x) {
                std::uint8_t* p = &pixels[(std::size_t(y0 + y) * ATLAS_SIZE + std::size_t(x0 + x)) * 4];
                p[0] = p[1] = p[2] = 255;
                // Bit 7 is column 0, so the mask moves right with x. Pixels outside the cells keep
                // the zero alpha they were filled with.
                p[3] = (GLYPHS[g][y] & (0x80 >> x)) ? 255 : 0;
            }
    }
    _glyphs->uploadLevel(0, pixels.data());
    return true;
}

Result eGfxFont::onLostDevice() {
    releaseAndNull(_glyphs);
    // Keeps prepare from making a new texture before the reset.
    _lost = true;
    return OK;
}

Result eGfxFont::onResetDevice() {
    _lost = false;
    return OK;
}

int eGfxFont::drawText(const char* text, int count, eRect* rect, std::uint32_t format, std::uint32_t argb) {
    int length = count < 0 ? int(std::strlen(text)) : count;
    // Counting starts at one line, so empty text is still 14 pixels high.
    int lines = 1;
    int widest = 0;
    int column = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            ++lines;
            column = 0;
            continue;
        }
        // The newline itself takes no column: "ab\ncde" measures 3 columns and 2 lines, 24 x 28
        // pixels.
        widest = std::max(widest, ++column);
    }
    int height = lines * CELL_HEIGHT;
    // This is the only format bit looked at. When drawing, the rectangle's right and bottom are
    // not read, so text is neither wrapped nor cut at them.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest * CELL_WIDTH;
        rect->bottom = rect->top + height;
        return height;
    }
    if (length == 0 || !prepare())
        return height;

    std::vector<FontVertex> vertices;
    // Six vertices a character is the upper limit, as newlines add none.
    vertices.reserve(std::size_t(length) * 6);
    float x = float(rect->left);
    float y = float(rect->top);
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            x = float(rect->left);
            y += CELL_HEIGHT;
            continue;
        }
        int g = glyphIndex(static_cast<unsigned char>(text[i]));
        float u0 = float((g % ATLAS_COLUMNS) * CELL_WIDTH) / ATLAS_SIZE;
        float v0 = float((g / ATLAS_COLUMNS) * CELL_HEIGHT) / ATLAS_SIZE;
        float u1 = u0 + float(CELL_WIDTH) / ATLAS_SIZE;
        float v1 = v0 + float(CELL_HEIGHT) / ATLAS_SIZE;
        float x1 = x + CELL_WIDTH;
        float y1 = y + CELL_HEIGHT;
        const FontVertex quad[6] = {{x, y, argb, u0, v0},  {x1, y, argb, u1, v0},  {x, y1, argb, u0, v1},
                                    {x1, y, argb, u1, v0}, {x1, y1, argb, u1, v1}, {x, y1, argb, u0, v1}};
        vertices.insert(vertices.end(), quad, quad + 6);
        x = x1;
    }
    // Text made only of newlines has a height but no quads.
    if (vertices.empty())
        return height;

    // The text draws over everything, blended, and leaves the device as it was.
    eGfxDeviceState saved = _device->shadowState();
    eGfxProgram* savedProgram = _device->getProgram();
    _device->setRenderState(RS_ZENABLE, 0);
    _device->setRenderState(RS_ZWRITEENABLE, 0);
    _device->setRenderState(RS_CULLMODE, CULL_NONE);
    _device->setRenderState(RS_FILLMODE, FILL_SOLID);
    _device->setRenderState(RS_ALPHABLENDENABLE, 1);
    _device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    _device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    _device->setRenderState(RS_ALPHATESTENABLE, 0);
    _device->setRenderState(RS_STENCILENABLE, 0);
    _device->setRenderState(RS_COLORWRITEENABLE, 0xF);
    // One texel covers one pixel, and the cells touch in the atlas, so linear filtering could blur
    // a glyph or bring in its neighbour's edge.
    _device->setSamplerState(0, SAMP_MAGFILTER, FILTER_POINT);
    _device->setSamplerState(0, SAMP_MINFILTER, FILTER_POINT);
    _device->setSamplerState(0, SAMP_MIPFILTER, FILTER_NONE);
    _device->setSamplerState(0, SAMP_ADDRESSU, ADDRESS_CLAMP);
    _device->setSamplerState(0, SAMP_ADDRESSV, ADDRESS_CLAMP);
    _device->setTexture(0, _glyphs);
    _device->setVertexDeclaration(_decl);
    _device->setProgram(&_program);
    // glUniform4f acts on the program in use, so this has to follow setProgram. It is sent on each
    // draw because the viewport may have changed since the last one.
    Viewport viewport = _device->getViewport();
    glUniform4f(_viewportLocation, float(viewport.x), float(viewport.y), float(viewport.width),
                float(viewport.height));
    _device->drawPrimitiveUP(PT_TRIANGLELIST, int(vertices.size() / 3), vertices.data(), sizeof(FontVertex));
    _device->applyState(saved);
    _device->setProgram(savedProgram);
    return height;
}

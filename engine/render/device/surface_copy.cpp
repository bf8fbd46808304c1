// The device's copies between surfaces. OpenGL 3.3 blits only into single-sampled framebuffers,
// and out of a multisampled one only at the same size and format; any other copy goes through a
// single-sampled texture, and into a multisampled surface it is drawn.
#include "engine/render/device/internal/surface_copy.h"

#include "engine/render/device/gfx_device.h"
#include "engine/render/device/internal/gl_formats.h"
#include "engine/render/device/internal/gl_tables.h"
#include "platform/log.h"

#include <epoxy/gl.h>

using namespace gfx;
using gltables::GROUP_COLORMASK;
using gltables::GROUP_SCISSOR;

namespace {

// The corners come from gl_VertexID alone, so no vertex buffer is needed: vertices 0, 1 and 2 land
// at (-1, -1), (3, -1) and (-1, 3), a triangle that contains the whole clip square.
const char* const COPY_VERTEX_SHADER = R"(#version 330 core
void main() {
    // One triangle over the whole target.
    vec2 corner = vec2(float((gl_VertexID & 1) * 4), float((gl_VertexID & 2) * 2));
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// Texel rows follow the target's rows, as a blit copies them.
const char* const COPY_FRAGMENT_SHADER = R"(#version 330 core
uniform sampler2D source;
uniform vec2 scale;
out vec4 color;
void main() {
    color = texture(source, gl_FragCoord.xy * scale);
}
)";

// Renderbuffers hold RGBA8; a texture level what its format is stored in.
bool storedAsRgba8(const eGfxSurface* surface) {
    // This decides whether stretchRect may resolve samples straight into the surface, since a
    // multisampled blit needs matching formats.
    const eGfxTexture* texture = surface->getContainer();
    return !texture || glformat::internalFormat(texture->getFormat()) == GL_RGBA8;
}

// Blits the read framebuffer's w x h into the whole surface through a framebuffer of its own.
void blitInto(eGfxSurface* dest, int w, int h, GLenum filter) {
    // The caller has already attached the source to the read framebuffer. Deleting the bound
    // temporary leaves the draw binding at 0, so the caller must also bind the device's own draw
    // framebuffer again.
    GLuint temp = bindSurfaceForWriting(dest);
    glBlitFramebuffer(0, 0, w, h, 0, 0, dest->getWidth(), dest->getHeight(), GL_COLOR_BUFFER_BIT, filter);
    glDeleteFramebuffers(1, &temp);
}

void attachTexture(GLenum target, GLuint texture) {
    glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

} // namespace

// Takes one of three routes: a draw into a multisampled target, a detour through the scratch
// texture when a multisampled source differs from the target in size or format, and a direct blit
// otherwise. Null surfaces and a mix of depth and colour are refused before any OpenGL state
// changes. Any filter but TEXF_LINEAR counts as nearest.
Result eGfxDevice::stretchRect(eGfxSurface* source, eGfxSurface* dest, int filter) {
    if (!source || !dest || source->isDepth() != dest->isDepth())
        return ERR_INVALID_CALL;
    GLenum glFilter = filter == TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    Result result = OK;
    if (dest->_samples > 0) {
        // The copy samplers use no mipmaps and so read level 0. Only a single-sampled level 0 of a
        // texture can therefore be sampled in place; renderbuffers, other levels and multisampled
        // surfaces are copied aside first.
        GLuint texture = source->_samples == 0 && source->_container && source->_level == 0
                             ? source->_container->_texture
                             : copyAside(source);
        if (!drawCopy(texture, dest, glFilter == GL_LINEAR))
            result = ERR_INVALID_CALL;
    } else if (source->_samples > 0 &&
               (source->_width != dest->_width || source->_height != dest->_height || !storedAsRgba8(dest))) {
        // A blit cannot resolve and scale at once. An 800 x 600 multisampled source for a 400 x
        // 300 target is resolved at 800 x 600 here, and the single-sampled result is then scaled.
        GLuint texture = copyAside(source);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
        // copyAside left the source attached to this framebuffer; the scratch texture has to take
        // its place.
        attachTexture(GL_READ_FRAMEBUFFER, texture);
        blitInto(dest, source->_width, source->_height, glFilter);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
        // Reached by single-sampled sources of any size, and by multisampled ones whose size and
        // format already allow a direct resolve.
        attachColor(GL_READ_FRAMEBUFFER, source);
        blitInto(dest, source->_width, source->_height, glFilter);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
    // bindSurfaceForWriting opened the scissor and the colour mask behind the shadowed states, so
    // the next draw must set both again.
    _dirtyRenderGroups |= GROUP_SCISSOR | GROUP_COLORMASK;
    // One colour copied whole into a surface of the same size and format is that colour there.
    dest->_plain = result == OK && source->_plain && source->_width == dest->_width &&
                   source->_height == dest->_height && source->_format == dest->_format;
    dest->_plainColor = source->_plainColor;
    return result;
}

// Copies the source at its own size into a single-sampled RGBA8 texture, resolving samples on the
// way, and returns that texture. The device owns it and reuses it, so its contents last only until
// the next call.
std::uint32_t eGfxDevice::copyAside(eGfxSurface* source) {
    int w = source->_width;
    int h = source->_height;
    // The storage is kept while the size stays the same; a source of another size specifies it
    // anew under the same name.
    if (!_copy.scratch || _copy.scratchWidth != w || _copy.scratchHeight != h) {
        if (!_copy.scratch)
            glGenTextures(1, &_copy.scratch);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _copy.scratch);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Bit 0 stands for texture unit 0, whose binding was just replaced.
        _dirtyTextures |= 1u;
        _copy.scratchWidth = w;
        _copy.scratchHeight = h;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
    attachColor(GL_READ_FRAMEBUFFER, source);
    GLuint temp = 0;
    glGenFramebuffers(1, &temp);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, temp);
    attachTexture(GL_DRAW_FRAMEBUFFER, _copy.scratch);
    // A blit obeys the scissor test, so a rectangle left over from drawing would cut the copy.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &temp);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
    _dirtyRenderGroups |= GROUP_SCISSOR | GROUP_COLORMASK;
    return _copy.scratch;
}

// Builds the program, vertex array and samplers at the first drawn copy. The program's name is the
// sign that all of them exist, since nothing after the link can return early. A failed compile
// leaves it unset, and the next copy tries again.
bool eGfxDevice::makeCopyObjects() {
    if (_copy.program.name)
        return true;
    std::string log;
    std::uint32_t vertexShader = compileShader(eShaderStage::VERTEX, COPY_VERTEX_SHADER, &log);
    // The fragment shader is compiled only after the vertex shader succeeded, so testing it alone
    // covers both.
    std::uint32_t fragmentShader =
        vertexShader ? compileShader(eShaderStage::FRAGMENT, COPY_FRAGMENT_SHADER, &log) : 0;
    if (!fragmentShader) {
        if (vertexShader)
            deleteShader(vertexShader);
        eLogf("graphics device: the surface copy does not compile: %s\n", log.c_str());
        return false;
    }
    if (!linkProgram(_copy.program, vertexShader, fragmentShader, &log)) {
        eLogf("graphics device: the surface copy does not link: %s\n", log.c_str());
        return false;
    }
    _copy.scaleLocation = glGetUniformLocation(_copy.program.name, "scale");
    // The vertex array holds no attributes, but a core profile refuses to draw without one bound.
    glGenVertexArrays(1, &_copy.vertexArray);
    glGenSamplers(2, _copy.samplers);
    // Index 0 becomes the nearest sampler and index 1 the linear one, the order drawCopy selects
    // by. Clamping keeps linear filtering at an edge from blending in the opposite edge.
    for (int linear = 0; linear < 2; ++linear) {
        GLuint sampler = _copy.samplers[linear];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    }
    return true;
}

// Fills the whole target by drawing the texture over it, which also works where a blit cannot
// write to several samples. It fails only when the copy objects cannot be made, and then before
// any state is touched.
bool eGfxDevice::drawCopy(std::uint32_t texture, eGfxSurface* dest, bool linear) {
    if (!makeCopyObjects())
        return false;
    GLuint temp = bindSurfaceForWriting(dest);
    dest->_plain = false;
    glViewport(0, 0, dest->_width, dest->_height);
    // The tests and modes of the last scene draw could discard or blend the copy, so they are
    // switched off directly, past the device's shadow state.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(_copy.program.name);
    // The scale turns the target's pixel centres into texture coordinates whatever the source's
    // size: in a target 400 wide, 0.5 becomes 0.00125 and 399.5 becomes 0.99875.
    glUniform2f(_copy.scaleLocation, 1.0f / float(dest->_width), 1.0f / float(dest->_height));
    glBindVertexArray(_copy.vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, _copy.samplers[linear ? 1 : 0]);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Back to what the shadow state says OpenGL holds, or marked for the next draw to set.
    glBindSampler(0, _samplers[0]);
    glBindVertexArray(_vertexArray);
    glUseProgram(_usedProgram);
    glDeleteFramebuffers(1, &temp);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _drawFramebuffer);
    _dirtyTextures |= 1u;
    // Blending, depth, stencil, culling and fill mode were all changed above, so every group is
    // marked for the next draw.
    _dirtyRenderGroups = ~0u;
    _viewportDirty = true;
    return true;
}

// OpenGL ignores the name 0 in these deletions, so this also works when only some of the objects
// were made. The fresh record lets makeCopyObjects and copyAside build them again.
void eGfxDevice::releaseCopyObjects() {
    if (_copy.program.name)
        deleteProgram(_copy.program);
    glDeleteVertexArrays(1, &_copy.vertexArray);
    glDeleteSamplers(2, _copy.samplers);
    glDeleteTextures(1, &_copy.scratch);
    _copy = CopyObjects{};
}

/*
 * Swaps libepoxy's framebuffer blit pointer for a function that looks up the colour attachments of
 * the bound read and draw framebuffers, records in words each blit that breaks a multisample rule,
 * and then calls the driver's own blit. The saved pointer and the list are shared by the whole
 * file, hence one StrictBlits at a time. The constructor installs the hook, takeRefused() empties
 * the list, and the destructor puts the pointer back.
 */
#include "engine/render/tests/strict_blits.h"

#include <epoxy/gl.h>

#include <cassert>

namespace {

using BlitFunction = decltype(epoxy_glBlitFramebuffer);

// Null while no hook is installed, which the constructor asserts; strictBlit passes its blits on
// through it.
BlitFunction nextBlit = nullptr;
std::vector<std::string> refusedBlits;

struct Attachment {
    GLint samples = 0;
    GLint format = 0;
};

// The renderbuffer and texture queries work on the bound object, so the previous binding is read
// first and put back afterwards, leaving the renderer's state as it was. With nothing attached
// both fields stay 0, and a texture counts as 0 samples.
Attachment colourAttachmentOf(GLenum target) {
    Attachment attachment;
    GLint type = 0;
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &name);
    if (type == GL_RENDERBUFFER) {
        GLint bound = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &attachment.samples);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &attachment.format);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(bound));
    } else if (type == GL_TEXTURE) {
        GLint level = 0;
        glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &attachment.format);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    }
    return attachment;
}

// What OpenGL 3.3 refuses with GL_INVALID_OPERATION, noted before the driver sees the blit.
void strictBlit(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                GLint dstY1, GLbitfield mask, GLenum filter) {
    Attachment read = colourAttachmentOf(GL_READ_FRAMEBUFFER);
    Attachment draw = colourAttachmentOf(GL_DRAW_FRAMEBUFFER);
    if (draw.samples > 0)
        refusedBlits.push_back("a blit into a multisampled framebuffer");
    // Extents are compared with their sign, so a mirrored copy (64 against -64) counts as another
    // size.
    if (read.samples > 0 && (srcX1 - srcX0 != dstX1 - dstX0 || srcY1 - srcY0 != dstY1 - dstY0))
        refusedBlits.push_back("a blit out of a multisampled framebuffer into another size");
    if (read.samples > 0 && read.format != draw.format)
        refusedBlits.push_back("a blit out of a multisampled framebuffer into another format");
    nextBlit(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void drainGLErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

StrictBlits::StrictBlits() {
    assert(!nextBlit);
    // libepoxy finds the driver's function on the first call, through the pointer the hook takes:
    // an empty blit makes that call first.
    glBlitFramebuffer(0, 0, 0, 0, 0, 0, 0, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    drainGLErrors();
    nextBlit = epoxy_glBlitFramebuffer;
    epoxy_glBlitFramebuffer = strictBlit;
    refusedBlits.clear();
}

StrictBlits::~StrictBlits() {
    epoxy_glBlitFramebuffer = nextBlit;
    // Null again, so that a later StrictBlits passes the constructor's assert.
    nextBlit = nullptr;
}

std::vector<std::string> StrictBlits::takeRefused() {
    std::vector<std::string> refused;
    refused.swap(refusedBlits);
    return refused;
}

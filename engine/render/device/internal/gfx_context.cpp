/*
 * Obtains an OpenGL 3.3 core context with clip control, first from SDL on the given window and
 * otherwise from EGL with no surface at all. The members that are set record which route
 * succeeded: _window and _sdlContext for SDL, _eglDisplay and _eglContext for EGL, and the later
 * calls branch on them. create returns with the new context current on the calling thread. The
 * destructor releases the context before destroying it, but leaves the shared display open.
 */
#include "engine/render/device/internal/gfx_context.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace {

// The surfaceless display is opened once and kept for the life of the process: terminating it
// unloads the driver, and devices come and go (tests, resets of the program's display).
EGLDisplay surfacelessDisplay(const char** why) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    // A failed attempt is final: later calls skip EGL and give the same reason again.
    static bool tried = false;
    if (!tried) {
        tried = true;
        EGLDisplay candidate =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (candidate != EGL_NO_DISPLAY && eglInitialize(candidate, nullptr, nullptr))
            display = candidate;
    }
    if (display == EGL_NO_DISPLAY)
        *why = "no EGL display on the surfaceless platform";
    return display;
}

// epoxy reports the version as major x 10 + minor, so 3.3 reads 33. Clip control became core in
// 4.5: 45 passes by itself, while 33 to 44 also need the extension. Both calls query the current
// context, so one must be current.
bool hasUsableVersion() {
    return epoxy_gl_version() >= 33 &&
           (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
}

} // namespace

std::unique_ptr<eGfxContext> eGfxContext::create(SDL_Window* window, const char** why) {
    std::unique_ptr<eGfxContext> context(new eGfxContext());
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        // SDL reads these attributes when it creates a context, so they must be set first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // Like the surfaceless display, the window's GL library stays loaded for the life of the
        // process: windows come and go (resets, mode changes), and unloading it unloads the driver.
        static const bool libraryPinned = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)libraryPinned;
        SDL_GLContext sdlContext = SDL_GL_CreateContext(window);
        if (sdlContext) {
            context->_window = window;
            context->_sdlContext = sdlContext;
            SDL_GL_MakeCurrent(window, sdlContext);
            if (hasUsableVersion())
                return context;
            // Clearing both members keeps the destructor from deleting this context again, and
            // makes makeCurrent take the EGL branch for the context made below.
            SDL_GL_DeleteContext(sdlContext);
            context->_window = nullptr;
            context->_sdlContext = nullptr;
        }
    }

    EGLDisplay display = surfacelessDisplay(why);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // Stored before the first step that can fail, so that an early return lets the destructor
    // clean up whatever exists by then.
    context->_eglDisplay = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *why = "EGL cannot bind OpenGL";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext eglContext = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (eglContext == EGL_NO_CONTEXT) {
        *why = "EGL cannot create an OpenGL 3.3 core context";
        return nullptr;
    }
    context->_eglContext = eglContext;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
        *why = "EGL cannot make the context current";
        return nullptr;
    }
    if (!hasUsableVersion()) {
        *why = "OpenGL 3.3 with clip control is not available";
        return nullptr;
    }
    context->_window = nullptr;
    return context;
}

eGfxContext::~eGfxContext() {
    if (_sdlContext) {
        SDL_GL_MakeCurrent(_window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_sdlContext));
    }
    if (_eglDisplay) {
        // eglDestroyContext only marks a context that is still current, so it is released first.
        // The display is not terminated, because surfacelessDisplay hands the same one to later
        // contexts.
        eglMakeCurrent(_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (_eglContext)
            eglDestroyContext(_eglDisplay, _eglContext);
    }
}

void eGfxContext::makeCurrent() {
    if (_sdlContext)
        SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_sdlContext));
    else
        eglMakeCurrent(_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, _eglContext);
}

// Off screen there is no drawable, and both sizes come back as 0.
void eGfxContext::getDrawableSize(int* width, int* height) const {
    *width = 0;
    *height = 0;
    if (_window)
        SDL_GL_GetDrawableSize(_window, width, height);
}

// Without a window there is nothing to present, so the queued commands are only pushed on to the
// driver.
void eGfxContext::swap() {
    if (_window)
        SDL_GL_SwapWindow(_window);
    else
        glFlush();
}

void eGfxContext::setSwapInterval(int interval) {
    if (_window)
        SDL_GL_SetSwapInterval(interval);
}

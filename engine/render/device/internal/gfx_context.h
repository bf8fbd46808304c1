// The OpenGL context under the device: on an SDL window made for OpenGL, through SDL; without
// one (or when SDL cannot make it), off screen through EGL on Mesa's surfaceless platform.
// Either way the device draws into framebuffer objects; only present touches the window.
#pragma once

#include <memory>

struct SDL_Window;

class eGfxContext {
public:
    // Null, with a reason in *why, when no OpenGL 3.3 core context with clip control exists.
    static std::unique_ptr<eGfxContext> create(SDL_Window* window, const char** why);
    ~eGfxContext();
    eGfxContext(const eGfxContext&) = delete;
    eGfxContext& operator=(const eGfxContext&) = delete;

    void makeCurrent();
    // True when a window shows the pictures.
    bool hasWindow() const noexcept { return _window != nullptr; }
    SDL_Window* getWindow() const noexcept { return _window; }
    // The window's drawable size.
    void getDrawableSize(int* width, int* height) const;
    void swap();
    void setSwapInterval(int interval);

private:
    eGfxContext() = default;

    SDL_Window* _window = nullptr;
    void* _sdlContext = nullptr;
    void* _eglDisplay = nullptr;
    void* _eglContext = nullptr;
};

/*
 * Defines SDL's functions under their own names and passes the calls on to the shared library,
 * which is opened when the first forwarder runs. A forwarder gets its target from sdlFunction,
 * which has sdlHandle open the library before it searches; the address then stays in a static of
 * that forwarder, so later calls skip the lookup. SDL_WasInit stands outside the macro list
 * because it can answer without opening anything. The shared state is the handle and the sdlLoaded
 * flag, both set once, and the library is not closed again. A failed open or lookup ends the
 * process in failToLoad.
 */
#include "platform/sdl_library.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// A bare name without a slash, so the dynamic linker searches its usual library paths. It is the
// runtime name, so the unversioned link of a development package is not needed.
constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

// Kept apart from the handle so that isSdlLoaded can ask without running sdlHandle, whose first
// call opens the library.
std::atomic<bool> sdlLoaded{false};

// Takes what was missing, either the words for the library or a function name: for SDL_PollEvent
// the line starts with "cannot load SDL_PollEvent from libSDL2-2.0.so.0". It does not return, so
// callers use their pointer without a further test.
[[noreturn]] void failToLoad(const char* what) {
    // dlerror gives the text of the latest failure and clears it, so it is read once and kept. It
    // returns null when no error is pending, and a null must not reach the %s below.
    const char* reason = dlerror();
    std::fprintf(stderr, "cannot load %s from %s: %s\n", what, SDL_LIBRARY, reason ? reason : "not found");
    // Leaves without running static destructors or atexit handlers, which might call SDL again
    // while this call is still inside a static's initialiser.
    std::_Exit(1);
}

void* sdlHandle() {
    // The language runs a local static's initialiser once, even when several threads arrive
    // together: the others wait here until the first has finished and then get the same handle.
    static void* handle = [] {
        // RTLD_NOW resolves the library's symbols here, so a broken dependency fails at the open
        // and not in the middle of a later call. RTLD_GLOBAL puts the library into the global
        // search order, where the RTLD_NEXT lookup in sdlFunction can find it.
        void* opened = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        if (!opened)
            failToLoad("the library");
        // Set only after a successful open. A thread that sees true before this initialiser has
        // returned still waits in sdlHandle when it asks for the handle. The release pairs with
        // the acquire in isSdlLoaded.
        sdlLoaded.store(true, std::memory_order_release);
        return opened;
    }();
    return handle;
}

// Looked up past this program in the global order, as a call into a linked SDL would bind: a
// preloaded library that wraps an SDL function (a benchmark's end at the first presented frame)
// still sees the call, and a program that also links SDL directly shares its state.
template <typename Function>
Function sdlFunction(const char* name) {
    // Has to come before the lookup although the handle itself serves only the fallback: a library
    // opened at run time joins the global order here, and a preloaded wrapper that searches
    // onwards for the real function needs it there too.
    void* handle = sdlHandle();
    // RTLD_NEXT begins after the object that holds this code. A search from the start could find
    // the forwarder of the same name defined here, which would then call itself without end.
    void* found = dlsym(RTLD_NEXT, name);
    if (!found)
        found = dlsym(handle, name);
    if (!found)
        failToLoad(name);
    return reinterpret_cast<Function>(found);
}

} // namespace

bool isSdlLoaded() {
    return sdlLoaded.load(std::memory_order_acquire);
}

// Before the library is open nothing of it can have been initialised: asking does not open it.
extern "C" Uint32 SDL_WasInit(Uint32 flags) {
    // The answer is 0, no subsystem initialised, whatever the flags ask for. A plain forwarder
    // would load SDL just to say the same.
    if (!isSdlLoaded())
        return 0;
    static auto function = sdlFunction<decltype(&SDL_WasInit)>("SDL_WasInit");
    return function(flags);
}

// Each row gives X the result type, the name, the parameter list and the argument list. The lists
// stand in their own parentheses so that their commas do not split the macro arguments; a function
// without parameters has (void) and (). The argument list must repeat the parameter names in
// order. A newly used SDL function needs a row here, or the linker finds no definition unless SDL
// is also linked. SDL_WasInit must stay out, since a second definition would not compile.
#define QUILL_SDL_FUNCTIONS(X)                                                                               \
    X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                            \
    X(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),          \
      (title, x, y, w, h, flags))                                                                            \
    X(void, SDL_DestroyWindow, (SDL_Window * window), (window))                                              \
    X(void, SDL_DisableScreenSaver, (void), ())                                                              \
    X(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))                                  \
    X(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))                                        \
    X(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))                   \
    X(int, SDL_GL_LoadLibrary, (const char* path), (path))                                                   \
    X(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))              \
    X(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))                                 \
    X(int, SDL_GL_SetSwapInterval, (int interval), (interval))                                               \
    X(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))                                              \
    X(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller))                \
    X(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller), (gamecontroller)) \
    X(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index))                   \
    X(const char*, SDL_GetAudioDeviceName, (int index, int iscapture), (index, iscapture))                   \
    X(int, SDL_GetAudioDeviceSpec, (int index, int iscapture, SDL_AudioSpec* spec),                          \
      (index, iscapture, spec))                                                                              \
    X(const char*, SDL_GetCurrentAudioDriver, (void), ())                                                    \
    X(const char*, SDL_GetCurrentVideoDriver, (void), ())                                                    \
    X(int, SDL_GetDefaultAudioInfo, (char** name, SDL_AudioSpec* spec, int iscapture),                       \
      (name, spec, iscapture))                                                                               \
    X(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))       \
    X(const char*, SDL_GetError, (void), ())                                                                 \
    X(SDL_Keymod, SDL_GetModState, (void), ())                                                               \
    X(int, SDL_GetNumAudioDevices, (int iscapture), (iscapture))                                             \
    X(SDL_Scancode, SDL_GetScancodeFromName, (const char* name), (name))                                     \
    X(const char*, SDL_GetScancodeName, (SDL_Scancode scancode), (scancode))                                 \
    X(int, SDL_GetWindowDisplayMode, (SDL_Window * window, SDL_DisplayMode * mode), (window, mode))          \
    X(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))                                           \
    X(int, SDL_GetWindowGammaRamp, (SDL_Window * window, Uint16 * red, Uint16 * green, Uint16 * blue),       \
      (window, red, green, blue))                                                                            \
    X(SDL_bool, SDL_HasEvents, (Uint32 minType, Uint32 maxType), (minType, maxType))                         \
    X(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                                       \
    X(SDL_bool, SDL_IsGameController, (int joystick_index), (joystick_index))                                \
    X(int, SDL_JoystickAttachVirtualEx, (const SDL_VirtualJoystickDesc* desc), (desc))                       \
    X(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick))                                        \
    X(int, SDL_JoystickDetachVirtual, (int device_index), (device_index))                                    \
    X(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick))                         \
    X(const char*, SDL_JoystickNameForIndex, (int device_index), (device_index))                             \
    X(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index))                                   \
    X(int, SDL_JoystickSetVirtualAxis, (SDL_Joystick * joystick, int axis, Sint16 value),                    \
      (joystick, axis, value))                                                                               \
    X(int, SDL_JoystickSetVirtualButton, (SDL_Joystick * joystick, int button, Uint8 value),                 \
      (joystick, button, value))                                                                             \
    X(int, SDL_JoystickSetVirtualHat, (SDL_Joystick * joystick, int hat, Uint8 value),                       \
      (joystick, hat, value))                                                                                \
    X(void, SDL_JoystickUpdate, (void), ())                                                                  \
    X(void, SDL_MaximizeWindow, (SDL_Window * window), (window))                                             \
    X(void, SDL_MinimizeWindow, (SDL_Window * window), (window))                                             \
    X(int, SDL_NumJoysticks, (void), ())                                                                     \
    X(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                \
      (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,             \
       int allowed_changes),                                                                                 \
      (device, iscapture, desired, obtained, allowed_changes))                                               \
    X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))                    \
    X(int, SDL_PollEvent, (SDL_Event * event), (event))                                                      \
    X(void, SDL_PumpEvents, (void), ())                                                                      \
    X(int, SDL_PushEvent, (SDL_Event * event), (event))                                                      \
    X(void, SDL_QuitSubSystem, (Uint32 flags), (flags))                                                      \
    X(void, SDL_RaiseWindow, (SDL_Window * window), (window))                                                \
    X(Uint32, SDL_RegisterEvents, (int numevents), (numevents))                                              \
    X(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))                           \
    X(int, SDL_SetRelativeMouseMode, (SDL_bool enabled), (enabled))                                          \
    X(void, SDL_SetWindowAlwaysOnTop, (SDL_Window * window, SDL_bool on_top), (window, on_top))              \
    X(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))                    \
    X(int, SDL_SetWindowGammaRamp,                                                                           \
      (SDL_Window * window, const Uint16* red, const Uint16* green, const Uint16* blue),                     \
      (window, red, green, blue))                                                                            \
    X(int, SDL_SetWindowInputFocus, (SDL_Window * window), (window))                                         \
    X(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))                      \
    X(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))                          \
    X(int, SDL_ShowCursor, (int toggle), (toggle))                                                           \
    X(int, SDL_ShowMessageBox, (const SDL_MessageBoxData* messageboxdata, int* buttonid),                    \
      (messageboxdata, buttonid))                                                                            \
    X(int, SDL_ShowSimpleMessageBox,                                                                         \
      (Uint32 flags, const char* title, const char* message, SDL_Window* window),                            \
      (flags, title, message, window))                                                                       \
    X(void, SDL_ShowWindow, (SDL_Window * window), (window))                                                 \
    X(void, SDL_free, (void* mem), (mem))                                                                    \
    X(size_t, SDL_strlcpy, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen))

// Each function's address is looked up once, at its first call.
#define QUILL_SDL_FORWARD(result, name, parameters, arguments)                                               \
    extern "C" result name parameters {                                                                      \
        static auto function = sdlFunction<decltype(&name)>(#name);                                          \
        return function arguments;                                                                           \
    }
// Defines one forwarder per row. The row for SDL_NumJoysticks becomes an int
// SDL_NumJoysticks(void) that looks up the string "SDL_NumJoysticks" once and returns function().
// Rows with a void result work too, since a void function may return a void expression. A row
// whose parameters differ from SDL's header does not compile, because functions with C linkage
// cannot be overloaded.
QUILL_SDL_FUNCTIONS(QUILL_SDL_FORWARD)

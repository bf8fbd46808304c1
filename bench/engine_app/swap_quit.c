// Preloaded into both sides of the start-up figure: the process ends right after its first
// SDL_GL_SwapWindow returns (the first presented frame), the same way for the program and its
// peer, so neither is timed for what comes after that frame (the program's logos, either's
// tear-down).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

// The exit code tells the benchmark the process ended here and not by a way of its own.
enum { SWAP_QUIT_EXIT_CODE = 42 };

typedef void (*SwapFunction)(void*);

void SDL_GL_SwapWindow(void* window) {
    SwapFunction swap = (SwapFunction)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (swap)
        swap(window);
    _exit(SWAP_QUIT_EXIT_CODE);
}

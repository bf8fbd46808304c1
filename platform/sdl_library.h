// SDL2 is opened at the first call of one of its functions, not when the program starts: a run that
// never opens a window, a sound device or a pad (the script tool, most tests) does not map and
// relocate SDL's chain of about fifty display, sound and codec libraries. Every SDL function the
// program calls is defined in sdl_library.cpp with SDL's own signature and forwards to the library;
// callers include SDL's headers and call SDL as usual. A library or a function that cannot be found
// ends the process with a message naming it. Any thread may make the first call.
#pragma once

// Whether SDL has been opened in this process (by a call of one of its functions).
bool isSdlLoaded();

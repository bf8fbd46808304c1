// The window layer's keyboard and pads as the input tests drive them: SDL's events and joysticks
// opened, the shell's key callbacks emptied, and keys pushed as SDL events.
#pragma once

#include "engine/window/pads.h"
#include "engine/window/window.h"

#include <SDL.h>

// False when SDL cannot open its events or joysticks.
inline bool openPadInput() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0)
        return false;
    glutKeyboardFunc([](unsigned char, int, int) {});
    glutSpecialFunc([](int, int, int) {});
    resetPads();
    return true;
}

inline void closePadInput() {
    resetPads();
    resetWindowLayer();
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

// A key pressed or let go; the window's messages are pumped so that the pads see it.
inline void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
    pumpWindowMessages();
}

// QUILL_INPUT_SCRIPT=<file>: a test hook of the program that plays frame-stamped input into the
// window layer's keyboard, pads and mouse, so that menus and play can be driven headless. One
// event a line, frame = game frames since the level launched, '#' starts a comment:
//   <frame> key <scan code or key name> down|up
//   <frame> button [<pad>] <logical button> down|up
//   <frame> axis [<pad>] leftX|leftY|rightX|rightY <-1..1>
//   <frame> pointer <x 0..1> <y 0..1>
//   <frame> mouse left|right|middle down|up
//   <frame> window pointer <x 0..1> <y 0..1>
//   <frame> window mouse left|right|middle down|up
//   <frame> focus lost|gained      (the focus callbacks alone: frames go on running)
//   <frame> devkey <character>     (a developer key, below)
// The pad is 0 unless given. A scan code is a DirectInput code (decimal or 0x hex), a key name
// the window layer's ("Down", "Return", "Escape"); a logical button its number or its name with
// or without "KF_". Nothing is read without the variable; a bad line is a fatal error naming the
// file and the line. A scripted key only sets the keyboard's state and types nothing, so that
// scripts pressing letters to steer never touch the developer keys; "devkey" hands one printable
// character to the engine application's own developer keys instead, also in the game, whose
// keyboard answers none of them. "window" sends the pointer or the button as the window system
// does, through SDL's queue and the window's loop (at most one pointer a frame). Main thread only.
#pragma once

#include <string>
#include <vector>

class eApplication;

struct eInputEvent {
    enum Kind { KEY, BUTTON, AXIS, POINTER, MOUSE, FOCUS, DEVELOPER_KEY };
    int frame = 0;
    Kind kind = KEY;
    int pad = 0;
    // The DirectInput scan code, the logical button, the axis (0 left x .. 3 right y), the
    // mouse button (0 left, 1 right, 2 middle) or the developer key's character.
    int code = 0;
    // Down, or the focus gained.
    bool down = false;
    // A pointer or mouse event that goes through SDL's queue.
    bool queued = false;
    float x = 0.0f;
    float y = 0.0f;
};

// The events of a script's text in the order they are played (by frame, then by line). False
// with "<fileName>(<line>): <what is wrong>" in error for the first bad line.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<eInputEvent>& events,
                      std::string& error);

// Hands one event to the window layer; a developer key goes to the application's developer keys
// (none without an application).
void applyInputEvent(const eInputEvent& event, eApplication* application);

// Reads the variable's file and plays it into every launched level of the application.
void installInputScript(eApplication& application);

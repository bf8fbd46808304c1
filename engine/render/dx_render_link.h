// The renderer as the application shell reaches it (eRenderLink, engine/app/render_link.h):
// the device's life beside the engine window, device loss, the frame's clear, bars and
// present, the overlay text and the draw context. installDXRenderer makes it the shell's
// renderer, the script math gadget's screen projection, the level fix-ups' water effect and the
// texture transforms' controllers; the program calls it before the display is set up.
#pragma once

void installDXRenderer();

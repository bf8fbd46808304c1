// Whether a person can answer dialogs. A run is unattended when no display is
// reachable (no DISPLAY or WAYLAND_DISPLAY, or SDL is told to draw off screen),
// when QUILL_UNATTENDED is set to anything but "" or "0", or after
// setUnattended(true) (automatic runs). Unattended dialogs print their text and
// take the unattended answer at once; nothing then waits for a person.
#pragma once

// Evaluated at every call, so a change of the environment takes effect at once.
bool isUnattended();

// Forces unattended mode on (true) or back to what the environment says (false).
void setUnattended(bool unattended);

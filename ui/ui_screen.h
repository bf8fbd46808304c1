// The user interface's virtual screen: 448 units high and as wide as the display's aspect makes
// it. Split-screen drawing divides the height by the number of rows while it draws and restores
// it. Main thread only.
#pragma once

constexpr float UI_SCREEN_HEIGHT = 448.0f;

// 448 x the display's aspect (597.33 at 4:3), read at each call.
float uiScreenWidth();
float uiScreenHeight();
// The multiplayer game's split-screen rows (and its restoring of the whole height).
void setUIScreenHeight(float height);

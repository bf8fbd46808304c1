// The user interface's virtual screen: 448 units high and as wide as the display's aspect makes
// it. Split-screen drawing divides the height by the number of rows while it draws and restores
// it. Main thread only.
#pragma once

constexpr float UI_SCREEN_HEIGHT = 448.0f;
constexpr float UI_SCREEN_WIDTH = 640.0f;

float uiScreenWidth();
float uiScreenHeight();
// The multiplayer game's split-screen rows (and its restoring of the whole height).
void setUIScreenHeight(float height);

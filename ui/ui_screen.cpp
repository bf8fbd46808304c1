/*
 * Keeps the current virtual height, which stays in force until the setter replaces it.
 */
#include "ui/ui_screen.h"

#include "engine/window/window.h"

namespace {

float theHeight = UI_SCREEN_HEIGHT;

} // namespace

float uiScreenWidth() {
    return virtualScreenWidth();
}

float uiScreenHeight() {
    return theHeight;
}

void setUIScreenHeight(float height) {
    theHeight = height;
}

#include "ui/ui_screen.h"

namespace {

float theHeight = UI_SCREEN_HEIGHT;

} // namespace

float uiScreenWidth() {
    return UI_SCREEN_WIDTH;
}

float uiScreenHeight() {
    return theHeight;
}

void setUIScreenHeight(float height) {
    theHeight = height;
}

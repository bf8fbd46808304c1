#include "ui/ui_screen.h"

float uiScreenWidth = UI_SCREEN_WIDTH;
float uiScreenHeight = UI_SCREEN_HEIGHT;

#include "ui/ui_drawer.h"

eUIDrawer theUIDrawer;

float eUIDrawer::startLoadingScreen() {
    return _loadingScreen ? _loadingScreen->show() : 0.0f;
}

void eUIDrawer::endLoadingScreen() {
    if (_loadingScreen)
        _loadingScreen->hide();
}

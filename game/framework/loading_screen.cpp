/*
 * Hooks the object into one of two file-layer callbacks when loading begins and turns what they
 * report into calls through one presenter pointer. beginLoading picks the callback, both callbacks
 * end in redraw, and endLoading unhooks.
 */
#include "game/framework/loading_screen.h"

#include "engine/window/pads.h"
#include "lang/registration.h"

namespace {

void (*thePresenter)() = nullptr;

// The loading screen declares no script interface.
int loadingScreenMsgHandler(eObject*, eMsg*) {
    return -1;
}

eObject* createLoadingScreenObject() {
    return new eLoadingScreen;
}

} // namespace

E_TABLE_CLASS_RECORD(eLoadingScreen, eRefCounter, createLoadingScreenObject, loadingScreenMsgHandler);

void setLoadingScreenPresenter(void (*present)()) {
    thePresenter = present;
}

eLoadingScreen::eLoadingScreen() = default;

// A screen destroyed in mid-load unhooks itself, or the file layer would call a dead object.
eLoadingScreen::~eLoadingScreen() {
    if (_loading)
        endLoading();
}

void eLoadingScreen::beginLoading(const eString&) {
    _loading = true;
    _hidePending = false;
    // The open count restarts with each load; _redraws runs on across loads.
    _openCount = 0;
    if (eFS::isStreamOpen() || eFS::isStreaming())
        eFS::setStreamProgressCallback(this);
    else
        eFS::setFileOpenCallback(this);
}

void eLoadingScreen::endLoading() {
    // Each callback is cleared only while it still points here, so a listener installed later by
    // someone else stays.
    if (eFS::getFileOpenCallback() == this)
        eFS::setFileOpenCallback(nullptr);
    if (eFS::getStreamProgressCallback() == this)
        eFS::setStreamProgressCallback(nullptr);
    _loading = false;
}

float eLoadingScreen::show() {
    _hidePending = false;
    return 2.0f;
}

void eLoadingScreen::hide() {
    _hidePending = true;
    _firstShow = false;
}

void eLoadingScreen::fileOpened() {
    ++_openCount;
    if (_openCount % FILES_PER_REDRAW == 1)
        redraw();
}

void eLoadingScreen::streamProgress(int, int) {
    redraw();
}

void eLoadingScreen::redraw() {
    ++_redraws;
    if (thePresenter)
        thePresenter();
}

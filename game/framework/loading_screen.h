// eLoadingScreen: what the player sees while a level loads and the main loop is not running.
// Between beginLoading and endLoading it listens to the file layer and redraws and presents
// a frame from inside its callbacks: after the 1st, 21st, 41st ... file opened, or on every
// progress report of a streamed level group. The picture itself is a white screen until the
// UI assets it shows exist. Made once by the gamelet and kept for the run. Main thread only.
#pragma once

#include "io/file_system.h"
#include "lang/object.h"
#include "lang/string.h"

class eLoadingScreen : public eRefCounter, public eFS::FileOpenCallback, public eFS::StreamProgressCallback {
    E_CLASS(eLoadingScreen)

    static constexpr int FILES_PER_REDRAW = 20;

    eLoadingScreen();
    ~eLoadingScreen() override;

    void beginLoading(const eString& levelPath);
    void endLoading();
    // The fade in; the seconds it takes (plus a margin).
    float show();
    void hide();

    void fileOpened() override;
    void streamProgress(int done, int total) override;

    bool isLoading() const noexcept { return _loading; }
    int openCount() const noexcept { return _openCount; }
    int redrawCount() const noexcept { return _redraws; }
    bool isFirstShow() const noexcept { return _firstShow; }

private:
    void redraw();

    int _openCount = 0;
    int _redraws = 0;
    bool _hidePending = false;
    bool _firstShow = true;
    bool _loading = false;
};

// What the program does for a redraw: clear, draw, present. Tests and the headless program
// without a window leave the default, which does nothing.
void setLoadingScreenPresenter(void (*present)());

// eLoadingScreen: what the player sees while a level loads and the main loop is not running.
// It draws the UI asset "ui\loadingScreen.exui" (a level picture, a logo and a caption, chosen by
// the language) through a draw proxy under its own orthographic group. Between beginLoading and
// endLoading it listens to the file layer and redraws and presents a frame from inside its
// callbacks: after the 1st, 21st, 41st ... file opened, or on every progress report of a streamed
// level group. From construction to destruction it is registered with theUIDrawer, whose start and
// end fade it in and out. Made once by the gamelet and kept for the run. Main thread only.
#pragma once

#include "io/file_system.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/draw_proxy.h"
#include "ui/ui_drawer.h"

#include <cstdint>

class eBitmap;
class eDrawContext;
class eObserver;
class eOrtho2D;
class eUIAsset;
class eUIImage;

class eLoadingScreen : public eRefCounter,
                       public eFS::FileOpenCallback,
                       public eFS::StreamProgressCallback,
                       public eDrawProxyTarget,
                       public eIDrawLoadingScreen {
    E_CLASS(eLoadingScreen)

    static constexpr int FILES_PER_REDRAW = 20;
    static constexpr const char* ASSET_PATH = "ui\\loadingScreen.exui";

    eLoadingScreen();
    ~eLoadingScreen() override;

    void beginLoading(const eString& levelPath);
    void endLoading();
    // The fade in starts; its length in seconds plus a margin of 2.
    float show() override;
    void hide() override;

    void fileOpened() override;
    void streamProgress(int done, int total) override;
    // Draws the asset (when its first root shows), then runs its effects for the real time since
    // the previous draw.
    void draw(eSceneDraw& context) override;

    // One frame of the loading screen into the context: the observer's view, draw pass 2 only,
    // the orthographic group. The caller clears before and presents after.
    void drawFrame(eDrawContext* context);

    bool isLoading() const noexcept { return _loading; }
    int openCount() const noexcept { return _openCount; }
    int redrawCount() const noexcept { return _redraws; }
    bool isFirstShow() const noexcept { return _firstShow; }
    eUIAsset* mainAsset() const noexcept { return _mainAsset.get(); }
    eBitmap* levelBitmap() const noexcept { return _levelBitmap.get(); }
    eBitmap* logoBitmap() const noexcept { return _logoBitmap.get(); }
    eBitmap* textBitmap() const noexcept { return _textBitmap.get(); }

private:
    void chooseLanguageBitmaps();
    void redraw();
    // The stopwatch's reading in frames since its reset; 1 the first time after a reset.
    float readStopwatch();

    int _openCount = 0;
    int _redraws = 0;
    eRef<eUIAsset> _mainAsset;
    eRef<eObserver> _observer;
    eRef<eDrawProxy> _drawProxy;
    eRef<eOrtho2D> _orthoNode;
    bool _hidePending = false;
    bool _firstShow = true;
    std::int64_t _stopwatch = 0;
    eRef<eBitmap> _levelBitmap;
    eRef<eBitmap> _logoBitmap;
    eRef<eBitmap> _textBitmap;
    eUIImage* _levelImageNode = nullptr;
    eUIImage* _logoNode = nullptr;
    eUIImage* _textNode = nullptr;
    eString _hideEffectName;
    bool _loading = false;
};

// What the program does for a redraw: clear, draw the screen's frame, present. The program
// installs its presenter at start-up; tests and the headless program without a window keep the
// stand-in, which does nothing. Not owned.
class eLoadingScreenPresenter {
public:
    virtual ~eLoadingScreenPresenter();
    virtual void present(eLoadingScreen& screen);
};

eLoadingScreenPresenter& loadingScreenPresenter();
// Null goes back to the stand-in.
void setLoadingScreenPresenter(eLoadingScreenPresenter* presenter);

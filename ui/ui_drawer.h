// theUIDrawer's loading-screen slot, a stand-in of the user interface's drawer until the user
// interface is built: it keeps one registered eIDrawLoadingScreen (not owned; a screen takes
// itself out when it goes) and offers what the drawer's "startLoadingScreen" and
// "endLoadingScreen" do. The scripts cannot reach the stand-in. Main thread only.
#pragma once

class eSceneDraw;

class eIDrawLoadingScreen {
public:
    virtual void draw(eSceneDraw& context) = 0;
    // The fade in starts; its length in seconds.
    virtual float show() = 0;
    virtual void hide() = 0;

protected:
    ~eIDrawLoadingScreen() = default;
};

class eUIDrawer {
public:
    // Replaces the one registered screen (null: none).
    void setLoadingScreen(eIDrawLoadingScreen* screen) noexcept { _loadingScreen = screen; }
    eIDrawLoadingScreen* getLoadingScreen() const noexcept { return _loadingScreen; }

    // The registered screen's show, or 0 without one.
    float startLoadingScreen();
    void endLoadingScreen();

private:
    eIDrawLoadingScreen* _loadingScreen = nullptr;
};

extern eUIDrawer theUIDrawer;

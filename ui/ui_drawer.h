// eUIDrawer "theUIDrawer": the user interface's drawer, one static gadget of the static pool.
// So far it carries the loading-screen slot: it keeps one registered eIDrawLoadingScreen (not
// owned; a screen takes itself out when it goes), and scripts fade that screen in and out with
// "startLoadingScreen" and "endLoadingScreen". Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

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

class eUIDrawer : public Gadget {
    E_CLASS(eUIDrawer)

    eUIDrawer();

    // Replaces the one registered screen (null: none).
    void setLoadingScreen(eIDrawLoadingScreen* screen) noexcept { _loadingScreen = screen; }
    eIDrawLoadingScreen* getLoadingScreen() const noexcept { return _loadingScreen; }

    // The registered screen's show, or 0 without one.
    float startLoadingScreen();
    // The registered screen's hide; nothing without one.
    void endLoadingScreen();

    // The script interface: "startLoadingScreen" and "endLoadingScreen".
    static int meta(eObject* object, eMsg* msg);

private:
    eIDrawLoadingScreen* _loadingScreen = nullptr;
};

extern eUIDrawer theUIDrawer;

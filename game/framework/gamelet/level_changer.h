// eLevelChanger "theLevelChanger": what scripts and screens call to switch levels and reach a
// few services of the game application. It keeps no state: a request becomes a named message
// to the application (level loads then happen at the end of the frame) or a direct call of
// one of its operations. One static instance in the static pool; main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class Actor;
class eBitmap;

class eLevelChanger : public Gadget {
    E_CLASS(eLevelChanger)

    // Pause bits of menus and popups.
    static constexpr int MENU_PAUSE = 2;
    static constexpr int POPUP_PAUSE = 8;
    static constexpr int FREEZE_PAUSE = 4;

    // Named "theLevelChanger".
    eLevelChanger();

    // Script methods.
    void setFreeze(bool on);
    int getCurrentLevel();
    // index is 0-based; the application gets index + 1.
    void loadLevel(int index);
    void loadLevelByName(eString name);
    void loadLevelWithMode(int index, bool useMPMode);
    void setCheckpoint(Actor* actor);
    void menuActivated();
    void menuPassivated();
    void popupActivated();
    void popupPassivated();
    bool isPadConnected() { return true; }
    bool isNunchukConnected() { return true; }
    void quitToOS();
    void quickSave();
    void setCursorGlobalAlpha(float) {}
    void resetActiveGamepad() {}
    void showFullscreenBitmapLogo(eBitmap* bitmap);

    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State*) override {}
    void update(eAnimate*) override {}
    void restart() override {}

    // The script messages the gadget answers; -1 for others.
    int handleScriptMessage(eMsg* msg);

private:
    int sendToApplication(eMsg& msg);
};

// The class handler: the script interface on "enum", the script messages, the rest to Gadget's.
int levelChangerMsgHandler(eObject* object, eMsg* msg);

extern eLevelChanger theLevelChanger;

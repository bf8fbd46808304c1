// eUIDrawer "theUIDrawer": the user interface's drawer, one static gadget of the static pool.
// It keeps the registered screens in ascending priority (equal priorities in order of
// registration; not owned: a screen that goes takes itself out). Once a frame, drawn through its
// proxy under the UI manager's "OrthoNode", it fades the screens in or out by the hide
// thresholds, enables, disables and locks their input by the others, draws them, then the cursor
// asset ("ui\cursor.exui"), the loading screen and the tooltip asset ("ui\tooltip.exui"). It
// requests the pad pointer on the UI's behalf in pulses. An asset that failed to load is skipped.
// It also keeps the interface-editor switch that node drawing consults, and the loading-screen
// slot: one registered eIDrawLoadingScreen (not owned; a screen takes itself out when it goes).
// Times are frames of 1/30 s. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

class eSceneDraw;
class eUIAsset;
class eUINode;
class eUIRoot;

// A registered screen and its drawing priority.
struct eUIScreenEntry {
    eUIRoot* screen = nullptr;
    float priority = 0.0f;
};
template <>
struct eRelocatable<eUIScreenEntry> : std::true_type {};

// Called once a frame just before the interface draws, so that what it reads of the frame holds
// no interface (a photo).
class eIPreDrawInterfaceCallback {
public:
    virtual void onPreDrawInterface() = 0;

protected:
    ~eIPreDrawInterfaceCallback() = default;
};

class eIDrawLoadingScreen {
public:
    virtual void draw(eSceneDraw& context) = 0;
    // The fade in starts; its length in seconds.
    virtual float show() = 0;
    virtual void hide() = 0;

protected:
    ~eIDrawLoadingScreen() = default;
};

class eUIDrawer : public Gadget, public eDrawProxyTarget, public ePostUpdateCallback, public eFocusCallback {
    E_CLASS(eUIDrawer)

    static constexpr const char* CURSOR_FILE = "ui\\cursor.exui";
    static constexpr const char* TOOLTIP_FILE = "ui\\tooltip.exui";

    eUIDrawer();
    ~eUIDrawer();

    // Hangs its proxy under the UI manager's ortho node; the cursor and tooltip assets are read
    // then, or when the first screen registers.
    Actor* begin(Actor* owner, State* state) override;
    // Forgets every registered screen, the assets, the proxy and the hide and disable thresholds.
    void end(Actor* owner, State* state) override;
    void restart() override;

    // Before the first entry of strictly greater priority; no duplicate check.
    void registerRoot(eUIRoot* screen, float priority);
    bool isRegistered(const eUIRoot* screen) const noexcept;
    // Every entry of a screen that is going away.
    void unregisterRoot(const eUIRoot* screen) noexcept;
    const eArray<eUIScreenEntry>& screens() const noexcept { return _screens; }
    // One callback (not owned: its owner takes it out when it goes); null for none.
    void setPreDrawCallback(eIPreDrawInterfaceCallback* callback) noexcept { _preDraw = callback; }
    eIPreDrawInterfaceCallback* preDrawCallback() const noexcept { return _preDraw; }

    bool interfaceEditor() const noexcept { return _interfaceEditor; }
    void setInterfaceEditor(bool on) noexcept { _interfaceEditor = on; }

    // Replaces the one registered screen (null: none).
    void setLoadingScreen(eIDrawLoadingScreen* screen) noexcept { _loadingScreen = screen; }
    eIDrawLoadingScreen* getLoadingScreen() const noexcept { return _loadingScreen; }

    // Withdraws the pointer request; the registered screen's show, or 0 without one.
    float startLoadingScreen();
    // The registered screen's hide; nothing without one.
    void endLoadingScreen();

    // The thresholds: screens of priority strictly below a list's largest entry are hidden,
    // disabled or locked.
    void hideAllBelow(float priority);
    void revealAllBelow(float priority);
    void disableAllBelow(float priority);
    void enableAllBelow(float priority);
    void lockAllBelow(float priority);
    void unlockAllBelow(float priority);

    // The cursor.
    void cursorGotWand(float t);
    void cursorGotWandStrong(float t);
    void forceCursorDisplay(bool force) noexcept { _forceCursor = force; }
    void playCursorEffect(eString name, bool forward, bool restart);
    void switchCursorToNormal();
    void restoreCursor();
    float cursorAlpha() const noexcept { return _cursorAlpha; }
    const ePoint2& cursorPosition() const noexcept { return _cursorPosition; }
    // In UI units; each drawn cursor replaces it.
    void setCursorPosition(const ePoint2& position) noexcept { _cursorPosition = position; }
    bool pointerMode() const noexcept { return _pointerMode; }

    // The pad pointer: the pointer timer grows by amount and the post-update step runs.
    void addHoldTime(float amount);
    void renewPointerRequest();

    // The pointer entered (or left) a node of a screen.
    void setTooltipSource(eUIRoot* screen, eUINode* node, bool enter);
    bool tooltipShown() const noexcept { return _tooltipShown; }
    int tooltipQuadrant() const noexcept { return _tooltipQuadrant; }
    eUIAsset* tooltipAsset() const noexcept { return _tooltipAsset.get(); }
    eUIAsset* cursorAsset() const noexcept { return _cursorAsset.get(); }
    void setTooltipAsset(eUIAsset* asset);
    void setCursorAsset(eUIAsset* asset);
    eDrawProxy* drawProxy() const noexcept { return _drawProxy.get(); }

    // The proxy's draw: the post-update step, the UI fade, the screens, cursor, loading screen
    // and tooltip.
    void draw(eSceneDraw& context) override;
    // Screens' fades and input flags, the assets' clocks, the cursor's alpha and the timers.
    void onPostUpdate() override;
    void focusLost() override {}
    // With "-uireload": every screen is begun and restarted again.
    void focusRegained() override;

    // "parseOption" ("-uireload", "-ied") and the script interface.
    static int meta(eObject* object, eMsg* msg);

private:
    // The frames the current scene advanced in this update.
    static float frameStep();
    static bool isBelow(const eArray<float>& thresholds, float priority) noexcept;
    static void insertThreshold(eArray<float>& thresholds, float priority);
    static void removeThreshold(eArray<float>& thresholds, float priority);
    bool isCursorWanted() const;
    void wand(float t, bool strong);
    void layOutTooltip();
    void placeTooltip();
    void drawCursor(eDrawContext* context);
    float priorityOf(const eUIRoot* screen) const;
    // The cursor and tooltip assets, read when the first screen registers.
    void readAssets();

    eArray<eUIScreenEntry> _screens;
    eIPreDrawInterfaceCallback* _preDraw = nullptr;
    eRef<eDrawProxy> _drawProxy;
    eArray<float> _hideThresholds;
    eArray<float> _disableThresholds;
    eArray<float> _lockThresholds;
    ePoint2 _cursorPosition{0.0f, 0.0f};
    float _wandTime = 0.0f;
    eRef<eUIAsset> _cursorAsset;
    eRef<eUIAsset> _tooltipAsset;
    float _cursorAlpha = 0.0f;
    bool _reloadOnFocus = false;
    bool _started = false;
    bool _interfaceEditor = true;
    eIDrawLoadingScreen* _loadingScreen = nullptr;
    bool _pointerMode = true;
    bool _strongWand = false;
    bool _forceCursor = false;
    bool _cursorPressed = false;
    float _pointerTimer = 0.0f;
    float _tooltipTimer = 0.0f;
    bool _tooltipShown = false;
    int _tooltipQuadrant = 0;
    eRef<eUINode> _tooltipNode;
    // Not owned: a screen that goes takes itself out.
    eUIRoot* _tooltipScreen = nullptr;
    eString _currentCursorEffect;
    bool _begun = false;
    bool _assetsRead = false;
};

extern eUIDrawer theUIDrawer;

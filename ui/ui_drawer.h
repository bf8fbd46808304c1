// eUIDrawer "theUIDrawer": the user interface's drawer, one static gadget of the static pool.
// It keeps the registered screens in ascending priority (equal priorities in order of
// registration; not owned: a screen that goes takes itself out), the interface-editor switch
// that node drawing consults, and the loading-screen slot: one registered eIDrawLoadingScreen
// (not owned; a screen takes itself out when it goes), which scripts fade in and out with
// "startLoadingScreen" and "endLoadingScreen". Main thread only.
#pragma once

#include "lang/array.h"
#include "script/runtime/actor/gadget.h"

class eSceneDraw;
class eUIRoot;

// A registered screen and its drawing priority.
struct eUIScreenEntry {
    eUIRoot* screen = nullptr;
    float priority = 0.0f;
};
template <>
struct eRelocatable<eUIScreenEntry> : std::true_type {};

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

    // Forgets every registered screen.
    void end(Actor* owner, State* state) override;

    // Before the first entry of strictly greater priority; no duplicate check.
    void registerRoot(eUIRoot* screen, float priority);
    bool isRegistered(const eUIRoot* screen) const noexcept;
    // Every entry of a screen that is going away.
    void unregisterRoot(const eUIRoot* screen) noexcept;
    const eArray<eUIScreenEntry>& screens() const noexcept { return _screens; }

    bool interfaceEditor() const noexcept { return _interfaceEditor; }
    void setInterfaceEditor(bool on) noexcept { _interfaceEditor = on; }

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
    eArray<eUIScreenEntry> _screens;
    bool _interfaceEditor = true;
};

extern eUIDrawer theUIDrawer;

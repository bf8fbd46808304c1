#include "ui/ui_drawer.h"

#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <utility>

eUIDrawer theUIDrawer;

eUIDrawer::eUIDrawer() {
    setName(eString("theUIDrawer"));
}

void eUIDrawer::end(Actor* owner, State* state) {
    _screens.clear();
    Gadget::end(owner, state);
}

void eUIDrawer::registerRoot(eUIRoot* screen, float priority) {
    int at = 0;
    while (at < _screens.count() && _screens[at].priority <= priority)
        ++at;
    _screens.push(eUIScreenEntry{screen, priority});
    for (int i = _screens.count() - 1; i > at; --i)
        std::swap(_screens[i], _screens[i - 1]);
}

bool eUIDrawer::isRegistered(const eUIRoot* screen) const noexcept {
    for (const eUIScreenEntry& entry : _screens)
        if (entry.screen == screen)
            return true;
    return false;
}

void eUIDrawer::unregisterRoot(const eUIRoot* screen) noexcept {
    for (int i = _screens.count() - 1; i >= 0; --i)
        if (_screens[i].screen == screen)
            _screens.removeAt(i);
}

float eUIDrawer::startLoadingScreen() {
    return _loadingScreen ? _loadingScreen->show() : 0.0f;
}

void eUIDrawer::endLoadingScreen() {
    if (_loadingScreen)
        _loadingScreen->hide();
}

int eUIDrawer::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eUIDrawer>(visitor, "startLoadingScreen", &eUIDrawer::startLoadingScreen, ST_FLOAT,
                                    {});
        enumNativeMethod<eUIDrawer>(visitor, "endLoadingScreen", &eUIDrawer::endLoadingScreen, ST_VOID, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}

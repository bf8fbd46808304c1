#include "ui/ui_drawer.h"

#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

eUIDrawer theUIDrawer;

eUIDrawer::eUIDrawer() {
    setName(eString("theUIDrawer"));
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

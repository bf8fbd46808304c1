/*
 * Turns script calls into requests to the running application. Messages enter through
 * levelChangerMsgHandler, which declares the script interface on "enum", tries handleScriptMessage
 * and leaves the rest to Gadget's handler. Native methods and messages end either in
 * sendToApplication or in a direct call on the application object. Level numbers change base on
 * the way: scripts pass 0-based indices to loadLevel, while the application's messages count from
 * 1.
 */
#include "game/framework/gamelet/level_changer.h"

#include "engine/material/bitmap.h"
#include "engine/scene/core/transform.h"
#include "game/framework/gamelet/gamelet.h"
#include "game/framework/gamelet/meta_game_link.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/progress/level_desc.h"
#include "game/framework/progress/level_list.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/native_adapter.h"

#include <iostream>

eLevelChanger theLevelChanger;

namespace {

// Gives null both when there is no application and when it is of another type, so callers need a
// single test.
eZub2Gamelet* gamelet() {
    return dynamic_cast<eZub2Gamelet*>(theApplication);
}

// The object a script message carries, or null.
eRefCounter* carried(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

// Script numbers arrive as eFloat and lose their fraction: 2.9 gives 2. A message with no object,
// or with one of another type, gives 0.
int carriedInt(eMsg* msg) {
    eRefCounter* value = carried(msg);
    return value && value->isKindOf(&eFloat::typeInfo) ? int(static_cast<eFloat*>(value)->getValue()) : 0;
}

// The status and message names are matched again as strings in status and handleScriptMessage, so
// a rename has to be made in both places. Native methods are bound by member pointer instead.
void declareInterface(eEnumMsg* msg) {
    using L = eLevelChanger;
    msg->enumStatus("isNextLevelAccessible", nullptr);
    msg->enumStatus("isNumCristalsGE", &eFloat::typeInfo);
    msg->enumStatus("isNumMedalGE", &eFloat::typeInfo);
    msg->enumMessage("nextLevel", nullptr);
    msg->enumMessage("activateNextWorldAndBackToHub", nullptr);
    msg->enumMessage("restartScene", nullptr);
    msg->enumMessage("activateLevelByIdx", &eFloat::typeInfo);
    msg->enumMessage("setHero", &Actor::typeInfo);
    msg->enumMessage("setBackToHubItem", &eFloat::typeInfo);
    msg->enumMessage("showSaveGamePanel", &eTransform::typeInfo);
    ScriptTypeWord actor = scriptTypeWord(&Actor::typeInfo);
    ScriptTypeWord bitmap = scriptTypeWord(&eBitmap::typeInfo);
    enumNativeMethod<L>(msg, "setFreeze", &L::setFreeze, ST_VOID, {ST_BOOL});
    enumNativeMethod<L>(msg, "getCurrentLevel", &L::getCurrentLevel, ST_INT, {});
    enumNativeMethod<L>(msg, "loadLevel", &L::loadLevel, ST_VOID, {ST_INT});
    enumNativeMethod<L>(msg, "loadLevelByName", &L::loadLevelByName, ST_VOID, {ST_STR});
    enumNativeMethod<L>(msg, "loadLevelWithMode", &L::loadLevelWithMode, ST_VOID, {ST_INT, ST_BOOL});
    enumNativeMethod<L>(msg, "setCheckpoint", &L::setCheckpoint, ST_VOID, {actor});
    enumNativeMethod<L>(msg, "menuActivated", &L::menuActivated, ST_VOID, {});
    enumNativeMethod<L>(msg, "menuPassivated", &L::menuPassivated, ST_VOID, {});
    enumNativeMethod<L>(msg, "popupActivated", &L::popupActivated, ST_VOID, {});
    enumNativeMethod<L>(msg, "popupPassivated", &L::popupPassivated, ST_VOID, {});
    enumNativeMethod<L>(msg, "isPadConnected", &L::isPadConnected, ST_BOOL, {});
    enumNativeMethod<L>(msg, "isNunchukConnected", &L::isNunchukConnected, ST_BOOL, {});
    enumNativeMethod<L>(msg, "quitToOS", &L::quitToOS, ST_VOID, {});
    enumNativeMethod<L>(msg, "quickSave", &L::quickSave, ST_VOID, {});
    enumNativeMethod<L>(msg, "setCursorGlobalAlpha", &L::setCursorGlobalAlpha, ST_VOID, {ST_FLOAT});
    enumNativeMethod<L>(msg, "resetActiveGamepad", &L::resetActiveGamepad, ST_VOID, {});
    enumNativeMethod<L>(msg, "showFullscreenBitmapLogo", &L::showFullscreenBitmapLogo, ST_VOID, {bitmap});
}

} // namespace

int levelChangerMsgHandler(eObject* object, eMsg* msg) {
    // The type is tested along with the name because the cast below relies on it.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareInterface(static_cast<eEnumMsg*>(msg));
        // Gadget's handler gets the same message afterwards, so that the inherited interface is
        // declared too.
        return Gadget::typeInfo.handler()(object, msg);
    }
    // Class messages ("parseOption" at start-up) come without an instance.
    int answer = object ? static_cast<eLevelChanger*>(object)->handleScriptMessage(msg) : -1;
    // -1 means "not answered"; any other value, 0 included, ends the handling here.
    return answer != -1 ? answer : Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eLevelChanger, Gadget, eCreate<eLevelChanger>, levelChangerMsgHandler);

eLevelChanger::eLevelChanger() {
    setName("theLevelChanger");
}

// Answers -1 when no application exists, so requests made then are dropped quietly.
int eLevelChanger::sendToApplication(eMsg& msg) {
    return theApplication ? send(theApplication, &msg) : -1;
}

// Freeze, menu and popup use separate bits (4, 2 and 8), so ending one pause leaves the others in
// force.
void eLevelChanger::setFreeze(bool on) {
    if (theApplication)
        theApplication->setPauseBits(FREEZE_PAUSE, on);
}

// The answer comes back inside the message, which is why it is read after sending. Without an
// application the initial 0 remains. The number is 1-based.
int eLevelChanger::getCurrentLevel() {
    eIntMsg msg("getCurrentLevel", 0);
    sendToApplication(msg);
    return msg.value();
}

void eLevelChanger::loadLevel(int index) {
    eIntMsg msg("loadLevel", index + 1);
    sendToApplication(msg);
}

void eLevelChanger::loadLevelByName(eString name) {
    int index = theGame.findLevel(name.c_str());
    // An unknown name leaves the current level running and just logs a warning.
    if (index < 0) {
        eWarningf("Level '%s' not found.", name.c_str());
        return;
    }
    loadLevel(index);
}

void eLevelChanger::loadLevelWithMode(int index, bool useMPMode) {
    std::cout << "loadLevelWithMode( levelIdx=" << index << ", useMPMode=" << int(useMPMode) << ")"
              << std::endl;
    // Player count (1, or 2 in multiplayer mode) and mode are set before the load is requested, so
    // that they are in place when it is carried out.
    theMPGame.requestedPlayers = 1 + int(useMPMode);
    theGame.setMPMode(useMPMode);
    loadLevel(index);
}

void eLevelChanger::setCheckpoint(Actor* actor) {
    if (eZub2Gamelet* application = gamelet()) {
        // The checkpoint is set first, so that the commit requested next can include it.
        application->setCheckpoint(actor);
        application->requestCommit();
    }
}

void eLevelChanger::menuActivated() {
    if (eZub2Gamelet* application = gamelet())
        application->pause(MENU_PAUSE);
}

void eLevelChanger::menuPassivated() {
    if (eZub2Gamelet* application = gamelet())
        application->resume(MENU_PAUSE);
}

void eLevelChanger::popupActivated() {
    if (eZub2Gamelet* application = gamelet())
        application->pause(POPUP_PAUSE);
}

void eLevelChanger::popupPassivated() {
    if (eZub2Gamelet* application = gamelet())
        application->resume(POPUP_PAUSE);
}

void eLevelChanger::quitToOS() {
    eMsg msg("quitToOS");
    sendToApplication(msg);
}

void eLevelChanger::quickSave() {
    if (theApplication)
        theApplication->saveObserver();
}

void eLevelChanger::showFullscreenBitmapLogo(eBitmap* bitmap) {
    if (!bitmap)
        return;
    eRefMsg msg("showFullscreenBitmapLogo", bitmap);
    sendToApplication(msg);
}

bool eLevelChanger::status(const eString& name, eObject* argument) {
    if (name == "isNextLevelAccessible") {
        int current = getCurrentLevel();
        // The 1-based current number is also the 0-based index of the following level. With 5
        // levels and current 3, level(3) is the fourth; at current 5 there is no next one.
        if (current >= theGame.getCount())
            return false;
        eLevelDesc* next = theGame.level(current);
        return next && next->available;
    }
    // The counts are the metagame's: crystals collected and medals won.
    if (name == "isNumCristalsGE" || name == "isNumMedalGE") {
        // A missing or non-numeric argument counts as 0, which a count of 0 already satisfies.
        float least = argument && argument->isKindOf(&eFloat::typeInfo)
                          ? static_cast<eFloat*>(argument)->getValue()
                          : 0.0f;
        int count = name == "isNumCristalsGE" ? metaGame().getNumCristals() : metaGame().getNumMedals();
        return float(count) >= least;
    }
    return Gadget::status(name, argument);
}

// Returns 1 for a name it knows even if no application was there to act on it; otherwise the
// message would go on to Gadget's handler.
int eLevelChanger::handleScriptMessage(eMsg* msg) {
    const eString& name = msg->name();
    if (name == "setBackToHubItem") {
        eIntMsg forward("setBackToHubItem", carriedInt(msg));
        sendToApplication(forward);
        return 1;
    }
    if (name == "setHero") {
        eRefCounter* value = carried(msg);
        // An object that is not an Actor is passed on as null, never cast blindly.
        if (eZub2Gamelet* application = gamelet())
            application->setHero(value && value->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(value)
                                                                            : nullptr);
        return 1;
    }
    if (name == "restartScene") {
        if (eZub2Gamelet* application = gamelet())
            application->requestRestart();
        return 1;
    }
    if (name == "nextLevel") {
        int current = getCurrentLevel();
        std::cout << "Curent level" << current << std::endl;
        // Already 1-based, so this is the following level: 3 leads to 4.
        eIntMsg load("loadLevel", current + 1);
        sendToApplication(load);
        return 1;
    }
    if (name == "activateNextWorldAndBackToHub") {
        // Activation is sent before the load request, so the application handles it first.
        eMsg activate("activateNextLevel");
        sendToApplication(activate);
        // Sent directly, 2 is the 1-based number; through loadLevel the same level would be index
        // 1.
        eIntMsg load("loadLevel", 2);
        sendToApplication(load);
        return 1;
    }
    if (name == "activateLevelByIdx") {
        // The number is forwarded unchanged, without the + 1 that loadLevel adds.
        eIntMsg forward("activateLevelByIdx", carriedInt(msg));
        sendToApplication(forward);
        return 1;
    }
    return -1;
}

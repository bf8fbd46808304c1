/*
 * Connects the level list to scripts, to the command line and to a few engine services. Messages
 * arrive at levelListMsgHandler, which acts on command-line options and the last visited level,
 * and answers "enum" by declaring the methods scripts may call. What it does not finish itself
 * goes on to Gadget's handler. The member functions at the end are thin: they pass values to the
 * application, the current observer or the cheats. They act on state shared through the global
 * theGame, whose constructor starts it off as a new game.
 */
#include "engine/app/application.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "game/framework/progress/level_list.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <cstdio>
#include <iostream>

namespace {

void declareInterface(eEnumMsg* msg) {
    using L = eLevelList;
    // The ST_ constants cover the built-in types only. A class type needs a word made from its
    // type record at run time, and enterCheatEntering uses this one for its Actor argument.
    const ScriptTypeWord actor = scriptTypeWord(&Actor::typeInfo);
    enumNativeMethod<L>(msg, "enablePersistentBool", &L::enablePersistentBool, ST_VOID, {ST_INT});
    enumNativeMethod<L>(msg, "disablePersistentBool", &L::disablePersistentBool, ST_VOID, {ST_INT});
    enumNativeMethod<L>(msg, "getPersistentBool", &L::getPersistentBool, ST_BOOL, {ST_INT});
    enumNativeMethod<L>(msg, "setPersistentBool", &L::setPersistentBool, ST_VOID, {ST_INT, ST_BOOL});
    enumNativeMethod<L>(msg, "getNumItems", &L::getNumItems, ST_INT, {ST_INT});
    enumNativeMethod<L>(msg, "getPersistentFloat", &L::getPersistentFloat, ST_FLOAT, {ST_INT});
    enumNativeMethod<L>(msg, "setPersistentFloat", &L::setPersistentFloat, ST_VOID, {ST_INT, ST_FLOAT});
    enumNativeMethod<L>(msg, "getLastVisitedLevel", &L::getLastVisitedLevel, ST_INT, {});
    enumNativeMethod<L>(msg, "getLastVisitedLevelLevelDiskName", &L::getLastVisitedLevelLevelDiskName, ST_STR,
                        {});
    enumNativeMethod<L>(msg, "syncSession", &L::syncSession, ST_VOID, {});
    enumNativeMethod<L>(msg, "clearCheckPointData", &L::clearCheckPointData, ST_VOID, {});
    enumNativeMethod<L>(msg, "getCurrentLevelDiskName", &L::getCurrentLevelDiskName, ST_STR, {});
    enumNativeMethod<L>(msg, "getLevelDiskName", &L::getLevelDiskName, ST_STR, {ST_INT});
    enumNativeMethod<L>(msg, "getCount", &L::getCount, ST_INT, {});
    enumNativeMethod<L>(msg, "getCurrentLevel", &L::getCurrentLevel, ST_INT, {});
    enumNativeMethod<L>(msg, "getNumCoins", &L::getNumCoins, ST_INT, {});
    enumNativeMethod<L>(msg, "setNumCoins", &L::setNumCoins, ST_VOID, {ST_INT});
    enumNativeMethod<L>(msg, "isMPMode", &L::isMPMode, ST_BOOL, {});
    enumNativeMethod<L>(msg, "isDirty", &L::isDirty, ST_BOOL, {});
    enumNativeMethod<L>(msg, "markCurrentLevelAsFinished", &L::markCurrentLevelAsFinished, ST_VOID, {});
    enumNativeMethod<L>(msg, "setProfileNameA", &L::setProfileNameA, ST_VOID, {ST_STR});
    enumNativeMethod<L>(msg, "setProfileName", &L::setProfileName, ST_VOID, {ST_WSTR});
    enumNativeMethod<L>(msg, "unApplyProfileName", &L::unApplyProfileName, ST_VOID, {});
    enumNativeMethod<L>(msg, "applyProfileName", &L::applyProfileName, ST_VOID, {});
    enumNativeMethod<L>(msg, "isProfileNameEntered", &L::isProfileNameEntered, ST_BOOL, {});
    enumNativeMethod<L>(msg, "newGame", &L::newGame, ST_VOID, {});
    enumNativeMethod<L>(msg, "abandonGame", &L::abandonGame, ST_VOID, {});
    enumNativeMethod<L>(msg, "getCurrentLevelFloatProp", &L::getCurrentLevelFloatProp, ST_FLOAT,
                        {ST_STR, ST_FLOAT});
    enumNativeMethod<L>(msg, "getCurrentLevelIntProp", &L::getCurrentLevelIntProp, ST_INT, {ST_STR, ST_INT});
    enumNativeMethod<L>(msg, "getCurrentLevelBoolProp", &L::getCurrentLevelBoolProp, ST_BOOL,
                        {ST_STR, ST_BOOL});
    enumNativeMethod<L>(msg, "getCurrentLevelStringProp", &L::getCurrentLevelStringProp, ST_STR,
                        {ST_STR, ST_STR});
    enumNativeMethod<L>(msg, "getCurrentLevelPoint3Prop", &L::getCurrentLevelPoint3Prop, ST_PT3F,
                        {ST_STR, ST_PT3F});
    enumNativeMethod<L>(msg, "getGameProgressField", &L::getGameProgressField, ST_FLOAT, {ST_INT});
    enumNativeMethod<L>(msg, "setGameProgressField", &L::setGameProgressField, ST_VOID, {ST_INT, ST_FLOAT});
    enumNativeMethod<L>(msg, "setMaxDeltaClampValue", &L::setMaxDeltaClampValue, ST_VOID, {ST_FLOAT});
    enumNativeMethod<L>(msg, "enterCheatEntering", &L::enterCheatEntering, ST_VOID, {actor});
    enumNativeMethod<L>(msg, "leaveCheatEntering", &L::leaveCheatEntering, ST_VOID, {});
    enumNativeMethod<L>(msg, "canEnterCheat", &L::canEnterCheat, ST_BOOL, {});
    enumNativeMethod<L>(msg, "isCheatActive", &L::isCheatActive, ST_BOOL, {});
    enumNativeMethod<L>(msg, "getObserverEyePos", &L::getObserverEyePos, ST_PT3F, {});
    enumNativeMethod<L>(msg, "getObserverTargetPos", &L::getObserverTargetPos, ST_PT3F, {});
    // Declared as a message carrying a float, unlike the native methods above, because
    // levelListMsgHandler carries it out by hand. The name here has to match the one compared
    // there.
    msg->enumMessage("setLastVisitedLevel", &eFloat::typeInfo);
}

// "-donotlocalizelevelsnames" and "-c<cheat id>".
bool takeOption(const eString& option) {
    constexpr int TAKEN = 1;
    // Also passed to dispatchSwitch as the result for an option that matches no entry, so an
    // unknown option and a "-c" without a readable number end the same way.
    constexpr int NOT_MINE = 0;
    // The entries have no captures, so the table can be a compile-time constant; the level list
    // comes in as an argument.
    static constexpr eSwitch<eLevelList, int> SWITCHES[] = {
        {"-donotlocalizelevelsnames", eSwitchMatch::EQUALS,
         [](eLevelList& game, const char*, const char*) {
             game.doNotLocalizeLevelNames = true;
             return TAKEN;
         }},
        {"-c", eSwitchMatch::BEGINS,
         [](eLevelList& game, const char*, const char* value) {
             int id = 0;
             // BEGINS matches anything that starts with "-c", so the number decides whether the
             // option belongs here. "-c7" enables cheat 7, while an option such as "-console" has
             // no number after the prefix and is left for others.
             if (parseSwitchNumber(value, id) != eSwitchValue::READ)
                 return NOT_MINE;
             game.cheats().enableCheat(id);
             return TAKEN;
         }},
    };
    return dispatchSwitch(SWITCHES, theGame, option.c_str(), eSwitchCase::EXACT, NOT_MINE) == TAKEN;
}

} // namespace

// Returns 1 once a message has been dealt with here. Every other path, including an option that
// was not taken, reaches Gadget's handler at the end.
int levelListMsgHandler(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "parseOption") {
        // Both tests must hold: the message has to yield its option text, and takeOption has to
        // accept it. Otherwise control drops through to Gadget, which gets its chance at the
        // option.
        if (eString option; optionText(msg, option) && takeOption(option))
            return 1;
    } else if (name == "setLastVisitedLevel") {
        float value = 0.0f;
        if (carriedFloat(msg, value)) {
            // The conversion drops the fraction, so 3.9 selects level 3. A message without a float
            // skips this and goes on to Gadget.
            theGame.setLastVisitedLevel(int(value));
            return 1;
        }
    } else if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        // There is no return here on purpose of order: the same enum message then goes to Gadget's
        // handler after this class has added its entries.
        declareInterface(static_cast<eEnumMsg*>(msg));
    }
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eLevelList, Gadget, eCreateNothing, levelListMsgHandler);

// Constructed during static initialisation. The order between source files is not fixed by the
// language, so code reached from the constructor must not count on globals defined elsewhere.
eLevelList theGame;

// The cheats receive this before the constructor body runs, when the level list is only partly
// built. Their constructor may keep the pointer but should not use the list through it.
eLevelList::eLevelList() : _cheats(this) {
    setName("theGame");
    newGame();
}

eLevelList::~eLevelList() = default;

void eLevelList::setNumCoins(int coins) {
    std::cout << colorGreen << "setNumCoins( " << coins << " )" << colorEndl;
}

// Has no effect while there is no application; the value is not kept for later.
void eLevelList::setMaxDeltaClampValue(float seconds) {
    if (theApplication)
        theApplication->setMaxStep(seconds);
}

// Without a current observer the answer is the origin, so scripts always get a valid point.
ePoint3 eLevelList::getObserverEyePos() {
    eObserver* observer = currentObserver();
    return observer ? observer->getPosition() : ePoint3(0.0f, 0.0f, 0.0f);
}

// The target is a point ahead of the eye, not an object being looked at. An observer at (10, 0, 0)
// with forward (0, 0, 1) gives (10, 0, 200). The distance is 200 only when the forward vector has
// length one.
ePoint3 eLevelList::getObserverTargetPos() {
    eObserver* observer = currentObserver();
    return observer ? observer->getPosition() + observer->getForward() * 200.0f : ePoint3(0.0f, 0.0f, 0.0f);
}

void eLevelList::enterCheatEntering(Actor* owner) {
    _cheats.enter(owner);
}

/*
 * Holds the run's global choices and the three ways they change: command switches, script calls
 * and the persistent values. Messages enter at globalSettingsMsgHandler, which passes switches to
 * parseOption and answers "enum" with the script interface. The platform flags are the source from
 * which updatePlatform derives quality, low and controlType, so it must run after any change to
 * them. Left-handedness and difficulty are also written to persistent storage by their setters,
 * and begin reads the former back.
 */
#include "data/global_settings.h"

#include "data/lang.h"
#include "data/persistent_values.h"

#include "lang/msg.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <cstdlib>
#include <iostream>
#include <string>

E_TABLE_CLASS_RECORD(eGlobalSettings, Gadget, eCreate<eGlobalSettings>, globalSettingsMsgHandler);

eGlobalSettings theGlobalSettings;
// A test hook: no switch of the game turns the information messages on.
bool infoMessagesEnabled = [] {
    // An unset variable yields null, hence the test before the string is built. Values such as
    // "true" or "01" leave the messages off.
    const char* value = std::getenv("QUILL_INFO_MESSAGES");
    return value && std::string(value) == "1";
}();

namespace {

// The persistent float that keeps the left-handed choice in the saved game.
constexpr int LEFT_HANDED_FLOAT = 7;
constexpr int DIFFICULTY_PROGRESS_FIELD = 0;

// A platform switch: only that platform's flag (none for the PC), then what follows from it.
template <bool eGlobalSettings::*flag>
int setPlatform(eGlobalSettings& settings, const char*, const char*) {
    // Clearing first lets the last platform switch win: "-wii" then "-xbox" leaves just xbox set,
    // with quality 100 and control type 1. The update also overwrites what an earlier "-quality=",
    // "-low" or "-usebuttons" set, so those must come after the platform switch.
    settings.clearPlatform();
    // "-pc" passes a null member pointer; the compile-time test drops the store for it.
    if constexpr (flag != nullptr)
        settings.*flag = true;
    settings.updatePlatform();
    return 1;
}

// Flag and value are template arguments, so each instance is a plain function that fits the switch
// table without a lambda per entry.
template <bool eGlobalSettings::*flag, bool value>
int setFlag(eGlobalSettings& settings, const char*, const char*) {
    settings.*flag = value;
    return 1;
}

// The type after each method is its script return type and the braces list its parameter types.
// Both must agree with the C++ signature, as with setDifficultyLevel, which returns nothing and
// takes one int.
void declareInterface(eEnumMsg* msg) {
    using G = eGlobalSettings;
    enumNativeMethod<G>(msg, "isFinal", &G::isFinal, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isPC", &G::isPC, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isPCOrSim", &G::isPCOrSim, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isXbox", &G::isXbox, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isXboxOrSim", &G::isXboxOrSim, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isWii", &G::isWii, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isWiiOrSim", &G::isWiiOrSim, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isPS2", &G::isPS2, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isPS2OrSim", &G::isPS2OrSim, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isPSP", &G::isPSP, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDemo", &G::isDemo, ST_BOOL, {});
    enumNativeMethod<G>(msg, "getQuality", &G::getQuality, ST_FLOAT, {});
    enumNativeMethod<G>(msg, "setDifficultyLevel", &G::setDifficultyLevel, ST_VOID, {ST_INT});
    enumNativeMethod<G>(msg, "getDifficultyLevel", &G::getDifficultyLevel, ST_INT, {});
    enumNativeMethod<G>(msg, "isLeftHandedControl", &G::isLeftHandedControl, ST_BOOL, {});
    enumNativeMethod<G>(msg, "setLeftHandedControl", &G::setLeftHandedControl, ST_VOID, {ST_BOOL});
    enumNativeMethod<G>(msg, "getControlType", &G::getControlType, ST_INT, {});
    enumNativeMethod<G>(msg, "isUsingWiimote", &G::isUsingWiimote, ST_BOOL, {});
    enumNativeMethod<G>(msg, "enableXboxXMPMusic", &G::enableXboxXMPMusic, ST_VOID, {ST_BOOL});
    enumNativeMethod<G>(msg, "getLangID", &G::getLangID, ST_STR, {});
    enumNativeMethod<G>(msg, "isPadTrcBypassed", &G::isPadTrcBypassed, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugUI", &G::isDebugUI, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugFX", &G::isDebugFX, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugAI", &G::isDebugAI, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugHorse", &G::isDebugHorse, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugQuest", &G::isDebugQuest, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugSound", &G::isDebugSound, ST_BOOL, {});
    enumNativeMethod<G>(msg, "isDebugAnim", &G::isDebugAnim, ST_BOOL, {});
}

} // namespace

eGlobalSettings::eGlobalSettings() {
    setName(eString("theGlobalSettings"));
    updatePlatform();
}

Actor* eGlobalSettings::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The exact comparison works because setLeftHandedControl stores either 1.0 or 0.0; any other
    // value reads as right-handed. This replaces whatever the field held before begin.
    leftHanded = getPersistentFloat(LEFT_HANDED_FLOAT) == 1.0f;
    return result;
}

void eGlobalSettings::update(eAnimate*) {}

// Empty, so a restart resets none of the choices here.
void eGlobalSettings::restart() {}

void eGlobalSettings::updatePlatform() {
    // PS2 gives 0, Wii 30, and Xbox or PC 100. Against isHighQuality's threshold of 75, just the
    // last two count as high.
    quality = ps2 ? 0.0f : wii ? 30.0f : 100.0f;
    low = wii || ps2;
    controlType = xbox || ps2 ? 1 : 0;
}

// Leaves quality, low and controlType at their old values until updatePlatform runs, so callers
// use the two as a pair.
void eGlobalSettings::clearPlatform() {
    wii = false;
    ps2 = false;
    xbox = false;
}

// Stores the percentage as given and leaves low alone; the range check is in the "-quality="
// switch.
void eGlobalSettings::setQuality(float percent) {
    std::cout << "theGlobalSettings::setQuality( " << percent << "% )" << std::endl;
    quality = percent;
}

void eGlobalSettings::setLow(bool on) {
    std::cout << "theGlobalSettings::setLow(" << (on ? "true" : "false") << ")" << std::endl;
    low = on;
}

void eGlobalSettings::setLeftHandedControl(bool on) {
    std::cout << "theGlobalSettings::setLeftHandedControl(" << (on ? 1 : 0) << ")" << std::endl;
    leftHanded = on;
    setPersistentFloat(LEFT_HANDED_FLOAT, on ? 1.0f : 0.0f);
}

// Also writes the game progress, unlike "-easy" and "-hard", which set the field alone.
void eGlobalSettings::setDifficultyLevel(int level) {
    std::cout << " DIF LEVEL SET " << level << std::endl;
    difficulty = level;
    setGameProgressField(DIFFICULTY_PROGRESS_FIELD, float(level));
}

void eGlobalSettings::setLowQualityTextures(bool on) {
    if (on)
        std::cout << colorYellow << "INFO: using low quality textures..." << colorEndl;
    lowQualityTextures = on;
}

void eGlobalSettings::setLowQualityShaders(bool on) {
    if (on)
        std::cout << colorYellow << "INFO: using low quality shaders..." << colorEndl;
    lowQualityShaders = on;
}

// The Wii has an archive of its own; the other platforms share one. For the folder "levels" with
// wii set, the result is levels\_build\_output_wii.ar.
eString eGlobalSettings::getBuildOutputName(const eString& folder) const {
    return folder + (wii ? "\\_build\\_output_wii.ar" : "\\_build\\_output.ar");
}

eString eGlobalSettings::getLangID() {
    return theLang.langID;
}

// Runs the handler of a matching table entry. BEGINS entries accept trailing text, while EQUALS
// entries need the whole switch to match.
int eGlobalSettings::parseOption(const eString& option) {
    constexpr int TAKEN = 1;
    constexpr int NOT_MINE = -1;
    using Entry = eSwitch<eGlobalSettings, int>;
    // In the order in which they are tested, on the lower-cased switch.
    static constexpr Entry SWITCHES[] = {
        {"-easy", eSwitchMatch::BEGINS,
         [](eGlobalSettings& g, const char*, const char*) {
             // The default is 1, so easy (0) and hard (2) lie on either side of it.
             g.difficulty = 0;
             return TAKEN;
         }},
        {"-hard", eSwitchMatch::BEGINS,
         [](eGlobalSettings& g, const char*, const char*) {
             g.difficulty = 2;
             return TAKEN;
         }},
        {"-pc", eSwitchMatch::BEGINS, setPlatform<nullptr>},
        {"-wii", eSwitchMatch::BEGINS, setPlatform<&eGlobalSettings::wii>},
        {"-ps2", eSwitchMatch::BEGINS, setPlatform<&eGlobalSettings::ps2>},
        {"-xbox", eSwitchMatch::BEGINS, setPlatform<&eGlobalSettings::xbox>},
        {"-quality=", eSwitchMatch::BEGINS,
         [](eGlobalSettings& g, const char* s, const char* value) {
             double percent = 0.0;
             // A value that cannot be read still counts as taken, so no other handler is offered
             // the switch. The same holds for one out of range: "-quality=150" warns and keeps the
             // old quality.
             if (!readSwitchNumber(s, value, percent))
                 return TAKEN;
             if (percent < 0.0 || percent > 100.0)
                 eWarningf("'%s' out of range. must be [0..100].", s);
             else
                 g.setQuality(float(percent));
             return TAKEN;
         }},
        {"-lefthanded", eSwitchMatch::BEGINS,
         [](eGlobalSettings& g, const char*, const char*) {
             g.setLeftHandedControl(true);
             return TAKEN;
         }},
        {"-usebuttons", eSwitchMatch::BEGINS,
         [](eGlobalSettings& g, const char*, const char*) {
             // The same control type that updatePlatform picks for Xbox and PS2, here without
             // changing the platform.
             g.controlType = 1;
             return TAKEN;
         }},
        {"-low", eSwitchMatch::BEGINS,
         [](eGlobalSettings& g, const char*, const char*) {
             g.setLow(true);
             return TAKEN;
         }},
        {"-useeb", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::useConvertedBitmaps, true>},
        {"-nolog", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::log, false>},
        {"-demo", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::demo, true>},
        {"-overwritesave", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::overwriteSaves, true>},
        {"-usa", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::usa, true>},
        {"-userpk", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::usePackedArchive, true>},
        {"-usezstr", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::useCompressedFiles, true>},
        {"-nopadtrc", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::padTrcBypassed, true>},
        {"-debugrtc", eSwitchMatch::EQUALS, setFlag<&eGlobalSettings::debugRTC, true>},
    };
    // Matching is case-sensitive, so the option must arrive in lower case. When no entry matches,
    // the result is -1, the value the message handler tests for.
    return dispatchSwitch(SWITCHES, *this, option.c_str(), eSwitchCase::EXACT, NOT_MINE);
}

int globalSettingsMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption") {
        // A switch taken here ends the message with 1. If the message yields no option text, or
        // the switch is unknown, control falls through to Gadget's handler.
        if (eString option; optionText(msg, option) && theGlobalSettings.parseOption(option) != -1)
            return 1;
    } else if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        // The kind check above makes this cast valid. There is no return, so Gadget's handler also
        // sees the "enum" message.
        declareInterface(static_cast<eEnumMsg*>(msg));
    }
    return Gadget::typeInfo.handler()(object, msg);
}

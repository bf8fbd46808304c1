#include "data/global_settings.h"

#include "data/lang.h"
#include "data/persistent_values.h"

#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <cstdlib>
#include <iostream>

E_TABLE_CLASS_RECORD(eGlobalSettings, Gadget, eCreate<eGlobalSettings>, globalSettingsMsgHandler);

eGlobalSettings theGlobalSettings;

namespace {

// The persistent float that keeps the left-handed choice in the saved game.
constexpr int LEFT_HANDED_FLOAT = 7;
constexpr int DIFFICULTY_PROGRESS_FIELD = 0;

template <class Method>
void declare(eEnumMsg* msg, const char* name, Method method, ScriptTypeWord result,
             std::initializer_list<ScriptTypeWord> arguments) {
    msg->enumFunction(name, nativeMethod(method), &eGlobalSettings::typeInfo, &nativeAdapter<Method>, result,
                      arguments);
}

void declareInterface(eEnumMsg* msg) {
    using G = eGlobalSettings;
    declare(msg, "isFinal", &G::isFinal, ST_BOOL, {});
    declare(msg, "isPC", &G::isPC, ST_BOOL, {});
    declare(msg, "isPCOrSim", &G::isPCOrSim, ST_BOOL, {});
    declare(msg, "isXbox", &G::isXbox, ST_BOOL, {});
    declare(msg, "isXboxOrSim", &G::isXboxOrSim, ST_BOOL, {});
    declare(msg, "isWii", &G::isWii, ST_BOOL, {});
    declare(msg, "isWiiOrSim", &G::isWiiOrSim, ST_BOOL, {});
    declare(msg, "isPS2", &G::isPS2, ST_BOOL, {});
    declare(msg, "isPS2OrSim", &G::isPS2OrSim, ST_BOOL, {});
    declare(msg, "isPSP", &G::isPSP, ST_BOOL, {});
    declare(msg, "isDemo", &G::isDemo, ST_BOOL, {});
    declare(msg, "getQuality", &G::getQuality, ST_FLOAT, {});
    declare(msg, "setDifficultyLevel", &G::setDifficultyLevel, ST_VOID, {ST_INT});
    declare(msg, "getDifficultyLevel", &G::getDifficultyLevel, ST_INT, {});
    declare(msg, "isLeftHandedControl", &G::isLeftHandedControl, ST_BOOL, {});
    declare(msg, "setLeftHandedControl", &G::setLeftHandedControl, ST_VOID, {ST_BOOL});
    declare(msg, "getControlType", &G::getControlType, ST_INT, {});
    declare(msg, "isUsingWiimote", &G::isUsingWiimote, ST_BOOL, {});
    declare(msg, "enableXboxXMPMusic", &G::enableXboxXMPMusic, ST_VOID, {ST_BOOL});
    declare(msg, "getLangID", &G::getLangID, ST_STR, {});
    declare(msg, "isPadTrcBypassed", &G::isPadTrcBypassed, ST_BOOL, {});
    declare(msg, "isDebugUI", &G::isDebugUI, ST_BOOL, {});
    declare(msg, "isDebugFX", &G::isDebugFX, ST_BOOL, {});
    declare(msg, "isDebugAI", &G::isDebugAI, ST_BOOL, {});
    declare(msg, "isDebugHorse", &G::isDebugHorse, ST_BOOL, {});
    declare(msg, "isDebugQuest", &G::isDebugQuest, ST_BOOL, {});
    declare(msg, "isDebugSound", &G::isDebugSound, ST_BOOL, {});
    declare(msg, "isDebugAnim", &G::isDebugAnim, ST_BOOL, {});
}

} // namespace

eGlobalSettings::eGlobalSettings() {
    setName(eString("theGlobalSettings"));
    updatePlatform();
}

Actor* eGlobalSettings::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    leftHanded = getPersistentFloat(LEFT_HANDED_FLOAT) == 1.0f;
    return result;
}

void eGlobalSettings::update(eAnimate*) {}

void eGlobalSettings::restart() {}

void eGlobalSettings::updatePlatform() {
    quality = ps2 ? 0.0f : wii ? 30.0f : 100.0f;
    low = wii || ps2;
    controlType = xbox || ps2 ? 1 : 0;
}

void eGlobalSettings::clearPlatform() {
    wii = false;
    ps2 = false;
    xbox = false;
}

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

eString eGlobalSettings::getBuildOutputName(const eString& folder) const {
    return folder + (wii ? "\\_build\\_output_wii.ar" : "\\_build\\_output.ar");
}

eString eGlobalSettings::getLangID() {
    return theLang.langID;
}

int eGlobalSettings::parseOption(const eString& option) {
    constexpr int TAKEN = 1;
    constexpr int NOT_MINE = -1;
    if (option.startsWith("-easy")) {
        difficulty = 0;
        return TAKEN;
    }
    if (option.startsWith("-hard")) {
        difficulty = 2;
        return TAKEN;
    }
    struct PlatformSwitch {
        const char* text;
        bool eGlobalSettings::*flag;
    };
    static constexpr PlatformSwitch PLATFORMS[] = {
        {"-pc", nullptr},
        {"-wii", &eGlobalSettings::wii},
        {"-ps2", &eGlobalSettings::ps2},
        {"-xbox", &eGlobalSettings::xbox},
    };
    for (const PlatformSwitch& platform : PLATFORMS) {
        if (option.startsWith(platform.text)) {
            clearPlatform();
            if (platform.flag)
                this->*platform.flag = true;
            updatePlatform();
            return TAKEN;
        }
    }
    if (option.startsWith("-quality=")) {
        double percent = std::atof(option.c_str() + 9);
        if (percent < 0.0 || percent > 100.0)
            eWarningf("'%s' out of range. must be [0..100].", option.c_str());
        else
            setQuality(float(percent));
        return TAKEN;
    }
    if (option.startsWith("-lefthanded")) {
        setLeftHandedControl(true);
        return TAKEN;
    }
    if (option.startsWith("-usebuttons")) {
        controlType = 1;
        return TAKEN;
    }
    if (option.startsWith("-low")) {
        setLow(true);
        return TAKEN;
    }
    struct FlagSwitch {
        const char* text;
        bool eGlobalSettings::*flag;
        bool value;
    };
    static constexpr FlagSwitch FLAGS[] = {
        {"-useeb", &eGlobalSettings::useConvertedBitmaps, true},
        {"-nolog", &eGlobalSettings::log, false},
        {"-demo", &eGlobalSettings::demo, true},
        {"-usa", &eGlobalSettings::usa, true},
        {"-userpk", &eGlobalSettings::usePackedArchive, true},
        {"-usezstr", &eGlobalSettings::useCompressedFiles, true},
        {"-nopadtrc", &eGlobalSettings::padTrcBypassed, true},
        {"-debugrtc", &eGlobalSettings::debugRTC, true},
    };
    for (const FlagSwitch& flag : FLAGS) {
        if (option == flag.text) {
            this->*flag.flag = flag.value;
            return TAKEN;
        }
    }
    return NOT_MINE;
}

int globalSettingsMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption") {
        if (eString option; optionText(msg, option) && theGlobalSettings.parseOption(option) != -1)
            return 1;
    } else if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareInterface(static_cast<eEnumMsg*>(msg));
    }
    return Gadget::typeInfo.handler()(object, msg);
}

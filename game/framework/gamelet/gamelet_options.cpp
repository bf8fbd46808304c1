#include "data/global_settings.h"

#include "engine/build/asset_folder.h"
#include "game/framework/gamelet/gamelet.h"
#include "game/framework/progress/level_list.h"
#include "io/file_system.h"
#include "io/path.h"
#include "lang/text_utils.h"
#include "lang/type_info.h"
#include "platform/log.h"

#include <cstdlib>
#include <cstring>

namespace {

// Switches that are taken and change nothing.
const char* const TAKEN_ONLY[] = {"-lqt64", "-nomagic", "-build", "-notrackers",
                                  "-novs",  "-nols",    "-rt",    "-nofrst"};

struct FlagSwitch {
    const char* text;
    bool eZub2Gamelet::*flag;
};

const FlagSwitch FLAG_SWITCHES[] = {
    {"-debugfont", &eZub2Gamelet::debugFont},
    {"-ss", &eZub2Gamelet::singleStep},
    {"-ms", &eZub2Gamelet::dumpSceneAfterLoad},
    {"-fc", &eZub2Gamelet::freeCamera},
    {"-nohero", &eZub2Gamelet::noHero},
    {"-ql", &eZub2Gamelet::quickLoadOnLaunch},
    {"-wx", &eZub2Gamelet::warningsFatal},
    {"-dic", &eZub2Gamelet::printDevInfo},
    {"-usesplitscreenonly", &eZub2Gamelet::useSplitScreenOnly},
    {"-nospvsmp", &eZub2Gamelet::noSpVsMp},
    {"-stream", &eZub2Gamelet::stream},
    {"-nonetmultiplayermenu", &eZub2Gamelet::noNetMultiplayerMenu},
    {"-skipnewgame", &eZub2Gamelet::skipNewGame},
    {"-rebuildlevel", &eZub2Gamelet::rebuildLevelSwitch},
    {"-loadoneoffourcharacters", &eZub2Gamelet::loadOneOfFourCharacters},
};

bool endsWithNoCase(const eString& text, const char* suffix) {
    int n = int(std::strlen(suffix));
    return text.length() >= n && strEqualNoCase(text.c_str() + text.length() - n, suffix);
}

} // namespace

bool eZub2Gamelet::parseOption(eString text) {
    // The placeholder the argument list and the display set-up write over taken switches.
    if (text == "-fluffy")
        return true;
    if (eGameApplication::parseOption(text))
        return true;
    if (theGame.parseGameOption(text))
        return true;
    if (parseGameletOption(text))
        return true;
    if (devScenes.parseDevSceneOption(text))
        return true;
    return parseArgument(text);
}

bool eZub2Gamelet::parseGameletOption(const eString& text) {
    for (const char* taken : TAKEN_ONLY)
        if (text == taken)
            return true;
    for (const FlagSwitch& entry : FLAG_SWITCHES)
        if (text == entry.text) {
            this->*entry.flag = true;
            return true;
        }
    if (text == "-lqt") {
        theGlobalSettings.setLowQualityTextures(true);
        return true;
    }
    if (text == "-loadtest") {
        loadTest = true;
        theGame.setSaveGameDisabled(true);
        return true;
    }
    if (text == "-quit") {
        quitCounter = 1;
        return true;
    }
    if (text.startsWith("-quit=")) {
        quitCounter = std::atoi(text.c_str() + 6);
        eLogf("_quitCounter: %i\n", quitCounter);
        return true;
    }
    if (text.startsWith("-ldd=")) {
        heroScriptOverride = text.right(text.length() - 5);
        return true;
    }
    if (text == "-usethesamelevelnamesformp") {
        theGame.sameLevelNamesForMP = 1;
        return true;
    }
    return false;
}

bool eZub2Gamelet::parseArgument(const eString& text) {
    if (text.startsWith("-"))
        return false;
    if (text.length() > 4 && text.find(eString(".def")) >= 0) {
        actorSources.push(text);
        return true;
    }
    if (TypeInfo::getTypeInfoByName(text.c_str())) {
        actorSources.push(eString::format("?actor %s\n{\n    gadget %s g\n}", text.c_str(), text.c_str()));
        return true;
    }
    eString name = normalizePath(text, PATH_KEEP);
    eString root;
    eString rest;
    if (strStartsWithNoCase(name.c_str(), "c:\\game") && splitDevelopmentRoot(name.c_str(), root, rest)) {
        setDevelopmentRoot(root.c_str());
        name = rest;
    }
    int build = name.find(eString("_build\\"));
    if (build >= 0)
        name = name.left(build);
    if (endsWithNoCase(name, ".max"))
        name = assetFolderOf(name);
    if (endsWithNoCase(name, ".ar"))
        name = name.left(name.length() - 3);
    levelName = name;
    return true;
}

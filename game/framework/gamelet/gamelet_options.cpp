/*
 * Decides what one command-line argument means and stores the result in the gamelet or in global
 * game objects. parseOption hands the text along a chain of parsers, and the first to accept it
 * ends the search. The gamelet's own switches sit in a table of small handlers that answer TAKEN.
 * Text without a leading dash that no earlier parser wants becomes an actor source or a level
 * name.
 */
#include "data/global_settings.h"

#include "game/framework/gamelet/gamelet.h"
#include "game/framework/progress/level_list.h"
#include "io/file_system.h"
#include "io/path.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "lang/type_info.h"
#include "platform/log.h"

namespace {

constexpr int TAKEN = 1;
constexpr int NOT_MINE = 0;

using Entry = eSwitch<eZub2Gamelet, int>;

// Accepts a switch without acting on it, so that it counts as known and does not travel on to the
// later parsers.
int takeOnly(eZub2Gamelet&, const char*, const char*) {
    return TAKEN;
}

// The member pointer is a template argument, so each flag gets a plain function that fits the
// table and needs no captured state.
template <bool eZub2Gamelet::*flag>
int setFlag(eZub2Gamelet& gamelet, const char*, const char*) {
    gamelet.*flag = true;
    return TAKEN;
}

// In the order in which they are tested; letter case counts (the shell lowered it already).
constexpr Entry SWITCHES[] = {
    {"-debugfont", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::debugFont>},
    {"-lqt", eSwitchMatch::EQUALS,
     [](eZub2Gamelet&, const char*, const char*) {
         theGlobalSettings.setLowQualityTextures(true);
         return TAKEN;
     }},
    {"-lqt64", eSwitchMatch::EQUALS, takeOnly},
    {"-nomagic", eSwitchMatch::EQUALS, takeOnly},
    {"-ss", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::singleStep>},
    {"-ms", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::dumpSceneAfterLoad>},
    {"-fc", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::freeCamera>},
    {"-loadtest", eSwitchMatch::EQUALS,
     [](eZub2Gamelet& g, const char*, const char*) {
         g.loadTest = true;
         theGame.setSaveGameDisabled(true);
         return TAKEN;
     }},
    {"-build", eSwitchMatch::EQUALS, takeOnly},
    {"-quit", eSwitchMatch::EQUALS,
     [](eZub2Gamelet& g, const char*, const char*) {
         g.quitCounter = 1;
         return TAKEN;
     }},
    // Text without digits counts 0.
    {"-quit=", eSwitchMatch::BEGINS,
     [](eZub2Gamelet& g, const char*, const char* value) {
         int count = 0;
         parseSwitchNumber(value, count);
         g.quitCounter = count;
         eLogf("_quitCounter: %i\n", g.quitCounter);
         return TAKEN;
     }},
    {"-nohero", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::noHero>},
    {"-notrackers", eSwitchMatch::EQUALS, takeOnly},
    {"-novs", eSwitchMatch::EQUALS, takeOnly},
    {"-ql", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::quickLoadOnLaunch>},
    {"-ldd=", eSwitchMatch::BEGINS,
     [](eZub2Gamelet& g, const char*, const char* value) {
         g.heroScriptOverride = value;
         return TAKEN;
     }},
    {"-nols", eSwitchMatch::EQUALS, takeOnly},
    {"-wx", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::warningsFatal>},
    {"-dic", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::printDevInfo>},
    {"-rt", eSwitchMatch::EQUALS, takeOnly},
    {"-nofrst", eSwitchMatch::EQUALS, takeOnly},
    {"-usesplitscreenonly", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::useSplitScreenOnly>},
    {"-nospvsmp", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::noSpVsMp>},
    {"-stream", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::stream>},
    {"-nonetmultiplayermenu", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::noNetMultiplayerMenu>},
    {"-usethesamelevelnamesformp", eSwitchMatch::EQUALS,
     [](eZub2Gamelet&, const char*, const char*) {
         theGame.sameLevelNamesForMP = 1;
         return TAKEN;
     }},
    {"-skipnewgame", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::skipNewGame>},
    {"-rebuildlevel", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::rebuildLevelSwitch>},
    {"-loadoneoffourcharacters", eSwitchMatch::EQUALS, setFlag<&eZub2Gamelet::loadOneOfFourCharacters>},
};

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
    // Has to stay last: it accepts whatever lacks a leading dash, so a parser placed after it
    // would see nothing but unknown switches.
    return parseArgument(text);
}

bool eZub2Gamelet::parseGameletOption(const eString& text) {
    // EQUALS entries need the whole text, so "-quit=5" passes over "-quit" and matches the BEGINS
    // entry, which stores 5.
    return dispatchSwitch(SWITCHES, *this, text.c_str(), eSwitchCase::EXACT, NOT_MINE) == TAKEN;
}

bool eZub2Gamelet::parseArgument(const eString& text) {
    // Without this test an unknown switch would be taken for a level name.
    if (text.startsWith("-"))
        return false;
    // The bare text ".def" has 4 characters and fails the length test; "a.def" has 5 and passes.
    if (text.length() > 4 && text.find(eString(".def")) >= 0) {
        actorSources.push(text);
        return true;
    }
    if (TypeInfo::getTypeInfoByName(text.c_str())) {
        // The list holds file names and ready script text side by side: the type name "Foo"
        // becomes an actor Foo containing one gadget Foo called g.
        actorSources.push(eString::format("?actor %s\n{\n    gadget %s g\n}", text.c_str(), text.c_str()));
        return true;
    }
    eString name = normalizePath(text, PATH_KEEP);
    eString root;
    eString rest;
    // Both tests must hold before the path is split into the development root and the rest, which
    // then serves as the level name.
    if (strStartsWithNoCase(name.c_str(), "c:\\game") && splitDevelopmentRoot(name.c_str(), root, rest)) {
        setDevelopmentRoot(root.c_str());
        name = rest;
    }
    // A later level argument replaces an earlier one, whereas actor sources add up.
    levelName = eLevelName::fromArgument(name);
    return true;
}

/*
 * Works on the text of the name alone: no method touches the file system, and each result is a new
 * value or a pointer into the stored text.
 */
#include "game/framework/gamelet/level_name.h"

#include "engine/build/level_build.h"
#include "lang/text_utils.h"

namespace {

// "levels" and the separator before the list's name.
constexpr int LEVELS_PREFIX_LENGTH = 7;

} // namespace

eLevelName eLevelName::fromArgument(const eString& path) {
    eString name = path;
    // The cut comes first: "levels\\test01_build\\pc.ar" becomes "levels\\test01", and neither
    // suffix test below applies any more.
    int build = name.find(eString("_build\\"));
    if (build >= 0)
        name = name.left(build);
    if (strEndsWithNoCase(name.c_str(), ".max"))
        name = levelFolderOfSourcePath(name);
    if (strEndsWithNoCase(name.c_str(), ".ar"))
        name = name.left(name.length() - 3);
    return name;
}

bool eLevelName::isCharacterModel() const {
    return strStartsWithNoCase(_text.c_str(), "characters");
}

bool eLevelName::isUnderLevels() const {
    return strStartsWithNoCase(_text.c_str(), "levels");
}

const char* eLevelName::listName() const {
    // A bare "levels" has 6 characters, so skipping 7 would step past its terminator. The result
    // points into _text and lives only as long as this name stays unchanged.
    return isUnderLevels() && _text.length() >= LEVELS_PREFIX_LENGTH ? _text.c_str() + LEVELS_PREFIX_LENGTH
                                                                     : nullptr;
}

eLevelName eLevelName::inLevelsFolder() const {
    if (_text.find('\\') < 0 && _text.find('/') < 0)
        return "levels\\" + _text;
    return *this;
}

eString eLevelName::groupName(bool multiplayer) const {
    return _text + (multiplayer ? "_mp" : "");
}

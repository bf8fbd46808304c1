// eLevelName: a level as the game names it, from the command line (or a script's
// "setUserLevelName") to the streamed group its load opens: a folder such as "levels\\test01" that
// the level list may know, any other folder (loaded by name, in viewer mode unless listed), or a
// character model to view. The text is kept as given; the tests below ignore letter case. A value;
// main thread only.
#pragma once

#include "lang/string.h"

class eLevelName {
public:
    eLevelName() = default;
    // Implicit: a name arrives as text.
    eLevelName(const eString& text) : _text(text) {}
    eLevelName(const char* text) : _text(text) {}

    // The level part of an argument, in canonical path form and past the development root: the
    // path is cut before "_build\\", a ".max" source becomes its asset folder, ".ar" is dropped.
    static eLevelName fromArgument(const eString& path);

    const eString& text() const noexcept { return _text; }
    const char* c_str() const noexcept { return _text.c_str(); }
    bool isEmpty() const noexcept { return _text.isEmpty(); }
    bool operator==(const eLevelName& other) const { return _text == other._text; }

    // Begins with "characters": a model shown in viewer mode instead of a level.
    bool isCharacterModel() const;
    // Begins with "levels".
    bool isUnderLevels() const;
    // The name the level list knows it by: what follows "levels" and one separator; null unless
    // the name is under "levels" and has something after it.
    const char* listName() const;
    // A bare name (no '\\' or '/') in the "levels\\" folder; any other unchanged.
    eLevelName inLevelsFolder() const;
    // The level's streamed group: the name, with "_mp" on the multiplayer list.
    eString groupName(bool multiplayer) const;

private:
    eString _text;
};

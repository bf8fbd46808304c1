// Actors made from script sources for the game application: a ".def" path, or source text after
// a leading '?'. The actor carries the source as its script name and gets its script from the
// script cache at once (compiled on first use), so a level's actors compile while the level
// loads and their keys ("childName", "multiplayerType") can be read before they begin. Main
// thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"

class Actor;

// A new actor for the script source, not yet attached anywhere; a script with a "mesh" or "models"
// key gets its visual part built as every actor's is (a hero's bones are what its gadgets bind at
// begin).
eRef<Actor> instantiateActor(const eString& source);
// A key of the actor's script ("misc" properties); empty when the script has none.
eString scriptConfigString(const Actor* actor, const char* key);
// The same for an integer key, with its default.
int scriptConfigInt(const Actor* actor, const char* key, int fallback);

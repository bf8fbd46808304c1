// Actors made from script sources for the game application: a ".def" path, or source text after
// a leading '?'. The actor carries the source as its script name and compiles (or finds) its
// script when it is registered with the scene, so a level's actors compile while the level
// loads. The child-actor key of a script's configuration is read here too. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"

class Actor;

// A new actor for the script source, not yet attached anywhere.
eRef<Actor> instantiateActor(const eString& source);
// The script configuration's text key of an actor; empty when the script has none.
eString scriptConfigString(const Actor* actor, const char* key);
// The same for an integer key, with its default.
int scriptConfigInt(const Actor* actor, const char* key, int fallback);

// Actors built from a base skin and motion clips: a script's "mesh" names the skin (or several,
// comma-separated, merged into one actor) and its motion description (".pva") the clips. Each
// motion becomes a track of the actor's animation, and every clip's controllers go into per-track
// slots of the nodes they drive; tracks that leave a node alone hold it at its rest pose. The
// program reaches the built actor through theFactory under "<mesh>|<description>" (one load per
// key; a key in use is cloned), installed as the script runtime's base-and-clips loader by
// installBaseAndClipsLoader. Wrong classes in skins or clips and missing link groups are fatal;
// unknown game actors and bad frame ranges are continuable; duplicates and ambiguous nodes are
// console warnings. Main thread only.
#pragma once

#include "engine/model/motion_description.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

class Actor;
class eAnimClip;
class eRefCounter;

// Where the game actors of a multi-asset mesh ("@name") come from: the customisation's answer,
// an asset path (empty when unknown) and a node-name prefix. The base knows none.
class eGameActorLink {
public:
    virtual ~eGameActorLink();
    virtual void findGameActor(const char* name, eString& assetPath, eString& prefix);
};
eGameActorLink& gameActorLink();
// Not owned; null puts the base back.
void setGameActorLink(eGameActorLink* link);

// Skins of the "-wii" target ("zero_pos_wii.eskin"); the switch reaches eAnimClip's class handler.
void setWiiBaseSkins(bool on) noexcept;
bool wiiBaseSkins() noexcept;

// theFactory's loader: key = base names '|' description path.
void loadActorFromKey(eRef<eRefCounter>& result, const char* key);
eRef<Actor> loadActorFromBaseAndClips(const char* baseNames, const char* descriptionPath);
eRef<Actor> loadActorFromSingleBase(const char* baseName);
eRef<Actor> loadMultiAssetActor(const char* baseNames, const eArray<eString>& pieces);
void loadClipsIntoActor(Actor* actor, const char* baseNames, const eString& clipFolder,
                        const eMotionDescription& description);
void mergeClipIntoActor(Actor* actor, eAnimClip* clip, const char* clipName, int track, int trackCount,
                        const char* baseNames);
// text when shorter than n, else its first n - 3 characters and "...".
eString cutWithEllipsis(const eString& text, int n);

// The runtime's "mesh" + "pva" actors come from here from now on.
void installBaseAndClipsLoader();

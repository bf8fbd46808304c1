// eUIAsset, a stand-in of the user interface's asset until the user interface is built: a
// ".exui" file read as an XML object file, holding root nodes and named effects. Effects play
// forward or backward and run as the asset is updated; effects the asset lacks are ignored when
// played. loadUIAsset reads one asset afresh (each caller owns its own copy, with its own effect
// state); a file that is missing or is not an asset gives null after the XML reader's report.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class eDrawContext;
class eUIEffect;
class eUINode;

// An effect the asset plays, held by reference.
struct eUIPlayingEffect {
    eRef<eUIEffect> effect;
    bool backwards = false;
};
template <>
struct eRelocatable<eUIPlayingEffect> : std::true_type {};

class eUIAsset : public eRefCounter {
    E_CLASS(eUIAsset)

    eUIAsset();
    ~eUIAsset() override;

    // Restarts the freshly read asset.
    bool postEdit() override;

    int rootCount() const noexcept { return _nodes.count(); }
    // Null for an entry that is not a node.
    eUINode* root(int index) const;

    // Starts the named effect, or turns it when it already plays; restart puts it at its start
    // (its end when played backwards) first.
    void playEffect(const eString& name, bool forward, bool restart);
    bool isPlayingEffect(const eString& name) const;
    // The named effect; when it is missing, null, or with failIfMissing the fatal report
    // "UIEffect <name> not found!".
    eUIEffect* getEffect(const eString& name, bool failIfMissing) const;
    // Runs the playing effects for dt frames; those that end stop playing.
    void update(float dt);
    // Every root node back to its starting opacity, every effect rewound and stopped.
    void restart();
    // Draws the root nodes clipped to the rectangle, in UI units from the screen's top left.
    void draw(eDrawContext* context, float left, float top, float width, float height, float opacity);

    const eString& fileName() const noexcept { return _fileName; }
    void setFileName(const eString& name) { _fileName = name; }

    eArray<eRef<eRefCounter>> _nodes;
    eArray<eRef<eRefCounter>> _effects;

private:
    eUIEffect* effectAt(int index) const;

    eArray<eUIPlayingEffect> _playing;
    eString _fileName;
};

eRef<eUIAsset> loadUIAsset(const char* path);
// Lets XML object files refer to UI assets by file name. Once, at start-up.
void registerUIAssetType();

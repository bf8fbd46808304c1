// eUIAsset: a ".exui" file in memory, read as an XML object file, holding root nodes and named
// effects. Effects play forward or backward and run as the asset is updated; queued ones start
// when nothing plays any more. Playing an effect the asset lacks only warns. loadUIAsset reads a
// file once through the resource cache; every caller still gets an asset of its own (the cached
// one while nobody else holds it, else a deep copy), restarted, with its own effect state. A file
// that is missing or is not an asset gives null after the XML reader's report. The file may
// publish up to 16 named, typed editables bound to fields of its objects; setting one pushes the
// value into every bound field (a copy's editables drive the copy's objects). Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/editabler.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class eDrawContext;
class eUIEffect;
class eUINode;
struct eUIRect;

// An effect the asset plays, held by reference.
struct eUIPlayingEffect {
    eRef<eUIEffect> effect;
    bool backwards = false;
};
template <>
struct eRelocatable<eUIPlayingEffect> : std::true_type {};

// An effect waiting for the playing ones to end.
struct eUIQueuedEffect {
    eRef<eUIEffect> effect;
    bool backwards = false;
    bool restart = false;
};
template <>
struct eRelocatable<eUIQueuedEffect> : std::true_type {};

class eUIAsset : public eRefCounter {
public:
    static eTypeInfo typeInfo;
    [[maybe_unused]] static std::uint32_t classId;

    eUIAsset();
    eUIAsset(const eUIAsset& source, eCloner& cloner);
    ~eUIAsset() override;

    // The class record with the published editables as fields of their own.
    const eTypeInfo* getTypeInfo() const override { return _editables.typeInfo(); }
    int handleMsg(eMsg* msg) override { return typeInfo.handler()(this, msg); }
    eObject* clone(eCloner& cloner) override { return new eUIAsset(*this, cloner); }
    // Links the root nodes to the owner, pushes the editables into their bound fields and
    // restarts the freshly read asset.
    bool postEdit() override;

    eNgTypeEditabler& editables() noexcept { return _editables; }

    int rootCount() const noexcept { return _nodes.count(); }
    // Null for an entry that is not a node.
    eUINode* root(int index) const;

    // Starts the named effect, or turns it when it already plays; restart puts it at its start
    // (its end when played backwards) first.
    void playEffect(const eString& name, bool forward, bool restart);
    virtual void playEffect(eUIEffect* effect, bool forward, bool restart);
    // Starts when no effect plays any more; the effect must exist.
    void queueEffect(const eString& name, bool forward, bool restart);
    // Turns a playing effect round.
    void breakEffect(const eString& name);
    // Playing or queued.
    bool isPlayingEffect(const eString& name) const;
    // Of the first effect of that name; the effect count, after a warning, when none has it.
    int findEffectIndex(const eString& name) const;
    // Searched inside composite effects too.
    eUIEffect* findEffectByType(const eTypeInfo* type) const;
    eUIEffect* findEffectByName(const eString& name) const;
    // The named effect; when it is missing, null, or with failIfMissing the fatal report
    // "UIEffect <name> not found!".
    eUIEffect* getEffect(const eString& name, bool failIfMissing) const;
    // Runs the playing effects for dt frames; those that end stop playing, and once none plays
    // the first queued effect starts. Then the root nodes update.
    void update(float dt);
    // Every root node back to its starting opacity, every effect rewound and stopped.
    void restart();
    // Draws the root nodes clipped to the rectangle, in UI units from the screen's top left.
    void draw(eDrawContext* context, float left, float top, float width, float height, float opacity);
    void draw(eDrawContext* context, const eUIRect& area, float blend);

    // The embedding node becomes the parent of every root node.
    void setOwner(eUINode* owner);
    eUINode* owner() const noexcept { return _owner; }
    void addNode(eUINode* node);
    void addEffect(eUIEffect* effect);

    const eString& fileName() const noexcept { return _fileName; }
    void setFileName(const eString& name) { _fileName = name; }

    eArray<eRef<eRefCounter>> _nodes;
    eArray<eRef<eRefCounter>> _effects;

private:
    eUIEffect* effectAt(int index) const;

    eArray<eUIPlayingEffect> _playing;
    eArray<eUIQueuedEffect> _queue;
    std::int32_t editablesOffset() const noexcept;

    eUINode* _owner = nullptr;
    eString _fileName;
    eNgTypeEditabler _editables;
};

eRef<eUIAsset> loadUIAsset(const char* path);
// Lets XML object files refer to UI assets by file name. Once, at start-up.
void registerUIAssetType();

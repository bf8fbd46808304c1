// eSkinManager: alternative texture sets ("skins") of an actor's model. At begin every mesh whose
// material uses a skin texture gets one material copy per skin, in which each skin texture is
// replaced by its counterpart of that skin; "changeMaterials" (or the message "setModel") puts a
// skin on, and in multiplayer each player's actor starts with the skin of its player index. A skin
// texture is the configured texture name, or any texture in a folder "\skin<digits>\". At most 8
// skins. Main thread only.
#pragma once

#include "engine/scene/core/traversal.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eGeometry;
class eMaterial;
class eTexture;

class eSkinManagerBase : public Gadget, public eTraverseAction {
    E_CLASS(eSkinManagerBase)

    static constexpr int MAX_SKINS = 8;

    struct SkinRecord {
        eGeometry* mesh = nullptr;
        eRef<eMaterial> materials[MAX_SKINS];
    };

    Actor* begin(Actor* owner, State* state) override;
    // Meshes with a material whose layers hold a skin texture, or which already is a record's skin
    // 0, get a record; always goes on into the children.
    int visit(eNode* node) override;

    // Traverses the owner; no record at all is fatal after the owner is dumped to the log.
    virtual void prepareSkins();
    virtual bool isSkinTexture(eTexture* layer) = 0;
    virtual eString skinTextureName(const eString& name, int skin) = 0;
    virtual int getNumSkins() = 0;

    // The copy of m for the skin: every skin layer cloned onto a new bitmap named for the skin.
    eRef<eMaterial> makeSkinMaterial(eMaterial* m, int skin);

    static int meta(eObject* object, eMsg* msg);

    std::vector<SkinRecord> records;
};

class eSkinManager : public eSkinManagerBase {
    E_CLASS(eSkinManager)

    eSkinManager() = default;

    // The records, then the skin of the owner's player, when it has one.
    Actor* begin(Actor* owner, State* state) override;
    // Nothing for one skin or fewer; more than 8 is fatal.
    void prepareSkins() override;
    bool isSkinTexture(eTexture* layer) override;
    // With a texture name: the skin number after the name's stem (a name without '.' is fatal);
    // without: the "\skin<digits>\" folder renumbered.
    eString skinTextureName(const eString& name, int skin) override;
    int getNumSkins() override { return numSkins; }

    // Every record's mesh takes the skin's material; an index outside the skins is refused with a
    // warning.
    void changeMaterials(int skin);

    static int meta(eObject* object, eMsg* msg);

    eString textureName;
    std::int32_t numSkins = 4;
};

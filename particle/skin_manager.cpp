/*
 * Gives an actor's meshes interchangeable skins. At begin the actor's nodes are walked, and a mesh
 * whose material has a skin texture gets a record holding one prepared material per skin; a later
 * change just sets materials from the records. The base class does the walking and cloning, and
 * asks the derived class which layers are skins and what a skin's bitmap is called. eSkinManager
 * answers by file name pattern or, without one, by a numbered skin folder in the path, and starts
 * with the skin of the player's index.
 */
#include "particle/skin_manager.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/framework/multiplayer/mp_game.h"
#include "io/path.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>

E_TABLE_CLASS_RECORD(eSkinManagerBase, Gadget, nullptr, eSkinManagerBase::meta);
E_TABLE_CLASS_RECORD(eSkinManager, eSkinManagerBase, eCreate<eSkinManager>, eSkinManager::meta);

namespace {

eString lowerCase(const eString& text) {
    std::string lower(text.c_str());
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // letters outside ASCII.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return eString(lower.c_str());
}

// Where "\skin<digits>\" starts in the name and how long it is; -1 when it has none.
int skinFolderAt(const eString& name, int& length) {
    // The search runs on a lowered copy of the same length, so the offset also fits the original
    // name. "a\Skin12\b.bmp" gives 1 and a length of 8. A folder without digits counts too, while
    // "\skinny\" is passed over and the search goes on.
    const eString lower = lowerCase(name);
    const char* text = lower.c_str();
    for (const char* at = std::strstr(text, "\\skin"); at; at = std::strstr(at + 1, "\\skin")) {
        const char* end = at + 5;
        while (std::isdigit(static_cast<unsigned char>(*end)))
            ++end;
        if (*end == '\\') {
            length = int(end + 1 - at);
            return int(at - text);
        }
    }
    return -1;
}

const eString& bitmapName(eTexture* layer) {
    // Static, so that the returned reference stays valid when there is no bitmap.
    static const eString none;
    return layer && layer->bitmap ? layer->bitmap->getName() : none;
}

} // namespace

Actor* eSkinManagerBase::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    prepareSkins();
    return owner;
}

// Starts from an empty list, so a repeated call does not double the records. Finding no skin at
// all is an error, and the actor is dumped to the log first.
void eSkinManagerBase::prepareSkins() {
    records.clear();
    Actor* actor = owner();
    if (actor)
        actor->traverse(*this);
    if (!records.empty())
        return;
    setDebugKeyCount('T', 1);
    setDebugKeyCount('A', 1);
    if (actor)
        actor->dumpActor(std::clog, 0);
    errorf("skin texture not found. see 'actor dump' in log for details.");
}

// Called by the traversal for each node. It answers "continue" in every case, so one mesh without
// a skin does not end the walk; a single skin layer is enough to earn a record.
int eSkinManagerBase::visit(eNode* node) {
    if (!node->isKindOf(&eTriMesh::typeInfo))
        return TRAVERSE_CONTINUE;
    auto* mesh = static_cast<eTriMesh*>(node);
    eMaterial* m = mesh->getMaterial();
    if (!m)
        return TRAVERSE_CONTINUE;
    for (int r = 0; r < int(records.size()); ++r)
        if (records[r].materials[0].get() == m) {
            SkinRecord shared = records[r];
            shared.mesh = mesh;
            records.push_back(shared);
            return TRAVERSE_CONTINUE;
        }
    bool hasSkin = false;
    for (int i = 0; i < m->layers.count() && !hasSkin; ++i)
        hasSkin = isSkinTexture(m->layers[i].get());
    if (!hasSkin)
        return TRAVERSE_CONTINUE;
    SkinRecord record;
    record.mesh = mesh;
    record.materials[0] = m;
    for (int i = 0; i < getNumSkins() && i < MAX_SKINS; ++i)
        record.materials[i] = makeSkinMaterial(m, i);
    records.push_back(record);
    return TRAVERSE_CONTINUE;
}

// Copies the material and replaces only its skin layers. The texture is cloned before its bitmap
// is exchanged, so the original layer keeps its own. The new bitmap just receives its name here.
eRef<eMaterial> eSkinManagerBase::makeSkinMaterial(eMaterial* m, int skin) {
    eCloner cloner;
    eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(m)));
    for (int i = 0; i < m->layers.count(); ++i) {
        eTexture* layer = m->layers[i].get();
        if (!isSkinTexture(layer))
            continue;
        eRef<eBitmap> bitmap(new eBitmap());
        bitmap->setName(skinTextureName(bitmapName(layer), skin));
        eCloner layerCloner;
        eRef<eTexture> texture(static_cast<eTexture*>(layerCloner.clone(layer)));
        texture->bitmap = bitmap;
        copy->layers[i] = texture;
    }
    return copy;
}

int eSkinManagerBase::meta(eObject* object, eMsg* msg) {
    auto* self = object && object->isKindOf(&eSkinManagerBase::typeInfo)
                     ? static_cast<eSkinManagerBase*>(object)
                     : nullptr;
    // Shows the action each mesh once per skin, so it meets the materials of every skin and not
    // just the one being worn.
    if (self && msg->name() == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo)) {
        eTraverseAction* action = static_cast<eTraverseMsg*>(msg)->action;
        for (int r = 0; action && r < int(self->records.size()); ++r) {
            SkinRecord& record = self->records[r];
            // The reference keeps the worn material alive while others are set, so it can be put
            // back afterwards.
            eRef<eMaterial> kept(record.mesh->getMaterial());
            for (int i = 0; i < self->getNumSkins() && i < MAX_SKINS; ++i) {
                record.mesh->setMaterial(record.materials[i].get());
                action->visit(record.mesh);
            }
            record.mesh->setMaterial(kept.get());
        }
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// The base call must come first, because it fills the records that changeMaterials reads. A
// negative index means no player was matched, and the meshes keep their materials.
Actor* eSkinManager::begin(Actor* owner, State* state) {
    eSkinManagerBase::begin(owner, state);
    const int player = theMPGame.getPlayerIdxByActorName(owner);
    if (player >= 0)
        changeMaterials(player);
    return owner;
}

void eSkinManager::prepareSkins() {
    // With a single skin there is nothing to exchange; returning here also avoids the base's error
    // about a missing skin texture.
    if (numSkins <= 1)
        return;
    if (numSkins > MAX_SKINS)
        errorf("Too many skins - %i (max %i).", numSkins, MAX_SKINS);
    eSkinManagerBase::prepareSkins();
}

// The leading star lets any folder stand before the configured name. An unnamed or missing bitmap
// is not a skin.
bool eSkinManager::isSkinTexture(eTexture* layer) {
    const eString name = normalizePath(bitmapName(layer), PATH_KEEP);
    if (name.isEmpty())
        return false;
    if (!textureName.isEmpty())
        return matchWildcard(name.c_str(), (eString("*") + textureName).c_str());
    int length = 0;
    return skinFolderAt(name, length) >= 0;
}

// Skins count from 0 in code and from 1 in file names. With a pattern set, "hero.bmp" and skin 0
// give "hero1.bmp"; without one, "a\skin3\b.bmp" and skin 1 give "a\skin2\b.bmp".
eString eSkinManager::skinTextureName(const eString& name, int skin) {
    char number[16];
    std::snprintf(number, sizeof number, "%i", skin + 1);
    if (!textureName.isEmpty()) {
        const int dot = name.find('.');
        if (dot < 0)
            errorf("<%s> is invalid bitmap name.", name.c_str());
        return name.mid(0, dot) + number + name.mid(dot, name.length() - dot);
    }
    const eString canonical = normalizePath(name, PATH_KEEP);
    int length = 0;
    const int at = skinFolderAt(canonical, length);
    if (at < 0)
        return canonical;
    return canonical.mid(0, at) + "\\skin" + number + "\\" +
           canonical.mid(at + length, canonical.length() - at - length);
}

// An index out of range is reported and changes nothing; with 4 skins 0 to 3 are valid. MAX_SKINS
// is checked as well because it bounds the array in each record.
void eSkinManager::changeMaterials(int skin) {
    if (skin < 0 || skin >= numSkins || skin >= MAX_SKINS) {
        warningf("changeMaterials: skin %i is outside 0..%i.", skin, numSkins - 1);
        return;
    }
    for (int r = 0; r < int(records.size()); ++r)
        if (records[r].materials[skin])
            records[r].mesh->setMaterial(records[r].materials[skin].get());
}

int eSkinManager::meta(eObject* object, eMsg* msg) {
    using S = eSkinManager;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("textureName", propertyOffset(&S::textureName), "");
        e->enumIntProp("numSkins", propertyOffset(&S::numSkins), 4);
        enumNativeMethod<S>(e, "changeMaterials", &S::changeMaterials, ST_VOID, {ST_INT});
        return eSkinManagerBase::typeInfo.handler()(object, msg);
    }
    // The integer carried by the message is the skin index, and it passes through the same range
    // check as a direct call.
    if (msg->name() == "setModel" && msg->isKindOf(&eIntMsg::typeInfo) && object &&
        object->isKindOf(&eSkinManager::typeInfo)) {
        static_cast<eSkinManager*>(object)->changeMaterials(static_cast<eIntMsg*>(msg)->value());
        return -1;
    }
    return eSkinManagerBase::typeInfo.handler()(object, msg);
}

/*
 * Gives an actor its chosen look and keeps that choice across sessions. begin finds a bank by
 * actor name or asset and setBank fills the selection with defaults or a preset, after which a
 * save block may replace it. The first restartSession has the controller bake it through
 * performCustomization, the route later changes take too. Selections can be borrowed from another
 * customizator or previewed and then undone. The multi variant dresses several characters of one
 * actor straight from their presets, and a small link object passes texture callbacks to the
 * controller.
 */
#include "customisation/customizator.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customization_meshes.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/geometry.h"
#include "game/framework/progress/level_list.h"
#include "game/rules/pre_upload_callback.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstring>

E_TABLE_CLASS_RECORD(eCustomizator, Gadget, eCreate<eCustomizator>, eCustomizator::meta);
E_TABLE_CLASS_RECORD(eMultiCustomizator, Gadget, eCreate<eMultiCustomizator>, eMultiCustomizator::meta);

namespace {

// As the whole of savegameId it stands for the owner's name; inside a longer text it is not
// replaced.
const char NAME_TAG[] = "$(Name)";

using C = eCustomizator;

void declareCustomizator(eEnumMsg* e) {
    e->enumBoolProp("isRandom", propertyOffset(&C::isRandom), false);
    e->enumBoolProp("forceFast", propertyOffset(&C::forceFast), false);
    e->enumStringProp("savegameId", propertyOffset(&C::savegameId), "");
    e->enumStringProp("bankName", propertyOffset(&C::bankName), "");
    e->enumStringProp("actorName", propertyOffset(&C::actorName), "");
    e->enumBoolProp("canRegister", propertyOffset(&C::canRegister), true);
    enumNativeMethod<C>(e, "hidePartByName", &C::hidePartByName, ST_VOID, {ST_STR});
    enumNativeMethod<C>(e, "showPartByName", &C::showPartByName, ST_VOID, {ST_STR});
    enumNativeMethod<C>(e, "setDefaultValue", &C::setDefaultValue, ST_VOID, {});
    // The parameter is another customizator, so its type word is built from the type info instead
    // of a plain ST_ constant.
    enumNativeMethod<C>(e, "customizeFromOther", &C::customizeFromOther, ST_VOID,
                        {scriptTypeWord(&eCustomizator::typeInfo)});
    enumNativeMethod<C>(e, "uncustomizeFromOther", &C::uncustomizeFromOther, ST_VOID, {});
    enumNativeMethod<C>(e, "customizeByActorName", &C::customizeByActorName, ST_VOID, {ST_STR});
    e->enumEvent("avatarCustomized", nullptr);
}

// Accepts null, and checks the kind first because the static_cast is valid for geometry nodes
// only.
eMaterial* materialOf(eNode* node) {
    return node && node->isKindOf(&eGeometry::typeInfo) ? static_cast<eGeometry*>(node)->getMaterial()
                                                        : nullptr;
}

} // namespace

eCustomizator::eCustomizator() : controller(new eCustomisationController) {
    // The object gets a type record of its own, derived from the class's, because buildPartTable
    // defines properties that depend on this object's bank.
    typeRecord.derive(&typeInfo);
}

eCustomizator::~eCustomizator() = default;

int eCustomizator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareCustomizator(static_cast<eEnumMsg*>(msg));
    // The base handler runs for every message, including "enum", so the gadget's own properties
    // are listed as well.
    return Gadget::typeInfo.handler()(object, msg);
}

eString eCustomizator::getName() const {
    return eString("eCustomizator");
}

std::int32_t eCustomizator::getCount() const {
    return _partCount;
}

eString eCustomizator::getItemName(std::int32_t index) const {
    return getPartName(index);
}

std::int32_t eCustomizator::getItemValue(std::int32_t index) const {
    return index;
}

eINgEnumDesc* eCustomizator::getPartEnum(int k) const {
    // Bounded by _partCount and not by the bank's array, as parts beyond the bound count have no
    // slot in the selection.
    return bank && k >= 0 && k < _partCount ? bank->_parts[k].get() : nullptr;
}

eString eCustomizator::getPartName(int k) const {
    return bank && k >= 0 && k < _partCount ? bank->_parts[k]->_name : eString();
}

eNode* eCustomizator::getPartCamera(int k) const {
    return k >= 0 && k < CustomizatorSelection::PARTS ? cameras[k] : nullptr;
}

eString eCustomizator::getSaveBlockName() const {
    if (savegameId == NAME_TAG)
        return owner() ? owner()->getName() : eString();
    return savegameId;
}

bool eCustomizator::usesSaveBlock() const {
    // False while a selection is borrowed, which keeps another customizator's choice out of this
    // one's save block.
    return savegameId.length() > 0 && !customizedFromOther;
}

// An actorName leads to a bank and a preset record; otherwise the bank is found by asset and no
// record is passed. The actor is registered under its actor name or its save block name, so that
// others can find it.
Actor* eCustomizator::begin(Actor* actor, State* state) {
    Actor* result = Gadget::begin(actor, state);
    if (actorName.length() > 0) {
        eCustomisationAssetManager::ActorMatch match = theCustomisationManager.findActor(actorName);
        if (!match.bank)
            errorf("Customization Actor '%s' not found in any bank.", actorName.c_str());
        setBank(match.bank, match.record);
        if (canRegister)
            theCustomisationManager.registerActor(actorName, actor);
    } else {
        Script* script = actor ? actor->script() : nullptr;
        eString asset = script ? script->getMeshPath() : eString();
        // A bankName overrides the script's mesh path. With bankName "npc_$(Model)" and model
        // "guard", the asset looked up is "npc_guard".
        if (bankName.length() > 0)
            asset = replaceFirst(bankName, eString("$(Model)"), script ? script->getModelName() : eString());
        eCustomizationBank* found = theCustomisationManager.getBank(asset);
        if (!found)
            errorf("Customization Bank for asset '%s' not found.", asset.c_str());
        setBank(found, nullptr);
        eString name = getSaveBlockName();
        if (name.length() > 0 && canRegister)
            theCustomisationManager.registerActor(name, actor);
    }
    previewActive = false;
    // Lets the next restartSession bake the selection prepared here.
    performed = false;
    // Must follow setBank, which writes defaults over the selection and provides the bank that the
    // fallback in loadSelection needs.
    if (usesSaveBlock())
        loadSelection();
    return result;
}

void eCustomizator::end(Actor* actor, State* state) {
    if (usesSaveBlock())
        storeSelection();
    theCustomisationManager.unregisterActor(actor);
    Gadget::end(actor, state);
}

void eCustomizator::restart() {
    // Ends a loan without restoring the own selection here; from now on the save block is in use
    // again.
    customizedFromOther = false;
    Gadget::restart();
}

void eCustomizator::restartSession() {
    Gadget::restartSession();
    // Bakes only if nothing has done so since begin. An earlier customizeByActorName, for example,
    // already sets performed and makes this a no-op.
    if (performed || !bank)
        return;
    controller->hiddenMeshes = eArray<eNode*>();
    performCustomization(false, true);
}

bool eCustomizator::postEdit() {
    bool result = Gadget::postEdit();
    if (bank)
        performCustomization(false, true);
    return result;
}

// Binds a bank, which must not be null. With a record, the preset is applied and the method
// returns early: no part properties or links are built, and no cameras are sought.
void eCustomizator::setBank(eCustomizationBank* newBank, CustomizationActor* record) {
    bank = newBank;
    controller->assetName = bank->_name;
    controller->refreshCustomisableMeshes(owner());
    eArray<eRef<eCustomistionMissingMeshInfo>> missing;
    controller->collectMissingMeshes(owner(), bank, missing);
    _partCount = bank->boundPartCount();
    if (record) {
        applyActorRecord(*record);
        return;
    }
    // The table comes before the default values and the cameras, but after _partCount, which all
    // three use as their loop bound.
    buildPartTable();
    setDefaultValue();
    findCameras();
}

void eCustomizator::buildPartTable() {
    typeRecord.setPropertyCount(_partCount);
    for (int k = 0; k < _partCount; ++k) {
        // Properties address their value by its distance from the eObject base, so the subtraction
        // must start from that base and not from the derived pointer.
        int offset = int(reinterpret_cast<char*>(&selection.values[k]) -
                         reinterpret_cast<char*>(static_cast<eObject*>(this)));
        eCustomizationPart* part = bank->_parts[k].get();
        typeRecord.defineProperty(k, part->_name, PROPERTY_ENUM, offset, static_cast<eINgEnumDesc*>(part));
    }
    selection.linkCount = 0;
    bool visited[CustomizatorSelection::PARTS] = {};
    // Drops links of an earlier bank; parts that join no link below would otherwise keep them.
    for (CustomizatorSelection::Entry& entry : selection.entries)
        entry = CustomizatorSelection::Entry();
    for (int k = 0; k < _partCount; ++k) {
        if (visited[k])
            continue;
        visited[k] = true;
        const eString& name = bank->_parts[k]->_name;
        const char* dot = std::strchr(name.c_str(), '.');
        // Parts are linked by the text up to and including the first dot. "Suit.Top" gives d = 4,
        // so 5 characters are compared: "Suit.Legs" joins it, "Suits.Top" does not. A name without
        // a dot, or starting with one, stays unlinked.
        int d = dot ? int(dot - name.c_str()) : -1;
        if (d <= 0)
            continue;
        // A link is opened even when no other part shares the prefix, so linkCount never exceeds
        // the number of parts.
        int link = selection.linkCount++;
        selection.entries[k] = {link, bank->_parts[k].get()};
        for (int j = k + 1; j < _partCount; ++j)
            if (!visited[j] &&
                std::strncmp(bank->_parts[j]->_name.c_str(), name.c_str(), std::size_t(d + 1)) == 0) {
                visited[j] = true;
                selection.entries[j] = {link, bank->_parts[j].get()};
            }
    }
}

void eCustomizator::choosePartValues(bool random) {
    for (int k = 0; k < _partCount; ++k) {
        eCustomizationPart* part = bank->_parts[k].get();
        int count = part->getCount();
        if (count < 1) {
            // A part without choices holds -1, the value for none.
            selection.values[k] = -1;
            continue;
        }
        int i = random ? randomInt15() % count : 0;
        // Steps past private predefs, wrapping at the end: from 3 in a part of 4 choices it goes
        // on to 0. At most count steps are made, so if all are private the walk returns to its
        // starting choice and takes that. Without random the first choice is taken, private or
        // not.
        for (int tries = 0; random && tries < count; ++tries) {
            eCustomizationPredef* predef = part->findPredef(part->getItemValue(i));
            if (!predef || !predef->_private)
                break;
            i = (i + 1) % count;
        }
        selection.values[k] = part->getItemValue(i);
    }
}

void eCustomizator::setDefaultValue() {
    if (!bank)
        return;
    eString name = getSaveBlockName();
    if (name.length() > 0) {
        eCustomisationAssetManager::ActorMatch match = theCustomisationManager.findActor(name);
        // The preset must belong to this very bank, since its values are predef ids listed in that
        // bank's part order. Otherwise the values are chosen part by part.
        if (match.bank == bank && match.record) {
            applyActorRecord(*match.record);
            return;
        }
    }
    choosePartValues(isRandom);
}

void eCustomizator::applyActorRecord(const CustomizationActor& record) {
    // Copies sizeof selection.values bytes, so the record's array and the selection's must keep
    // the same length.
    std::memcpy(selection.values, record.values, sizeof selection.values);
    controller->applyBoneScales(owner(), record.bodyScale, record.headScale);
}

void eCustomizator::findCameras() {
    for (int k = 0; k < _partCount; ++k) {
        eCustomizationPart* part = bank->_parts[k].get();
        if (!part->_requireCamera)
            continue;
        // A part named "Head" looks for a camera node "C_Head" below the owner; a missing one is
        // reported and leaves a null slot.
        eString name = eString("C_") + part->_name;
        eNode* camera = findNodeByNameAndType(owner(), name, &eCamera::typeInfo);
        if (!camera)
            continuableErrorf("Camera '%s' not found.", name.c_str());
        cameras[k] = camera;
    }
}

void eCustomizator::storeSelection() {
    theGame.writeSaveBlock(getSaveBlockName().c_str(), selection.values,
                           CustomizatorSelection::SAVE_BLOCK_SIZE);
}

void eCustomizator::loadSelection() {
    // A true result means the block could not be used. The defaults are then written back, so the
    // next load finds a block.
    if (theGame.readSaveBlock(getSaveBlockName().c_str(), selection.values,
                              CustomizatorSelection::SAVE_BLOCK_SIZE)) {
        setDefaultValue();
        storeSelection();
    }
}

// Brings the selection into a consistent state, bakes it and stores it. Linked parts are made to
// agree on one group name first, and values unknown to their part are replaced. With final false
// the owner is told by an event.
bool eCustomizator::performCustomization(bool fast, bool final) {
    if (!bank)
        return false;
    performed = true;
    // Only resolved is cleared. groupName stays from the previous run, because comparing against
    // it shows which part has changed.
    for (int l = 0; l < selection.linkCount; ++l)
        selection.links[l].resolved = false;
    for (int k = 0; k < _partCount; ++k) {
        eCustomizationPart* part = bank->_parts[k].get();
        int link = selection.entries[k].link;
        std::int32_t& value = selection.values[k];
        // Unlinked parts, and parts whose link was settled earlier in this loop, only have their
        // value checked: one the part doesn't list becomes its first choice, or -1 if it has none.
        if (link < 0 || selection.links[link].resolved) {
            bool known = false;
            for (int i = 0; i < part->getCount() && !known; ++i)
                known = part->getItemValue(i) == value;
            if (!known)
                value = part->getCount() > 0 ? part->getItemValue(0) : -1;
            continue;
        }
        eString group = part->findGroupNameOf(value);
        CustomizatorSelection::Link& joined = selection.links[link];
        // A part still in the link's agreed group has not caused a change, so a later part of the
        // same link may still do so.
        if (group.length() == 0 || group == joined.groupName)
            continue;
        // The first part found in a new group decides for the link. If the agreed group is "Red"
        // and the top now holds a predef of "Blue", the link becomes "Blue" and trousers still in
        // "Red" get their first "Blue" predef.
        joined.resolved = true;
        joined.groupName = group;
        for (int j = 0; j < _partCount; ++j)
            if (j != k && selection.entries[j].link == link &&
                bank->_parts[j]->findGroupNameOf(selection.values[j]) != group)
                selection.values[j] = bank->_parts[j]->firstPredefOfGroup(group);
    }
    // The whole value array is passed, not just the bound parts. forceFast can turn a full bake
    // into a fast one, never the reverse.
    controller->customize(bank, owner(), selection.values, CustomizatorSelection::PARTS, fast || forceFast,
                          final);
    if (usesSaveBlock())
        storeSelection();
    if (!final && owner())
        sendMsg(owner(), "avatarCustomized");
    return false;
}

void eCustomizator::hidePartByName(const eString& name) {
    if (bank)
        controller->setPartMeshesVisible(owner(), bank, name, false);
}

void eCustomizator::showPartByName(const eString& name) {
    if (bank)
        controller->setPartMeshesVisible(owner(), bank, name, true);
}

void eCustomizator::customizeFromOther(eCustomizator* other) {
    // A second loan is refused while one is running, because it would overwrite the saved own
    // selection with a borrowed one.
    if (customizedFromOther || !other)
        return;
    // Values and part pointers in a selection fit one bank only, so both sides must share it.
    if (other->bank != bank) {
        warningf("customizeFromOther: bank '%s' cannot take a selection of bank '%s'.",
                 bank ? bank->_name.c_str() : "", other->bank ? other->bank->_name.c_str() : "");
        return;
    }
    // The own selection is put away before the flag is set, since usesSaveBlock turns false with
    // the flag.
    if (usesSaveBlock())
        storeSelection();
    else
        _ownSelection = selection;
    customizedFromOther = true;
    selection = other->selection;
    performCustomization(false, true);
}

void eCustomizator::uncustomizeFromOther() {
    if (!customizedFromOther)
        return;
    // Cleared first, so that usesSaveBlock picks the same place customizeFromOther saved to.
    customizedFromOther = false;
    if (usesSaveBlock())
        loadSelection();
    else
        selection = _ownSelection;
    performCustomization(false, true);
}

void eCustomizator::customizeByActorName(const eString& name) {
    // Searches this customizator's own bank only; an unknown name changes nothing.
    CustomizationActor* record = bank ? bank->findActorRecord(name) : nullptr;
    if (!record) {
        warningf("Customization actor '%s' not found.", name.c_str());
        return;
    }
    applyActorRecord(*record);
    performCustomization(false, true);
}

// Looks at the first material layer only. Null when there is no owner, node, geometry material,
// layer or bitmap; the caller gets a plain pointer without a reference.
eBitmap* eCustomizator::getMeshTexture(const eString& name) const {
    eMaterial* material = materialOf(owner() ? findNode(owner(), name) : nullptr);
    if (!material || material->layers.isEmpty() || !material->layers[0])
        return nullptr;
    return material->layers[0]->bitmap.get();
}

// Records what endPreview puts back: the selection, the controller's enabled meshes, and each
// mesh's first-layer bitmap and enabled state.
void eCustomizator::beginPreview() {
    savedSelection = selection;
    savedEnabledMeshes = controller->enabledMeshes;
    eArray<eNode*> meshes;
    collectCustomisableTriMeshes(meshes, owner(), eString());
    previewImages.clear();
    for (eNode* mesh : meshes) {
        eMaterial* material = materialOf(mesh);
        eBitmap* bitmap = material && !material->layers.isEmpty() && material->layers[0]
                              ? material->layers[0]->bitmap.get()
                              : nullptr;
        // An entry is added even for a mesh without a bitmap, so that indexes match the mesh walk.
        // The reference keeps the original image alive while a preview shows another.
        previewImages.push_back({eRef<eBitmap>(bitmap), mesh->isEnabled()});
    }
    previewActive = true;
}

void eCustomizator::endPreview() {
    selection = savedSelection;
    controller->enabledMeshes = savedEnabledMeshes;
    eArray<eNode*> meshes;
    collectCustomisableTriMeshes(meshes, owner(), eString());
    // Meshes are matched to their records by position alone, so the node tree should not change
    // during a preview. The double bound only keeps the loop inside both lists.
    for (int i = 0; i < meshes.count() && i < int(previewImages.size()); ++i) {
        const PreviewImage& saved = previewImages[std::size_t(i)];
        eMaterial* material = materialOf(meshes[i]);
        if (material && !material->layers.isEmpty() && material->layers[0] && saved.bitmap)
            material->layers[0]->bitmap = saved.bitmap;
        meshes[i]->setEnabled(saved.enabled);
        meshes[i]->saveInitialState();
    }
    previewImages.clear();
    previewActive = false;
}

eMultiCustomizator::eMultiCustomizator() : controller(new eCustomisationController) {}

eMultiCustomizator::~eMultiCustomizator() = default;

int eMultiCustomizator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumBoolProp("forceFast", propertyOffset(&eMultiCustomizator::forceFast),
                                                  false);
    return Gadget::typeInfo.handler()(object, msg);
}

void eMultiCustomizator::restartSession() {
    Gadget::restartSession();
    // Dresses the characters once; later sessions find done set and leave them as they are.
    if (done)
        return;
    done = true;
    Script* script = owner() ? owner()->script() : nullptr;
    if (script)
        dressCharacters(script->getMeshPath());
}

// Takes a comma-separated list and handles only the pieces starting with '@'. From
// "@Anna,@My_Ben,chair" it dresses Anna from her preset and My_Ben from his save block, and skips
// chair.
void eMultiCustomizator::dressCharacters(const eString& meshSetting) {
    for (const eString& piece : splitString(meshSetting, ',')) {
        if (piece.length() == 0 || piece[0] != '@')
            continue;
        eString name(piece.c_str() + 1);
        eCustomisationAssetManager::ActorMatch match = theCustomisationManager.findActor(name);
        if (!match.bank || !match.record) {
            continuableErrorf("GameActor '@%s' not found in theCustomisationManager.", name.c_str());
            continue;
        }
        // Works on a copy, so a save block read below never alters the bank's preset.
        std::int32_t values[CustomizatorSelection::PARTS];
        std::memcpy(values, match.record->values, sizeof values);
        if (name.iStartsWith("My_")) {
            // A failed read may have left the array partly written, so the preset is copied again
            // before the block is saved.
            if (theGame.readSaveBlock(name.c_str(), values, CustomizatorSelection::SAVE_BLOCK_SIZE))
                std::memcpy(values, match.record->values, sizeof values);
            theGame.writeSaveBlock(name.c_str(), values, CustomizatorSelection::SAVE_BLOCK_SIZE);
        }
        // One controller serves all characters in turn, so asset name, prefix and mesh list must
        // be set anew before each bake.
        controller->assetName = match.bank->_name;
        controller->meshPrefix = match.record->prefix;
        controller->refreshCustomisableMeshes(owner());
        controller->customize(match.bank, owner(), values, CustomizatorSelection::PARTS, forceFast, true);
        controller->clearTextureCache();
    }
}

// The cast relies on findGadget returning a gadget of the requested type, or null.
eCustomizator* findCustomizatorOf(Actor* actor) {
    return actor ? static_cast<eCustomizator*>(actor->findGadget(&eCustomizator::typeInfo)) : nullptr;
}

namespace {

class CustomizatorLink final : public eCustomisationLink {
public:
    // False tells the caller that the actor has no customizator and that the callback was not
    // installed.
    bool addPreUploadCallback(Actor* actor, IPreUploadTexturesCallback* callback) override {
        eCustomizator* customizator = findCustomizatorOf(actor);
        if (!customizator)
            return false;
        customizator->controller->setPreUploadTexturesCallback(callback);
        return true;
    }
    void removePreUploadCallback(Actor* actor, IPreUploadTexturesCallback* callback) override {
        eCustomizator* customizator = findCustomizatorOf(actor);
        // Clears the callback only if it is still the installed one, so a late removal does not
        // drop a successor.
        if (customizator && customizator->controller->preUploadCallback == callback)
            customizator->controller->setPreUploadTexturesCallback(nullptr);
    }
};

} // namespace

void installCustomizatorLink() {
    // Static because only its address is handed over; it must exist for as long as the link may be
    // called.
    static CustomizatorLink link;
    setCustomisationLink(&link);
}

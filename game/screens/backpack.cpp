/*
 * Runs the backpack screen: five tabs in one asset, with a photo viewer and a map radar hosted in
 * embedded assets. Actions arrive in processAction, which plays the current tab's effect
 * backwards, switches _currentTab, fills the new tab and plays its effect forwards. Scripts supply
 * the inventory, the skills and the quest texts, while stat and skill values are read from the
 * game's persistent data when a tab is filled. Both hosted gadgets are created in begin, so
 * opening tabs or feeding the map must come after it.
 */
#include "game/screens/backpack.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/scene/core/transform.h"
#include "game/framework/progress/level_list.h"
#include "game/rules/mission_manager.h"
#include "game/screens/customizator_media.h"
#include "game/screens/photo_viewer.h"
#include "game/screens/radar.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cstdio>
#include <utility>

E_TABLE_CLASS_RECORD(eUIBackpack, eUIRoot, eCreate<eUIBackpack>, eUIBackpack::meta);

namespace {

// This table and the next are indexed by _currentTab, so their order must follow the tab
// constants: the entry at PHOTOS is "photos", and so on. show uses the actions, hideCurrentTab the
// effects.
constexpr const char* TAB_ACTIONS[] = {"photos", "inventory", "quest", "stats", "skills"};
constexpr const char* TAB_EFFECTS[] = {"show_photos", "show_inventory", "show_quest", "show_stats",
                                       "show_skills"};

constexpr const char* UNLOCK_TAGS[] = {
    "tooltip_rider_unlock",   "tooltip_trainer_unlock", "tooltip_jockey_unlock",   "tooltip_reporter_unlock",
    "tooltip_cowgirl_unlock", "tooltip_breeder_unlock", "tooltip_caretaker_unlock"};

// The tooltip of the role skills 161 to 167.
constexpr const char* SKILL_TOOLTIPS[] = {
    "tooltip_rider_unlock",    "tooltip_trainer_unlock", "tooltip_caretaker_unlock", "tooltip_cowgirl_unlock",
    "tooltip_reporter_unlock", "tooltip_breeder_unlock", "tooltip_jockey_unlock"};
// Skill 163, for example, takes entry 163 - 161 = 2, the caretaker tooltip. The order differs from
// that of UNLOCK_TAGS, so the two tables cannot stand in for each other.
constexpr int FIRST_ROLE = 161;

// A null node or an index out of range gives null, so lookups can be nested, as in
// childOf(childOf(root, 2), 0), and tested once at the end.
eUINode* childOf(eUINode* node, int index) {
    return node && index >= 0 && index < node->childCount() ? node->child(index) : nullptr;
}

eUIAsset* assetOf(eUINode* node) {
    return node && node->isKindOf(&eUIXrefNode::typeInfo) ? static_cast<eUIXrefNode*>(node)->asset()
                                                          : nullptr;
}

// The first root node of the asset a cross-reference node embeds.
eUINode* embeddedRoot(eUINode* node) {
    eUIAsset* asset = assetOf(node);
    return asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
}

eUIImage* imageOf(eUINode* node) {
    return node && node->isKindOf(&eUIImage::typeInfo) ? static_cast<eUIImage*>(node) : nullptr;
}

// A lit marker shows its "on" child, an unlit one its "off" child.
void lightMarker(eUINode* marker, bool lit) {
    if (eUINode* off = childOf(marker, 0))
        off->setCurrentBlend(lit ? 0.0f : 1.0f);
    if (eUINode* on = childOf(marker, 1))
        on->setCurrentBlend(lit ? 1.0f : 0.0f);
}

} // namespace

eUIBackpack::eUIBackpack() = default;
eUIBackpack::~eUIBackpack() = default;

eUIAsset* eUIBackpack::embeddedAsset(const char* node) {
    eUIAsset* asset = assetOf(getNode(eString(node)));
    if (!asset)
        errorf("eUIBackpack: node '%s' must be a cross-reference node with an asset", node);
    return asset;
}

Actor* eUIBackpack::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    for (const char* tag : UNLOCK_TAGS)
        theLang.convert(tag);

    _photoViewer = new eUIPhotoViewer;
    _photoViewer->scaleForAspectRatio = false;
    _photoViewer->setHosted(true);
    _photoViewer->setRootAsset(embeddedAsset("photoViewer"));
    _photoViewer->begin(owner, state);

    _mapRadar = new eUIRadar;
    _mapRadar->_justMap = true;
    _mapRadar->setHosted(true);
    _mapRadar->setRootAsset(embeddedAsset("radar"));
    // The cast rests on embeddedAsset("radar") above, which looks up the same node and tests that
    // it is a cross-reference.
    auto* radarNode = static_cast<eUIXrefNode*>(getNode(eString("radar")));
    _mapRadar->collectNodes();
    _mapRadar->begin(owner, state);
    // The radar changes its dots on a copy of its own: the node must show that copy, and what was
    // collected from the asset it let go is stale.
    if (_mapRadar->rootAsset() != radarNode->asset()) {
        radarNode->_asset = _mapRadar->rootAsset();
        radarNode->postEdit();
        collectNodes();
    }

    _levelRadar = findLevelRadar();

    _statsNode = getNode(eString("statsArr"));
    _inventoryNode = getNode(eString("inventory"));
    eUINode* skills = getNode(eString("skillsArr"));
    if (!skills->isKindOf(&eUIArrayArea::typeInfo))
        errorf("eUIBackpack: node 'skillsArr' must be an array area");
    _skillsNode = static_cast<eUIArrayArea*>(skills);
    _skillTemplate = getNode(eString("skillsItem"));
    eUIAsset* asset = rootAsset();
    if (!asset || !asset->findEffectByName(eString("move_skill_down")))
        errorf("eUIBackpack: the effect 'move_skill_down' is missing from the asset");

    _closing = false;
    // processAction hides the current tab before it shows the requested one, so _currentTab needs
    // a value first. STATS makes that hiding a plain effect played backwards, without touching the
    // photo viewer or the inventory.
    _currentTab = STATS;
    processAction(eString("stats"));
    return result;
}

void eUIBackpack::end(Actor* owner, State* state) {
    eUIRoot::end(owner, state);
    if (_photoViewer)
        _photoViewer->end(owner, state);
    if (_mapRadar)
        _mapRadar->end(owner, state);
}

void eUIBackpack::restart() {
    eUIRoot::restart();
    if (_photoViewer)
        _photoViewer->restart();
    if (_mapRadar)
        _mapRadar->restart();
    // Without a radar the quest tab cannot open, so the shown tab stays current.
    if (_levelRadar)
        _currentTab = QUEST;
    processAction(eString("quest"));
    _closing = false;
}

void eUIBackpack::update(eAnimate* animation) {
    eUIRoot::update(animation);
    if (_photoViewer)
        _photoViewer->update(animation);
    if (_mapRadar)
        _mapRadar->update(animation);
    if (_closing) {
        // Closing plays "show" backwards; the photos are released once that effect has stopped, so
        // they stay available while the screen is still going away.
        eUIAsset* asset = rootAsset();
        if (!asset || !asset->isPlayingEffect(eString("show"))) {
            _closing = false;
            if (_photoViewer)
                _photoViewer->releasePhotos();
        }
    }
}

// This radar is another gadget on the same actor, not the map hosted here; it supplies the targets
// that openQuest copies.
eUIRadar* eUIBackpack::findLevelRadar() {
    Gadget* radar = owner() ? owner()->findGadget(&eUIRadar::typeInfo) : nullptr;
    return radar ? static_cast<eUIRadar*>(radar) : nullptr;
}

void eUIBackpack::playBackpackEffect(eUIAsset* asset, const char* name, bool forward) {
    if (asset)
        asset->playEffect(eString(name), forward, false);
}

void eUIBackpack::playOwn(const char* name, bool forward) {
    playBackpackEffect(rootAsset(), name, forward);
}

// Must run before _currentTab changes, since the tab to hide is taken from it. Leaving the photos
// also plays the album's own effect backwards and sends back a centred photo; leaving the
// inventory fills it once more.
void eUIBackpack::hideCurrentTab() {
    if (_currentTab == PHOTOS) {
        _photoViewer->playAssetEffect(eString("root"), eString("show_all"), false, false);
        _photoViewer->backUpCentered();
    } else if (_currentTab == INVENTORY) {
        fillInventory();
    }
    playOwn(TAB_EFFECTS[_currentTab], false);
}

void eUIBackpack::openQuest() {
    // The map is filled from the actor's own radar; an actor without one has nothing to show.
    if (!_levelRadar) {
        warningf("eUIBackpack: the owner has no eUIRadar gadget, so the quest tab stays shut");
        return;
    }
    _mapRadar->playAssetEffect(eString("root"), eString("justMap"), true, false);
    hideCurrentTab();
    _mapRadar->playAssetEffect(eString("root"), eString("show"), true, false);
    _currentTab = QUEST;
    // The map's list is emptied and copied afresh at each opening, so that targets the actor's
    // radar no longer has do not stay on it. The copy ends at the first index for which
    // getTargetAt gives null.
    _mapRadar->clearTargets();
    eString dotName;
    for (int i = 0; eTransform* target = _levelRadar->getTargetAt(i, &dotName); ++i)
        _mapRadar->addTarget(target, dotName, false);
    playOwn("show_quest", true);
}

// The actor is told at once, while the effect is still running; update finishes the closing later.
void eUIBackpack::close() {
    playOwn("show", false);
    if (owner())
        sendMsg(owner(), "backpackClosed");
    _closing = true;
}

// Asking for the photos tab while it is current changes no tab, whereas the inventory, skills and
// stats tabs are hidden, filled and shown again. Whatever the action, the photo viewer and then
// eUIRoot receive it too.
void eUIBackpack::processAction(const eString& action) {
    if (action == "photos") {
        if (_currentTab != PHOTOS) {
            _photoViewer->start();
            // The album's photos got their press actions just now: collected again, they take part
            // in the backpack's pointer and pad navigation.
            collectNodes();
            _photoViewer->playAssetEffect(eString("root"), eString("show_all"), true, false);
            hideCurrentTab();
            _currentTab = PHOTOS;
            playOwn("show_photos", true);
        }
    } else if (action == "inventory") {
        hideCurrentTab();
        _currentTab = INVENTORY;
        fillInventory();
        playOwn("show_inventory", true);
    } else if (action == "skills") {
        hideCurrentTab();
        _currentTab = SKILLS;
        fillSkills();
        playOwn("show_skills", true);
    } else if (action == "quest") {
        openQuest();
    } else if (action == "stats") {
        hideCurrentTab();
        _currentTab = STATS;
        fillStats();
        playOwn("show_stats", true);
    } else if (action == "exit" || action == "cancel") {
        // centred() is below 0 when no photo is centred. With one centred in the photos tab, the
        // action only sends it back and the screen stays open.
        if (_currentTab != PHOTOS || _photoViewer->centred() < 0) {
            close();
        } else {
            std::printf("hide photos\n");
            _photoViewer->backUpCentered();
        }
    }
    _photoViewer->processAction(action);
    eUIRoot::processAction(action);
}

void eUIBackpack::show() {
    playOwn("show", true);
    _photoViewer->backUpCentered();
    const eString action(TAB_ACTIONS[_currentTab]);
    // processAction does not reopen the photos while PHOTOS is current, so another tab is entered
    // here to make it start the viewer and show the album again.
    if (_currentTab == PHOTOS)
        _currentTab = QUEST;
    processAction(action);
}

void eUIBackpack::addStat(int first, const eString& name, int second) {
    _stats.push(eBackpackStat{first, name, second});
}

void eUIBackpack::addInventoryItem(int id, const eString& name, bool present) {
    _inventory.push(eBackpackItem{present, id, name});
}

void eUIBackpack::addSkill(int id, const eString& name, float maximum) {
    _skills.push(eBackpackSkill{id, name, maximum});
}

void eUIBackpack::addQuestPoint(eTransform* target, const eString& dotName, bool alwaysVisible) {
    _mapRadar->addTarget(target, dotName, alwaysVisible);
}

void eUIBackpack::setMapCenter(eTransform* centre) {
    _mapRadar->setAvatar(centre);
}

void eUIBackpack::setQuest(const eWString& title, const eWString& description) {
    // The list holds pointers to the texts, so neither string is copied.
    for (const auto& [name, text] : {std::pair{"q.title", &title}, std::pair{"q.desc", &description}}) {
        eUINode* node = getNode(eString(name));
        if (node->isKindOf(&eUITextArea::typeInfo))
            static_cast<eUITextArea*>(node)->setText(*text);
        else
            warningf("eUIBackpack: node '%s' is not a text area", name);
    }
}

// Empties the lists alone; nodes already filled from them are not touched.
void eUIBackpack::clear() {
    _stats.clear();
    _inventory.clear();
    _skills.clear();
}

// An entry's position, not its id, chooses both the node and the picture: the third entry goes to
// inventoryItem2 with picture 2. Scripts must therefore add the items in picture order, absent
// ones included.
void eUIBackpack::fillInventory() {
    for (int i = 0; i < _inventory.count(); ++i) {
        if (i >= eMissionManager::PICTURES) {
            warningf("eUIBackpack: inventory entries from %d on have no picture and are not shown (%d given)",
                     eMissionManager::PICTURES, _inventory.count());
            break;
        }
        const eBackpackItem& item = _inventory[i];
        eUINode* node = getNode(eString::format("inventoryItem%d", i));
        eUINode* root = embeddedRoot(node);
        eUIImage* frame = imageOf(childOf(root, 0));
        eUIImage* picture = imageOf(childOf(root, 1));
        if (!frame || !picture) {
            warningf("eUIBackpack: 'inventoryItem%d' must embed a frame and a picture image", i);
            continue;
        }
        picture->setBitmap(theMissionManager.picture(i));
        picture->postEdit();
        if (item.present) {
            node->_tooltip = item.name;
            node->_selectAction = eString::format("selectedInv%d", i);
            node->_deselectAction = eString::format("deselectedInv%d", i);
            node->_pressedAction = eString("p");
            picture->_blend = 1.0f;
            frame->_color = ePoint3(0.76f, 0.0f, 0.17f);
        } else {
            picture->_blend = 0.0f;
            frame->_color = ePoint3(1.0f, 1.0f, 1.0f);
        }
    }
    // Collected again because the nodes have just been given their actions.
    collectNodes();
}

void eUIBackpack::fillStats() {
    for (int k = 0; k < 3; ++k) {
        // A value of 2.7 is cut to 2 and lights children 2 and 3, since m <= 2 + 1; 0 lights none,
        // and anything above 5 is held at 5 and lights all five.
        const float value = std::clamp(theGame.getPersistentFloat(FIRST_STAT + k), 0.0f, 5.0f);
        const int lit = int(value);
        eUINode* root = embeddedRoot(getNode(eString::format("statsItem%d", k)));
        for (int m = 2; m <= 6; ++m)
            lightMarker(childOf(root, m), m <= lit + 1);
    }
    const float v = theGame.getPersistentFloat(LAST_STAT);
    eUINode* root = embeddedRoot(getNode(eString("statsItem3")));
    // The fourth item shows three steps with the same child numbering, so markers 2 and 3 are
    // blended out.
    for (int m : {2, 3})
        if (eUINode* marker = childOf(root, m))
            marker->setCurrentBlend(0.0f);
    // A value of 2 lights the first two of the three; the third needs exactly 3.
    const bool lit[] = {v > 0.0f, v > 1.0f, v == 3.0f};
    for (int m = 4; m <= 6; ++m) {
        eUINode* marker = childOf(root, m);
        if (!marker)
            continue;
        // The marker itself is blended in first, then lightMarker chooses between its two
        // children.
        marker->setCurrentBlend(1.0f);
        lightMarker(marker, lit[m - 4]);
    }
}

void eUIBackpack::fillSkills() {
    // With no skills given, the array keeps the nodes it has.
    if (_skills.count() == 0)
        return;
    // The rows are rebuilt from the template on every fill, so opening the tab again does not add
    // them a second time.
    _skillsNode->_nodes.clear();
    for (int i = 0; i < _skills.count(); ++i) {
        const eBackpackSkill& skill = _skills[i];
        eCloner cloner;
        eRef<eUINode> copy(static_cast<eUINode*>(cloner.clone(_skillTemplate.get())));
        eUIAsset* asset = assetOf(copy.get());
        eUINode* root = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
        if (!root) {
            warningf("eUIBackpack: 'skillsItem' must embed an asset with a root node");
            break;
        }
        if (skill.id >= FIRST_ROLE && skill.id < FIRST_ROLE + 7)
            root->_tooltip = eString(SKILL_TOOLTIPS[skill.id - FIRST_ROLE]);
        const eRoleColour colour = theUICustomizatorMedia.getRoleColour(skill.id);
        eUINode* bar = childOf(childOf(root, 2), 0);
        // Paints children 1 and 3 of each of the five bar segments in the role's colour; a segment
        // without an image there is passed over.
        for (int j = 0; j < 5; ++j)
            for (int part : {1, 3})
                if (eUIImage* image = imageOf(childOf(childOf(bar, j), part)))
                    image->_color = ePoint3(colour.r, colour.g, colour.b);
        eUINode* title = childOf(childOf(root, 0), 1);
        if (title && title->isKindOf(&eUITextArea::typeInfo))
            static_cast<eUITextArea*>(title)->setTag(skill.name);
        const float ratio = theGame.getPersistentFloat(skill.id) / skill.maximum;
        // All five effects are played backwards first, so the result does not depend on what the
        // template's asset was showing.
        for (int a = 0; a < 5; ++a)
            playBackpackEffect(asset, eString::format("activate_%d", a).c_str(), false);
        // A value of 3 with a maximum of 5 gives 0.6, so the first three are active (above 0, 0.25
        // and 0.5). The last one needs the full maximum.
        const bool active[] = {ratio > 0.0f, ratio > 0.25f, ratio > 0.5f, ratio > 0.75f, ratio >= 1.0f};
        for (int a = 0; a < 5; ++a)
            if (active[a])
                playBackpackEffect(asset, eString::format("activate_%d", a).c_str(), true);
        _skillsNode->addChild(copy.get());
        // The y position is SKILL_ROW times the index, so row 0 sits at 0 and row 2 at twice the
        // row height.
        copy->setLeftTop(ePoint2(0.0f, SKILL_ROW * float(i)));
    }
    collectNodes();
}

// Adds declarations only: every message, "enum" included, goes on to eUIRoot::meta, whose result
// is returned.
int eUIBackpack::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIBackpack;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "addStat", &C::addStat, ST_VOID, {ST_INT, ST_STR, ST_INT});
        enumNativeMethod<C>(v, "addInventoryItem", &C::addInventoryItem, ST_VOID, {ST_INT, ST_STR, ST_BOOL});
        enumNativeMethod<C>(v, "addSkill", &C::addSkill, ST_VOID, {ST_INT, ST_STR, ST_FLOAT});
        enumNativeMethod<C>(v, "addQuestPoint", &C::addQuestPoint, ST_VOID, {ST_NODE, ST_STR, ST_BOOL});
        enumNativeMethod<C>(v, "setMapCenter", &C::setMapCenter, ST_VOID, {ST_NODE});
        enumNativeMethod<C>(v, "setQuest", &C::setQuest, ST_VOID, {ST_WSTR, ST_WSTR});
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {});
        enumNativeMethod<C>(v, "clear", &C::clear, ST_VOID, {});
        v->enumEvent("backpackClosed", nullptr);
    }
    return eUIRoot::meta(object, msg);
}

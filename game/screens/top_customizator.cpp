/*
 * Runs the first level of the customisation menu. begin ties the panel's buttons to the parts of
 * the target's bank, processAction turns an action into effects and calls on the choice screen,
 * and update lifts the busy flag once those effects have ended. A button's action carries its part
 * number, written in begin and read back on a press. _topLevel decides which ok effect a return
 * from the choice screen plays, so it changes together with the effects that switch levels. begin
 * has to come first, since the actions use the pointers it finds.
 */
#include "game/screens/top_customizator.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customization_items.h"
#include "customisation/customizator.h"
#include "engine/material/material.h"
#include "game/framework/save/autosaver.h"
#include "game/screens/customizator_screen.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"

#include <cctype>
#include <cstdlib>

E_TABLE_CLASS_RECORD(eUITopCustomizator, eUIRoot, eCreate<eUITopCustomizator>, eUITopCustomizator::meta);

namespace {

// The parts of the body come first in a bank; the gear from this part on.
constexpr int FIRST_GEAR_PART = 7;

// A null node or one of another kind gives null, so begin can chain the lookups and test the
// result once.
eUIAsset* embeddedAsset(eUINode* node) {
    return node && node->isKindOf(&eUIXrefNode::typeInfo) ? static_cast<eUIXrefNode*>(node)->asset()
                                                          : nullptr;
}

// An index past the end gives null; a negative one is not checked, so callers pass 0 or more.
eUINode* nodeAt(const eArray<eRef<eRefCounter>>& nodes, int i) {
    return i < nodes.count() ? static_cast<eUINode*>(nodes[i].get()) : nullptr;
}

// The first decimal number in the text; -1 when there is none.
int firstNumberIn(const eString& text) {
    const char* p = text.c_str();
    // isdigit is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    // atoi stops at the first character that is no digit: "pressed12" gives 12. A minus sign is
    // skipped by the loop above, so -1 can't come from the text.
    return *p ? std::atoi(p) : -1;
}

} // namespace

eUITopCustomizator::eUITopCustomizator() = default;
eUITopCustomizator::~eUITopCustomizator() = default;

Actor* eUITopCustomizator::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _choice = owner ? static_cast<eUICustomizator*>(owner->findGadget(&eUICustomizator::typeInfo)) : nullptr;
    if (!_choice)
        errorf("eUITopCustomizator: the owner has no eUICustomizator");
    _customizator = _choice->customizator();
    // Played backward, "show" puts the choice screen in its closed state before the menu is used.
    if (eUIAsset* closed = _choice->findAsset(eString("root")))
        closed->playEffect(eString("show"), false, true);

    eUINode* panel = getNode(eString("panel"));
    if (!panel->isKindOf(&eUIArrayArea::typeInfo))
        errorf("eUITopCustomizator: the node \"panel\" of '%s' is not an array area",
               _rootAssetFilename.c_str());
    _panel = static_cast<eUIArrayArea*>(panel);
    // From here the panel calls this gadget's drawChildren, until end takes the pointer back.
    _panel->setCustomDrawChildren(this);
    // Starts from an empty array, so a second begin doesn't add the same buttons twice.
    _partButtons = eArray<eUINode*>();
    for (int i = 0; i < _panel->childCount(); ++i)
        _partButtons.push(_panel->child(i));
    _topLevel = true;
    _busy = false;

    eUIAsset* own = rootAsset();
    eUINode* first = own ? nodeAt(own->_nodes, 0) : nullptr;
    if (first && first->childCount() > 3) {
        eUINode* panel4 = getNode(eString("panel4"));
        if (panel4->isKindOf(&eUIArrayArea::typeInfo)) {
            _panel4 = static_cast<eUIArrayArea*>(panel4);
            _panel4->setCustomDrawChildren(this);
        }
    }

    Actor* target = _choice->target();
    eString path = target && target->script() ? target->script()->getMeshPath() : eString();
    _bank = theCustomisationManager.getBank(path);
    if (!_bank)
        errorf("Customization Bank for asset '%s' not found.", path.c_str());

    // A folder set in the asset wins. Otherwise it comes from the mesh path, where 11 characters
    // are the word "characters" and the separator after it: "characters\hero" gives "hero". Other
    // paths are used whole.
    if (!_iconDir.isEmpty())
        _iconFolder = _iconDir;
    else if (path.iStartsWith("characters"))
        _iconFolder = path.mid(11, path.length() - 11);
    else
        _iconFolder = path;
    // The last button of the panel is no part button and is left out: with 9 buttons, 0 to 7 are
    // handled. Buttons beyond the bank's parts keep their asset's picture and action.
    for (int i = 0; i + 1 < _partButtons.count(); ++i) {
        if (i >= _bank->_parts.count())
            continue;
        eUIAsset* asset = embeddedAsset(_partButtons[i]);
        eUINode* root = asset ? nodeAt(asset->_nodes, 0) : nullptr;
        eUINode* icon = root && root->childCount() > 0 ? root->child(0) : nullptr;
        if (!icon || !icon->isKindOf(&eUIImage::typeInfo))
            errorf("eUITopCustomizator: part button %d of '%s' has no picture for its icon", i,
                   _rootAssetFilename.c_str());
        eString file = eString("ui\\customizator\\") + _iconFolder + "\\" + _bank->_parts[i]->name() + ".tga";
        eRef<eMaterial> material = loadClampedMaterial(file.c_str(), 0, false);
        static_cast<eUIImage*>(icon)->setMaterial(material.get());
        // The index in the action is the part's index in the bank: a press on button 3 sends
        // "pressed3", and processAction selects part 3 from it.
        _partButtons[i]->_pressedAction = eString::format("pressed%d", i);
    }
    // The part buttons' actions are made here, after the base begin collected the nodes: without a
    // second collection a button whose asset gives it no action of its own would take no press.
    collectNodes();
    return result;
}

void eUITopCustomizator::end(Actor* owner, State* state) {
    // The areas hold a pointer to this gadget for drawing, so it is cleared before their own
    // pointers are dropped. _panel4 stays null for assets without that panel.
    for (eUIArrayArea* area : {_panel, _panel4})
        if (area)
            area->setCustomDrawChildren(nullptr);
    _panel = _panel4 = nullptr;
    _partButtons = eArray<eUINode*>();
    eUIRoot::end(owner, state);
}

// Clears the busy flag so that an effect cut short by the restart can't block the actions; the
// level is left as it was.
void eUITopCustomizator::restart() {
    eUIRoot::restart();
    _busy = false;
}

// Busy lasts while the choice screen's "show" or one of the five effects that playOwn starts is
// still playing. An effect added to the actions has to be added to this list too, or input comes
// back before it ends.
void eUITopCustomizator::update(eAnimate* animation) {
    if (_busy) {
        eUIAsset* choice = _choice ? _choice->findAsset(eString("root")) : nullptr;
        bool playing = choice && choice->isPlayingEffect(eString("show"));
        for (const char* effect : {"show", "show_top", "show_ok", "showok1", "showok5"})
            playing = playing || isAssetPlayingEffect(eString("root"), eString(effect));
        if (!playing)
            _busy = false;
    }
    eUIRoot::update(animation);
}

// The effect is looked up first, so an asset that lacks one of them plays nothing for it and the
// rest of the action goes on.
void eUITopCustomizator::playOwn(const char* effect, bool forward) {
    eUIAsset* own = rootAsset();
    if (own && own->getEffect(eString(effect), false))
        own->playEffect(eString(effect), forward, false);
}

void eUITopCustomizator::randomize() {
    if (!_customizator)
        return;
    CustomizatorSelection current;
    _customizator->getSelection(current);
    // Both limits are needed: the customizator's own count, and PARTS, the number of parts a
    // selection holds.
    for (int p = 0; p < _customizator->partCount() && p < CustomizatorSelection::PARTS; ++p) {
        _choice->selectPart(p);
        eINgEnumDesc* values = _customizator->getPartEnum(p);
        const int n = values ? values->getCount() : 0;
        if (n < 1) {
            // A part with no values to choose from is stored as -1.
            current.values[p] = -1;
            continue;
        }
        // A part's enumeration is the bank's part itself.
        const eCustomizationPart* part = _customizator->bank->_parts[p].get();
        int c = randomInt15() % n;
        const eCustomizationPredef* candidate = part->findPredef(values->getItemValue(c));
        // Tests the random value first and then the values from 0 up, stopping at one that fits.
        // With n = 3 and c = 1 the loop tests 1, 0 and 1 again, and leaves with value 2 for the
        // check below.
        for (int j = 0; j < n; ++j) {
            if (candidate && !candidate->_private && _choice->isChoiceUnlocked(candidate->_id) &&
                values->getItemValue(c) != current.values[p])
                break;
            c = j;
            candidate = part->findPredef(values->getItemValue(j));
        }
        // When this fails, the part keeps the value it had.
        if (candidate && _choice->isChoiceUnlocked(candidate->_id))
            current.values[p] = values->getItemValue(c);
    }
    // The selection is set as a whole after the loop, so the actor is customised once and not part
    // by part.
    _customizator->setSelection(current);
    _customizator->performCustomization(false, true);
}

void eUITopCustomizator::showList(bool body) {
    // Parts 0 to 6 are the body. With body true, button 2 gets blend 1 and button 7 gets 0; with
    // body false it is the other way round. The last button of the panel keeps its blend.
    for (int i = 0; i + 1 < _partButtons.count(); ++i)
        _partButtons[i]->setBlend((i < FIRST_GEAR_PART) == body ? 1.0f : 0.0f);
    playOwn("show", true);
    playOwn("show_top", false);
    playOwn("showok1", false);
    playOwn("showok5", true);
    _topLevel = false;
    _busy = true;
}

// The branches test _busy one by one, and the first that runs sets it. The base call stands
// outside them, so a busy menu still passes the action on.
void eUITopCustomizator::processAction(const eString& action) {
    if (!_busy && action.startsWith("pressed")) {
        for (eUINode* button : _partButtons) {
            // The whole action is compared, so "pressed1" doesn't pick the button of "pressed12".
            if (button->_pressedAction != action)
                continue;
            playOwn("show", false);
            playOwn("showok1", false);
            // The "showok5" effect belongs to the body and gear lists, so it is played back when
            // the press came from one of them.
            if (!_topLevel)
                playOwn("showok5", false);
            playOwn("show_ok", true);
            _busy = true;
            _choice->setVisible(true);
            _choice->selectPart(firstNumberIn(action));
            _choice->showChoices();
            break;
        }
    }
    if (!_busy && action == "random") {
        // randomize reads the parts from the customizator's bank, so that has to be this target's
        // bank before it runs.
        if (_customizator && _bank && _customizator->bank != _bank)
            _customizator->setBank(_bank, nullptr);
        randomize();
        // No effect is started here, so the next update clears the flag again unless another
        // effect is still playing.
        _busy = true;
    }
    if (!_busy && action == "okPressed") {
        playOwn("show", true);
        // Brings back the ok effect of the level the player left: "showok1" from the top level,
        // "showok5" from a list.
        playOwn(_topLevel ? "showok1" : "showok5", true);
        playOwn("show_ok", false);
        if (eUIAsset* choice = _choice->findAsset(eString("root")))
            if (choice->getEffect(eString("show"), false))
                choice->playEffect(eString("show"), false, false);
        _busy = true;
    }
    if (!_busy && action == "body")
        showList(true);
    if (!_busy && action == "gear")
        showList(false);
    if (!_busy && action == "backTop") {
        playOwn("show", false);
        playOwn("show_top", true);
        playOwn("showok1", true);
        playOwn("showok5", false);
        _topLevel = true;
        _busy = true;
    }
    eUIRoot::processAction(action);
}

void eUITopCustomizator::saveGame() {
    theAutosaver.beginAutosave(true);
    theAutosaver.endAutosave();
}

void eUITopCustomizator::drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                                      const eUIRect& clip, float blend) {
    drawLargestButtonLast(context, children, clip, blend);
}

int eUITopCustomizator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using T = eUITopCustomizator;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("iconDir", propertyOffset(&T::_iconDir), nullptr);
        enumNativeMethod<T>(v, "saveGame", &T::saveGame, ST_VOID, {});
    }
    return eUIRoot::meta(object, msg);
}

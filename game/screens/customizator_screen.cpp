/*
 * Runs a screen of swinging buttons, each offering one value of the chosen customisation part with
 * a rendered preview of it. begin finds the target actor and its customizator, sets up the unlock
 * conditions and clones the buttons; restart then fills the choices through selectPart, which
 * relies on the page size begin worked out. Each update moves the buttons and requests a preview
 * when one is due, and onPostTick renders one per request, walking _nextPreview up to _rangeEnd.
 * Scrolls and presses arrive as strings in processAction. end unhooks the callbacks and clears the
 * raw button and arrow pointers.
 */
#include "game/screens/customizator_screen.h"

#include "customisation/customization_items.h"
#include "engine/anim/animate.h"
#include "engine/app/render_link.h"
#include "engine/material/material.h"
#include "engine/render/render_to_bitmap.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/progress/level_list.h"
#include "game/screens/customizator_media.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eUICustomizator, eUIRoot, eCreate<eUICustomizator>, eUICustomizator::meta);

namespace {

struct Role {
    const char* word;
    int cell;
    const char* tooltip;
};

constexpr Role ROLES[] = {
    {"RIDER", 161, "tooltip_rider"},         {"TRAINER", 162, "tooltip_trainer"},
    {"JUMPER", 167, "tooltip_jockey"},       {"REPORTER", 165, "tooltip_reporter"},
    {"COWBOY", 164, "tooltip_cowgirl"},      {"BREEDER", 166, "tooltip_breeder"},
    {"CARETAKER", 163, "tooltip_caretaker"},
};

} // namespace

eUICustomizator::eUICustomizator() {
    typeRecord.derive(&typeInfo);
}

eUICustomizator::~eUICustomizator() = default;

void eUICustomizator::setRenderer(eRenderToBitmapHelper* renderer) {
    _renderer = renderer;
}

// A slot stores its condition as an index into this list, so the order is part of the data: 0 is
// ALWAYS, 1 to 35 are the seven roles with thresholds 1 to 5, 36 is the quiz and 37 the finished
// game. TRAINER with threshold 3, for instance, is 1 + 5 + 2 = 8. A new entry anywhere but at the
// end would shift the meaning of indices already set.
void eUICustomizator::buildConditions() {
    _conditions = eArray<eUnlockCondition>();
    _conditions.push({eString("ALWAYS"), 0, 0, eString()});
    for (const Role& role : ROLES)
        for (int threshold = 1; threshold <= 5; ++threshold) {
            eString label(role.word);
            label += " ";
            for (int k = 0; k < threshold; ++k)
                label += "* ";
            _conditions.push({label, role.cell, threshold, eString(role.tooltip)});
        }
    _conditions.push({eString("COMPLETED_QUIZ"), 247, 1, eString()});
    _conditions.push({eString("GAME_FINISHED"), 248, 1, eString()});
}

// Gives the bank's public predefs one slot each, until the slots run out, and exposes each slot's
// condition as an enumeration property named after the predef's id. A null bank leaves no slots
// and no such properties.
void eUICustomizator::buildUnlocks(eCustomizationBank* bank, const eString& savegameId) {
    buildConditions();
    _slotCount = 0;
    typeRecord.setPropertyCount(0);
    if (!bank)
        return;
    const CustomizationActor* record = bank->findActorRecord(savegameId);
    int surplus = 0;
    for (int k = 0; k < bank->_parts.count(); ++k) {
        const eCustomizationPart* part = bank->_parts[k].get();
        for (const eRef<eCustomizationGroup>& group : part->_groups)
            for (const eRef<eCustomizationPredef>& predef : group->_predefs) {
                if (predef->_private)
                    continue;
                // Further predefs are only counted. Having no slot, they get no lock mark, and
                // isPressUnlocked lets them be chosen.
                if (_slotCount == SLOT_COUNT) {
                    ++surplus;
                    continue;
                }
                char name[256];
                std::snprintf(name, sizeof name, "%s.%s.%s", part->name().c_str(), group->name().c_str(),
                              predef->name().c_str());
                eString display(name);
                // The mark (@) shows which predef the actor record for this savegame id holds; the
                // bound keeps k inside the record's value array.
                if (record && k < CustomizationActor::MAX_VALUES && record->values[k] == predef->_id)
                    display += " (@)";
                eUnlockSlot& slot = _slots[_slotCount];
                slot.key = predef->_id;
                slot.displayName = display;
                std::snprintf(name, sizeof name, "predef_%i", int(predef->_id));
                // The offset is measured from the eObject base rather than from the derived
                // pointer, because with several bases the two addresses can differ.
                const int offset = int(reinterpret_cast<const char*>(&slot.condition) -
                                       reinterpret_cast<const char*>(static_cast<const eObject*>(this)));
                typeRecord.setPropertyCount(_slotCount + 1);
                typeRecord.defineProperty(_slotCount, eString(name), PROPERTY_ENUM, offset,
                                          static_cast<const eINgEnumDesc*>(this));
                ++_slotCount;
            }
    }
    if (surplus > 0)
        warningf("eUICustomizator: the bank '%s' offers %d predefs; the last %d have no unlock condition",
                 bank->name().c_str(), SLOT_COUNT + surplus, surplus);
}

// The first slot with the key wins, so lookups rely on ids being unique across the whole bank, not
// just within a part.
const eUnlockSlot* eUICustomizator::findSlot(std::int32_t key) const {
    for (int n = 0; n < _slotCount; ++n)
        if (_slots[n].key == key)
            return &_slots[n];
    return nullptr;
}

// The stored float is cut to a whole number before the comparison, so 2.9 does not yet meet
// threshold 3. Index 0 is answered first because ALWAYS has no cell of its own to read.
bool eUICustomizator::holds(const eUnlockCondition& c, int index) const {
    if (index == 0)
        return true;
    return int(theGame.getPersistentFloat(c.cell)) >= c.threshold;
}

bool eUICustomizator::isChoiceUnlocked(std::int32_t key) const {
    const eUnlockSlot* slot = findSlot(key);
    if (!slot)
        return false;
    // A condition index set from outside the enumeration's range is treated as never met.
    if (slot->condition < 0 || slot->condition >= _conditions.count())
        return false;
    return holds(_conditions[slot->condition], slot->condition);
}

// Differs from isChoiceUnlocked for a key without a slot: it may be pressed although it does not
// count as unlocked.
bool eUICustomizator::isPressUnlocked(std::int32_t key) const {
    return !findSlot(key) || isChoiceUnlocked(key);
}

// Tells from the field's address whether a property belongs to a slot: the distance from the start
// of _slots, divided by the slot size, is the slot's index. A field anywhere within a slot gives
// the same index, so the condition's place in the struct does not matter.
eWString eUICustomizator::getPropertyDisplayName(const eTypeProperty* property) const {
    const char* field = reinterpret_cast<const char*>(property->fieldIn(const_cast<eUICustomizator*>(this)));
    const char* first = reinterpret_cast<const char*>(&_slots[0]);
    const char* last = reinterpret_cast<const char*>(&_slots[SLOT_COUNT]);
    if (field >= first && field < last)
        return eWString(_slots[(field - first) / sizeof(eUnlockSlot)].displayName);
    return eUIRoot::getPropertyDisplayName(property);
}

namespace {

// The first root node of a button's embedded asset; null when the button embeds none.
eUINode* firstRootOf(eUINode* button) {
    if (!button || !button->isKindOf(&eUIXrefNode::typeInfo))
        return nullptr;
    eUIAsset* asset = static_cast<eUIXrefNode*>(button)->asset();
    if (!asset || asset->_nodes.count() == 0)
        return nullptr;
    return static_cast<eUINode*>(asset->_nodes[0].get());
}

eUIAsset* assetOf(eUINode* button) {
    return button && button->isKindOf(&eUIXrefNode::typeInfo) ? static_cast<eUIXrefNode*>(button)->asset()
                                                              : nullptr;
}

// The image a button's preview shows in: the second child of its asset's first node.
eUIImage* previewImageOf(eUINode* button) {
    eUINode* first = firstRootOf(button);
    eUINode* image = first && first->childCount() > 1 ? first->child(1) : nullptr;
    return image && image->isKindOf(&eUIImage::typeInfo) ? static_cast<eUIImage*>(image) : nullptr;
}

int offeredIn(const eCustomizationPart& part) {
    int n = 0;
    for (const eRef<eCustomizationGroup>& group : part._groups)
        for (const eRef<eCustomizationPredef>& predef : group->_predefs)
            n += predef->_private ? 0 : 1;
    return n;
}

} // namespace

Actor* eUICustomizator::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    if (theApplication)
        theApplication->addPostTickCallback(this);
    if (!_renderer)
        _renderer = theUICustomizatorMedia.getRenderer();
    _target = _useActorAsTarget ? owner : theMPGame.player(0).hero.get();
    _customizator = _target ? findCustomizatorOf(_target) : nullptr;
    setUpRenderPose();
    if (_target)
        buildUnlocks(_customizator ? _customizator->bank : nullptr,
                     _customizator ? _customizator->savegameId : eString());
    buildButtons();
    eUIAsset* asset = rootAsset();
    _leftArrow = asset ? asset->getEffect(eString("onHideLeft"), true) : nullptr;
    _rightArrow = asset ? asset->getEffect(eString("onHideRight"), true) : nullptr;
    _partIndex = 4;
    _tokens = getNode(eString("tokens.txt"));
    eCustomizationBank* bank = _customizator ? _customizator->bank : nullptr;
    if (bank)
        for (const eRef<eCustomizationPart>& part : bank->_parts) {
            int offered = offeredIn(*part);
            if (offered > MAX_CHOICES)
                warningf("Too many elements(%d) for %s in %s, %d is max.", offered, part->name().c_str(),
                         bank->name().c_str(), MAX_CHOICES);
        }
    return result;
}

// Gives the previews a pivot of their own that plays the pose track. onPostTick evaluates the
// target with it, so the picture does not depend on what the actor is playing. If the track is
// missing, track 0 stands in.
void eUICustomizator::setUpRenderPose() {
    _posePivot = nullptr;
    if (!_target)
        return;
    const eString name("customization_render_pose");
    int track = _target->animation()->findTrack(name);
    if (track < 0) {
        warningf("Animation '%s' not found.", name.c_str());
        track = 0;
    }
    _posePivot = new ePivot;
    _posePivot->animation()->playUnbounded(track, 0.0f);
}

void eUICustomizator::buildButtons() {
    eUINode* node = getNode(eString("buttons"));
    if (!node->isKindOf(&eUIArrayArea::typeInfo))
        errorf("eUICustomizator: the node \"buttons\" of '%s' is not an array area",
               _rootAssetFilename.c_str());
    _buttonsNode = static_cast<eUIArrayArea*>(node);
    _buttonsNode->setCustomDrawChildren(this);
    // The designed buttons serve only as templates. This copy keeps references to them after the
    // area is emptied to take the clones.
    eArray<eRef<eRefCounter>> templates = _buttonsNode->_nodes;
    _buttonsNode->_nodes = eArray<eRef<eRefCounter>>();

    _perPage = _buttonsPerColumn * _buttonsPerRow;
    // _pageStep spaces the second page's buttons and _scrollStep sets how far a scroll moves them,
    // so both must give the same page width: 3 x 72 = 216 either way for 3 by 3, and 4 x 60 = 2 x
    // 120 = 240 for 4 per column and 2 per row.
    if (_perPage == 9) {
        _scrollStep = 72.0f;
        _pageStep = 72.0f;
    } else if (_perPage == 8) {
        _scrollStep = 120.0f;
        _pageStep = 60.0f;
    } else {
        _scrollStep = _pageStep = 0.0f;
        warningf("eUICustomizator: %d buttons a page (%d x %d); only 9 and 8 have page widths and previews",
                 _perPage, _buttonsPerColumn, _buttonsPerRow);
    }
    if (_perPage <= 0 || templates.count() < _perPage)
        errorf("eUICustomizator: the node \"buttons\" of '%s' holds %d button templates, a page of %d x %d "
               "needs "
               "%d",
               _rootAssetFilename.c_str(), templates.count(), _buttonsPerColumn, _buttonsPerRow,
               _perPage > 0 ? _perPage : 1);
    // At most two pages of buttons exist. Button i takes template i % _perPage and rests i /
    // _perPage pages further right, so in a 3 by 3 layout button 10 is template 1 moved by 216.
    const int count = std::min(2 * _perPage, int(MAX_CHOICES));
    _buttons = eArray<eUINode*>();
    _velocity = eArray<float>();
    _angle = eArray<float>();
    _mass = eArray<float>();
    _restPositions = eArray<ePoint2>();
    for (int i = 0; i < count; ++i) {
        auto* model = static_cast<eUINode*>(templates[i % _perPage].get());
        eCloner cloner;
        eRef<eUINode> clone(static_cast<eUINode*>(cloner.clone(static_cast<eObject*>(model))));
        ePoint2 rest(model->_leftTop.x + float(_buttonsPerColumn) * _pageStep * float(i / _perPage),
                     model->_leftTop.y);
        clone->setLeftTop(rest);
        // The swing leans against the template's own tilt.
        if (eUIAsset* embedded = assetOf(clone.get()))
            if (eUIEffect* found = embedded->findEffectByType(&eUIRotateEffect::typeInfo)) {
                auto* swing = static_cast<eUIRotateEffect*>(found);
                // fabs drops the old sign first, so the result depends only on the template's
                // tilt: a tilt above 0 turns both limits negative, any other leaves them positive.
                const float sign = model->_rotationDegrees > 0.0f ? -1.0f : 1.0f;
                swing->_startDegrees = sign * std::fabs(swing->_startDegrees);
                swing->_endDegrees = sign * std::fabs(swing->_endDegrees);
            }
        eUINode* first = firstRootOf(clone.get());
        if (!first)
            errorf("eUICustomizator: button template %d of '%s' embeds no asset with a node", i % _perPage,
                   _rootAssetFilename.c_str());
        first->_pressedAction = eString::format("button%d", i);
        _buttonsNode->addChild(clone.get());
        // _buttons holds plain pointers; once the local reference ends, it is the area that keeps
        // the clone alive.
        _buttons.push(clone.get());
        _velocity.push(0.0f);
        _angle.push(0.0f);
        // Differing masses keep the buttons from swinging in step.
        _mass.push(1.0f + 0.5f * randFloat());
        _restPositions.push(rest);
    }

    // The buttons beyond the first page, divided by _buttonsPerColumn and rounded up: 18 buttons
    // with 9 a page and 3 a column give (3 + 18 - 9 - 1) / 3 = 3. Effect k slides the area from k
    // page widths to k + 1, and played in reverse it brings the area back, so one effect serves
    // both directions.
    _moveEffectCount = (_buttonsPerColumn + count - _perPage - 1) / _buttonsPerColumn;
    const float width = _scrollStep * float(_buttonsPerRow);
    for (int k = 0; k < _moveEffectCount; ++k) {
        eRef<eUIMoveEffect> move(new eUIMoveEffect(nullptr, _buttonsNode, 0.7f,
                                                   ePoint2(-float(k) * width, 0.0f),
                                                   ePoint2(-float(k + 1) * width, 0.0f)));
        move->setInterpolationType(eUISimpleEffect::EASE);
        addEffect(eString::format("move%d", k), move.get(), eString(), eString(), true);
    }
    collectNodes();
}

// Draws at most one preview per call, and only on request: it dresses the actor in choice
// _nextPreview, poses it, renders it into that choice's target, then puts transforms and
// sub-actors back. What changes after beginPreview has to be undone before the function ends, so
// any new early return belongs above that call.
void eUICustomizator::onPostTick() {
    eUIAsset* asset = rootAsset();
    eUINode* first =
        asset && asset->_nodes.count() > 0 ? static_cast<eUINode*>(asset->_nodes[0].get()) : nullptr;
    if (!_previewRequested || !isVisible() || !first || first->getBlend() == 0.0f || !_customizator)
        return;
    eNode* cameraNode = _customizator->getPartCamera(_partIndex);
    if (!cameraNode) {
        // The warning comes once per part, as selectPart and restart clear the flag. The request
        // stays pending on this path.
        if (!_cameraWarned) {
            eString name = _customizator->getPartName(_partIndex);
            warningf("No camera for %s", name.c_str());
            const eCustomizationPart* part = _customizator->getPartEnum(_partIndex)
                                                 ? _customizator->bank->_parts[_partIndex].get()
                                                 : nullptr;
            if (part && !part->_requireCamera)
                warningf("Customization part %s has field _requireCamera set on false", name.c_str());
            _cameraWarned = true;
        }
        std::printf("NO camera...\n");
        return;
    }
    auto* camera = cameraNode->isKindOf(&eCamera::typeInfo) ? static_cast<eCamera*>(cameraNode) : nullptr;
    eRef<eCamera> observer(new eCamera);
    eINgEnumDesc* values = _customizator->getPartEnum(_partIndex);
    const int valueCount = values ? values->getCount() : 0;
    _customizator->beginPreview();

    // The preview dresses and poses the actor; its transforms go back as they were afterwards.
    struct SavedTransform {
        eTransform* node;
        eSRP local, world, previousWorld;
    };
    std::vector<SavedTransform> saved;
    eArray<eNode*> transforms;
    if (_target)
        collectNodesByNameStartsWith(transforms, _target, eString(), &eTransform::typeInfo);
    for (eNode* node : transforms) {
        auto* t = static_cast<eTransform*>(node);
        saved.push_back({t, t->getLocalSRP(), t->getWorldSRP(), t->getPrevWorldSRP()});
    }
    if (_target)
        sendMsg(_target, "preRenderCustomization");
    // Sub-actors hold still for the picture; only those that were running are resumed.
    std::vector<ePivot*> paused;
    for (const eRef<ePivot>& sub : _subActors)
        if (!sub->animation()->isFrozen()) {
            sub->pauseAnim();
            paused.push_back(sub.get());
        }
    if (_target && _posePivot)
        _target->evaluateChildren(_posePivot->animation());

    const int targets = previewTargetCount(_perPage);
    if (targets > 0) {
        const int i = _nextPreview % targets;
        eRenderToBitmapHelper* renderer = _renderer.get();
        if (renderer && i < renderer->targetCount())
            renderer->begin(0.2f, 0.2f, 0.2f, 0.0f);
        // Repeats the test that guarded begin, so that draw and end run only when the target was
        // begun.
        const bool rendering = renderer && i < renderer->targetCount();
        if (i < _buttons.count()) {
            eUIImage* image = previewImageOf(_buttons[i]);
            if (rendering && image && image->getMaterial()) {
                eRef<eMaterial> shown = renderer->showInMaterial(image->getMaterial(), i);
                image->setMaterial(shown.get());
            }
            eTransform* aim = camera ? camera->getCameraTarget() : nullptr;
            if (aim && i < valueCount && std::size_t(i) < _choices.size()) {
                _customizator->setSelection(_choices[std::size_t(i)]);
                _customizator->performCustomization(true, false);
                const ePoint3 from = camera->getWorldSRP().position;
                observer->setPosition(from);
                observer->setViewDir(aim->getWorldSRP().position - from);
                observer->setNearFar(4.0f, 600.0f);
                // The factor is 180 / pi and turns radians into degrees: 0.8 becomes about 45.8.
                observer->setFov(camera->getFovX() * 57.2957763671875f);
                if (rendering)
                    renderer->draw(renderLink().drawContext(), _target, observer.get());
                decorateButton(i);
            }
            // Playing "hide" backwards reveals the button that showChoices had hidden. It also
            // happens when no picture could be drawn, so a button does not stay hidden for want of
            // a camera target.
            playButtonEffect(i, "hide", false, false);
        }
        if (rendering)
            renderer->end(i);
    }
    ++_nextPreview;
    // step waits until this timer reaches 2 seconds before it asks for the next preview. A page of
    // nine whose first preview showChoices requests at once is therefore complete after about 16
    // seconds.
    _previewTimer = 0.0f;
    _previewRequested = false;

    for (const SavedTransform& t : saved) {
        t.node->setSRP(t.local);
        t.node->setWorldSRP(t.world);
        t.node->setPrevWorldSRP(t.previousWorld);
        t.node->markBoundDirty();
    }
    for (ePivot* sub : paused) {
        // A resumed sub-actor is evaluated at once, so its children do not keep the picture's pose
        // until its next update.
        sub->resumeAnim();
        sub->evaluateChildren(sub->animation());
    }
    _customizator->endPreview();
}

// Two pages' worth of targets: 2 x 9 = 18 or 2 x 8 = 16. The zero for other page sizes makes
// onPostTick use up a request without drawing.
int previewTargetCount(int perPage) {
    return perPage == 9 ? 18 : perPage == 8 ? 16 : 0;
}

// Sets the button's lock mark and tooltip from its choice's condition. The marks are played
// backwards first, because the same buttons serve one part after another and may still carry the
// last part's marks. A choice without a slot stops there and shows none.
void eUICustomizator::decorateButton(int i) {
    if (i < 0 || i >= _buttons.count())
        return;
    for (const char* mark : {"show_crown", "show_grad", "show_stars"})
        playButtonEffect(i, mark, false, false);
    eUINode* first = firstRootOf(_buttons[i]);
    if (first)
        first->_tooltip = eString();
    const eUnlockSlot* slot = findSlot(choiceValue(i));
    if (!slot || slot->condition < 0 || slot->condition >= _conditions.count())
        return;
    const eUnlockCondition& c = _conditions[slot->condition];
    const bool unlocked = holds(c, slot->condition);
    auto lockWith = [&](const char* mark, const char* tooltip) {
        playButtonEffect(i, mark, !unlocked, false);
        playButtonEffect(i, "unlock", unlocked, false);
        if (!unlocked && first)
            first->_tooltip = eString(tooltip);
    };
    // 247 and 248 are the cells that buildConditions gives COMPLETED_QUIZ and GAME_FINISHED; the
    // numbers must change in both places together.
    if (c.cell == 247) {
        lockWith("show_grad", "tooltip_quiz_unlock");
    } else if (c.cell == 248) {
        lockWith("show_crown", "tooltip_game_unlock");
    } else if (slot->condition == 0) {
        eUIAsset* asset = assetOf(_buttons[i]);
        if (asset && asset->findEffectByName(eString("show_stars")))
            playButtonEffect(i, "unlock", true, false);
    } else if (unlocked) {
        playButtonEffect(i, "unlock", true, false);
    } else {
        playButtonEffect(i, "show_stars", true, false);
        for (const char* mark : {"show_crown", "show_grad", "unlock"})
            playButtonEffect(i, mark, false, false);
        if (first)
            first->_tooltip = c.tooltip;
        eUINode* stars = first && first->childCount() > 8 ? first->child(8) : nullptr;
        const eRoleColour colour = theUICustomizatorMedia.getRoleColour(c.cell);
        for (int k = 0; stars && k < 5 && k < stars->childCount(); ++k) {
            eUINode* star = stars->child(k);
            if (k >= c.threshold) {
                star->setCurrentBlend(0.0f);
                continue;
            }
            // Centres the visible stars around x = 0, 22 units apart: threshold 3 gives -22, 0 and
            // 22, threshold 2 gives -11 and 11. Stars from the threshold upwards are blended out
            // above.
            star->setLeftTop(ePoint2(float(1 - c.threshold) * 11.0f + 22.0f * float(k), 41.0f));
            star->setCurrentBlend(1.0f);
            eUINode* tint = star->childCount() > 3 ? star->child(3) : nullptr;
            if (tint && tint->isKindOf(&eUIImage::typeInfo))
                static_cast<eUIImage*>(tint)->setColor(colour.r, colour.g, colour.b);
        }
    }
}

// The callback and the custom drawing are unhooked before the pointers they work with are cleared
// and before the base class ends the screen.
void eUICustomizator::end(Actor* owner, State* state) {
    if (theApplication)
        theApplication->removePostTickCallback(this);
    if (_buttonsNode)
        _buttonsNode->setCustomDrawChildren(nullptr);
    _buttonsNode = nullptr;
    _leftArrow = _rightArrow = nullptr;
    _buttons = eArray<eUINode*>();
    eUIRoot::end(owner, state);
}

void eUICustomizator::restart() {
    eUIRoot::restart();
    _cameraWarned = false;
    _choices.assign(MAX_CHOICES, CustomizatorSelection());
    _subActors = eArray<eRef<ePivot>>();
    if (_target) {
        eArray<eNode*> found;
        collectNodesByNameStartsWith(found, _target, eString("#subActor"), &ePivot::typeInfo);
        for (eNode* node : found)
            _subActors.pushRef(static_cast<ePivot*>(node));
    }
    selectPart(_partIndex);
    _previewTimer = 0.0f;
}

bool eUICustomizator::postEdit() {
    // Going back to the first choice of the visible range has its previews drawn again after an
    // edit, and with them the lock marks, which decorateButton sets during a preview.
    _nextPreview = _rangeStart;
    return eUIRoot::postEdit();
}

const CustomizatorSelection& eUICustomizator::choice(int i) const {
    return _choices[std::size_t(i)];
}

std::int32_t eUICustomizator::choiceValue(int i) const {
    if (i < 0 || std::size_t(i) >= _choices.size() || _partIndex < 0 ||
        _partIndex >= CustomizatorSelection::PARTS)
        return -1;
    return _choices[std::size_t(i)].values[_partIndex];
}

std::int32_t eUICustomizator::currentValue() const {
    if (!_customizator || _partIndex < 0 || _partIndex >= CustomizatorSelection::PARTS)
        return -1;
    return _customizator->selection.values[_partIndex];
}

void eUICustomizator::selectPart(int part) {
    _cameraWarned = false;
    _partIndex = part;
    _page = 0;
    _nextPreview = 0;
    _choices.clear();
    CustomizatorSelection current;
    if (_customizator)
        _customizator->getSelection(current);
    eINgEnumDesc* values = _customizator && part >= 0 && part < CustomizatorSelection::PARTS
                               ? _customizator->getPartEnum(part)
                               : nullptr;
    // A part's enumeration is the bank's part itself.
    const eCustomizationPart* bankPart = values ? _customizator->bank->_parts[part].get() : nullptr;
    for (int j = 0; values && j < values->getCount() && int(_choices.size()) < MAX_CHOICES; ++j) {
        std::int32_t key = values->getItemValue(j);
        const eCustomizationPredef* predef = bankPart ? bankPart->findPredef(key) : nullptr;
        if (predef && predef->_private)
            continue;
        // Each choice is the whole current selection with this one part exchanged, so a press can
        // apply it as it stands without touching the other parts.
        CustomizatorSelection offered = current;
        offered.values[part] = key;
        _choices.push_back(offered);
    }
    _offered = int(_choices.size());
    // Padding gives each button index a valid entry. Padded entries carry the current value and
    // would look chosen, so code that compares choices must stop at _offered.
    while (_choices.size() < std::size_t(MAX_CHOICES))
        _choices.push_back(current);
    if (_target)
        refreshButtons();
    // One very large step runs the hide effects to their end, so both arrows start out hidden.
    for (eUIEffect* arrow : {_leftArrow, _rightArrow})
        if (arrow)
            arrow->advance(100.0f);
    if (_buttonsNode)
        _buttonsNode->setOffset(ePoint2(0.0f, 0.0f));
    // Reset together with the area's offset; otherwise step would read the jump as scroll speed
    // and set the buttons swinging.
    _previousOffset = ePoint2(0.0f, 0.0f);
    _rangeStart = 0;
    _rangeEnd = std::min(_perPage, _offered);
}

void eUICustomizator::showChoices() {
    _previewRequested = true;
    playAssetEffect(eString("root"), eString("show"), true, false);
    for (int i = 0; i < _offered && i < _buttons.count(); ++i)
        playButtonEffect(i, "hide", true, false);
    _rangeStart = 0;
    _rangeEnd = std::min(_perPage, _offered);
}

// i must be a valid index into _buttons, as nothing here checks it. An effect the embedded asset
// lacks is skipped, so templates need not carry each mark.
void eUICustomizator::playButtonEffect(int i, const char* effect, bool forward, bool restart) {
    eUIAsset* asset = assetOf(_buttons[i]);
    eString name(effect);
    if (asset && asset->getEffect(name, false))
        asset->playEffect(name, forward, restart);
}

void eUICustomizator::refreshButtons() {
    const int first = _perPage * _page;
    const std::int32_t current = currentValue();
    for (int i = 0; i < _buttons.count(); ++i) {
        eUINode* button = _buttons[i];
        button->setEnabled(i >= first && i < first + _perPage);
        if (i < _offered) {
            button->setBlend(1.0f);
            playButtonEffect(i, "setchosen", choiceValue(i) == current, false);
        } else {
            button->setBlend(0.0f);
        }
    }
    _canScrollLeft = _page > 0;
    // Pages are rounded up: 10 choices at 9 a page make (10 + 8) / 9 = 2 pages, so page 0 can
    // scroll right and page 1 cannot.
    _canScrollRight = _perPage > 0 && _page + 1 < (_offered + _perPage - 1) / _perPage;
}

void eUICustomizator::update(eAnimate* animation) {
    eUIRoot::update(animation);
    step(animation ? animation->frameStep() / eAnimate::FRAMES_PER_SECOND : 1.0f / 30.0f);
}

void eUICustomizator::step(float dt) {
    eUIAsset* asset = rootAsset();
    eUINode* first =
        asset && asset->_nodes.count() > 0 ? static_cast<eUINode*>(asset->_nodes[0].get()) : nullptr;
    if (first && first->getBlend() > 0.0f && dt > 0.0f && _buttonsNode) {
        ePoint2 offset = _buttonsNode->getOffset();
        float v = (offset.x - _previousOffset.x) / dt;
        _previousOffset = offset;
        // The factors come to -0.000625 per unit of scroll speed, so the push is opposed to the
        // movement: a scroll at -320 units a second pushes with 0.2.
        float push = v * 1.25f / -100.0f * 0.15f / 3.0f;
        for (int i = 0; i < _buttons.count(); ++i) {
            // A damped spring: 0.15 pulls the angle back to 0 and 0.2 brakes it. The angle below
            // uses the velocity just computed, which keeps such a swing steadier than using the
            // old one, so the two lines must stay in this order.
            _velocity[i] += dt * (push - 0.15f * _angle[i] - 0.2f * _velocity[i]) / _mass[i];
            _angle[i] += dt * _velocity[i] / _mass[i];
            const ePoint2& rest = _restPositions[i];
            // The button moves on a circle of radius 15 that passes through its rest position at
            // angle 0. An angle of 0.2 shifts it by about 3.0 in x and -0.3 in y.
            _buttons[i]->setLeftTop(
                ePoint2(rest.x + 15.0f * std::sin(_angle[i]), rest.y + 15.0f * std::cos(_angle[i]) - 15.0f));
            _buttons[i]->setRuntimeRotation(_angle[i] * 57.2957763671875f);
        }
        // The arrow effects hide the arrows, so a negative step brings an arrow back.
        if (_leftArrow)
            _leftArrow->advance(_canScrollLeft ? -dt : dt);
        if (_rightArrow) {
            // While previews of the range are still to come, the right arrow may hide but not
            // appear; it is revealed once _nextPreview has reached _rangeEnd.
            if (_nextPreview < _rangeEnd) {
                if (!_canScrollRight)
                    _rightArrow->advance(dt);
            } else {
                _rightArrow->advance(_canScrollRight ? -dt : dt);
            }
        }
    }
    _previewTimer += dt;
    if (_previewTimer >= 2.0f && _nextPreview < _rangeEnd && !_previewRequested)
        _previewRequested = true;
}

void eUICustomizator::processAction(const eString& action) {
    if (action == "scrollLeft" || action == "scrollRight") {
        const bool right = action == "scrollRight";
        const int n = _page + (right ? 1 : -1);
        if (n >= 0 && n <= _moveEffectCount) {
            // Going from page 0 to page 1 plays move0 forwards, and going back plays the same
            // move0 in reverse.
            playEffect(eString::format("move%d", right ? n - 1 : n), right ? 0 : 1, true);
            _page = n;
            refreshButtons();
        }
        // _page is already the new page here. With 14 choices at 9 a page, scrolling right gives
        // the range 9 to 14 and scrolling back left 0 to 9. _nextPreview stays where it is, so
        // going back does not redraw finished previews.
        _rangeStart = right ? _rangeEnd : _perPage * _page;
        _rangeEnd = _rangeStart + std::min(_perPage, _offered - _rangeStart);
        return;
    }
    if (action.startsWith("button")) {
        const char* p = action.c_str();
        while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p)
            pressButton(std::atoi(p));
        return;
    }
    eUIRoot::processAction(action);
}

void eUICustomizator::pressButton(int n) {
    if (n < 0 || n >= _offered || n >= _buttons.count() || !_customizator)
        return;
    if (!isPressUnlocked(choiceValue(n)))
        return;
    _customizator->setSelection(_choices[std::size_t(n)]);
    _customizator->performCustomization(false, true);
    // Read only after the selection has been applied, because it comes from the customizator
    // itself.
    const std::int32_t current = currentValue();
    for (int b = 0; b < _offered && b < _buttons.count(); ++b) {
        if (choiceValue(b) == current) {
            playButtonEffect(b, "setchosen", true, true);
            playButtonEffect(b, "show_price", false, false);
        } else {
            playButtonEffect(b, "setchosen", false, false);
        }
    }
    refreshButtons();
}

// Draws the children in order but holds back the largest until last, so that an enlarged button
// covers its neighbours. Size is the squared world scale of the button's first inner node; on a
// tie the earlier child counts as the largest. Children without such a node are drawn in the first
// pass and never held back.
void drawLargestButtonLast(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                           const eUIRect& clip, float blend) {

    int top = -1;
    float largest = -1.0f;
    for (int i = 0; i < children.count(); ++i) {
        eUINode* first = firstRootOf(static_cast<eUINode*>(children[i].get()));
        if (!first)
            continue;
        ePoint2 scale = first->getWorldScale();
        float size = scale.x * scale.x + scale.y * scale.y;
        if (size > largest) {
            largest = size;
            top = i;
        }
    }
    for (int i = 0; i < children.count(); ++i)
        if (i != top)
            if (auto* node = static_cast<eUINode*>(children[i].get()))
                node->draw(context, clip, blend);
    if (top >= 0)
        static_cast<eUINode*>(children[top].get())->draw(context, clip, blend);
}

void eUICustomizator::drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                                   const eUIRect& clip, float blend) {
    drawLargestButtonLast(context, children, clip, blend);
}

int eUICustomizator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUICustomizator;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumBoolProp("useActorAsTarget", propertyOffset(&C::_useActorAsTarget), false);
        v->enumIntProp("buttonsPerRow", propertyOffset(&C::_buttonsPerRow), 3);
        v->enumIntProp("buttonsPerColumn", propertyOffset(&C::_buttonsPerColumn), 3);
        v->enumEvent("preRenderCustomization", nullptr);
    }
    return eUIRoot::meta(object, msg);
}

/*
 * Runs one screen as a script gadget, joining an asset's node tree, a table of named effects and
 * the player's input. begin() fills the effect table and node lists; each updateFrames() then
 * advances the playing effects, handles input, starts at most one queued effect and updates the
 * asset. Results reach the script as "action" and "endPlayEffect" messages, which may re-enter the
 * screen and even end it. Playing entries are indices into the effect table, and the node lists
 * hold plain pointers into the asset, so they must be emptied or rebuilt together with what they
 * refer to.
 */
#include "ui/ui_root.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/material/reachable_bitmaps.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "lang/editabler.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"
#include "sound/sound_device.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eUIRoot, Gadget, eCreate<eUIRoot>, eUIRoot::meta);

namespace {

constexpr eErrorSite NODE_NOT_FOUND{"UIRoot", 343};
constexpr eErrorSite EFFECT_NOT_FOUND{"UIRoot", 426};

} // namespace

eUIRoot::eUIRoot() = default;

eUIRoot::~eUIRoot() {
    // The drawer holds screens unowned; one that is gone must not be drawn.
    theUIDrawer.unregisterRoot(this);
}

// Setting a different asset leaves the node lists empty until collectNodes() runs; setting the
// same one keeps them.
void eUIRoot::setRootAsset(eUIAsset* asset) {
    // What was collected points into the asset being let go.
    if (asset != _rootAsset.get()) {
        _assets.clear();
        _namedNodes.clear();
        _actionNodes.clear();
        _observedNodes.clear();
        _navigationOrder.clear();
    }
    _rootAsset = asset;
}

eUIAsset* eUIRoot::rootAsset() const {
    eRefCounter* asset = _rootAsset.get();
    return asset && asset->isKindOf(&eUIAsset::typeInfo) ? static_cast<eUIAsset*>(asset) : nullptr;
}

Actor* eUIRoot::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!isOverlay())
        loadInterfaceSounds();
    // What an earlier run left playing belongs to an effect table that is gone.
    _playing.clear();
    _queue.clear();
    // The screen's own effect is entered as "restart", the name restart() looks for and plays. It
    // is added with blocksInput on, so input is held back while it is the first playing entry.
    _ownEffect = new eUIParallelEffect(nullptr);
    addEffect(eString("restart"), _ownEffect.get(), eString(), eString(), true);
    _blocksInput = true;
    _navigationMode = 1;
    _enabled = true;
    _actionTrace = false;
    // A hosted screen is not registered with the drawer here, and updateFrames() leaves its
    // asset's update out too.
    if (!_hosted && !theUIDrawer.isRegistered(this))
        theUIDrawer.registerRoot(this, _priority);
    if (!_rootAssetFilename.isEmpty()) {
        _rootAsset = loadUIAsset(_rootAssetFilename.c_str()).get();
        if (!_rootAsset)
            errorf("UIAsset '%s' could not be loaded.", _rootAssetFilename.c_str());
        collectNodes();
    }
    return result;
}

// The old references are dropped first, so a screen begun without a current scene has no emitter
// and playInterfaceSound() stays silent.
void eUIRoot::loadInterfaceSounds() {
    _soundEmitter = nullptr;
    _selectSound = _acceptSound = nullptr;
    eScene* scene = eScene::current();
    if (!scene)
        return;
    _soundEmitter = getSceneAmbientSoundEmitter(scene);
    // Samples are read only while a level loads; a screen begun later plays the ones already read,
    // and goes without a sound no screen read before.
    auto sample = [](const char* name) {
        return isSoundLoadingPhase() ? loadSample(name) : findCachedSample(name);
    };
    _selectSound = sample("ui\\_sound\\menu\\select2.wav");
    _acceptSound = sample("ui\\_sound\\menu\\accept2.wav");
}

void eUIRoot::playInterfaceSound(const eRef<eRefCounter>& sample) {
    if (_soundEmitter && sample)
        static_cast<eSndEmiter*>(_soundEmitter.get())
            ->play(static_cast<eSample*>(sample.get()), 1.0f, 1.0f, 0.0f, nullptr, nullptr);
}

void eUIRoot::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    clearNavigation();
    clearEffects();
    // The table is gone, so nothing may go on pointing into it.
    _playing.clear();
    _queue.clear();
    _namedNodes.clear();
    _actionNodes.clear();
}

// updateFrames() takes an empty table as the sign that the screen was ended while one of its
// actions ran.
void eUIRoot::clearEffects() {
    _effects.clear();
    _ownEffect = nullptr;
}

void eUIRoot::clearNavigation() {
    _actionNodes.clear();
    _navigationOrder.clear();
    _observedNodes.clear();
    _neighbours.clear();
    _keyBindings.clear();
}

// Only the first entry of the playing list is asked. If a non-blocking effect was started first
// and a blocking one after it, input stays allowed until the first ends and the second moves to
// the front.
bool eUIRoot::inputAllowed() const {
    if (_blocksInput && _playing.count() > 0 && _effects[_playing[0].index].blocksInput)
        return false;
    return _steeringEnabled;
}

// The control type is tested when the binding is added, so bindings offered under another control
// type are dropped, not kept for a later switch.
void eUIRoot::addKeyBinding(int button, const eString& action) {
    if (padControlType() == 1)
        _keyBindings.push(eUIKeyBinding{button, action, false});
}

// Only the node is kept. The order of these calls becomes the pad's navigation order once
// collectNodes() has turned the nodes into indices.
void eUIRoot::addObservedAction(const eString&, eUINode* node, eUIEffect*, bool, bool, const eString&,
                                const eString&) {
    if (node)
        _observedNodes.push(node);
}

void eUIRoot::resetNeighbourTable() {
    for (eUINeighbours& record : _neighbours)
        record = eUINeighbours();
}

// The selection goes through two lists: with a navigation order of {4, 2} and selection 1, the
// action comes from _actionNodes[2]. Both indices are checked, and a miss gives an empty string.
eString eUIRoot::getSelectedAction() const {
    if (_navigationOrder.count() == 0 || _selection < 0 || _selection >= _navigationOrder.count())
        return eString();
    const int node = _navigationOrder[_selection];
    return node >= 0 && node < _actionNodes.count() ? _actionNodes[node]->_pressedAction : eString();
}

// Returns how far to move within _navigationOrder, 0 for no move. Mode 0 follows the stick's x and
// mode 1 its y, one entry at a time; mode 2 looks the target up in the neighbour table.
int eUIRoot::navigationStep() const {
    const float x = getPadLeftX(), y = getPadLeftY();
    if (_navigationMode == 0)
        return x > 0.5f ? 1 : x < -0.5f ? -1 : 0;
    if (_navigationMode == 1)
        return y < -0.5f ? 1 : y > 0.5f ? -1 : 0;
    if (_navigationMode != 2)
        return 0;
    // The direction indexes next[]: 0 for negative x, 1 for positive x, 2 for positive y, 3 for
    // negative y. Later tests overwrite earlier ones, so on a diagonal the x axis wins.
    int direction = -1;
    if (y > 0.5f || isPadButtonDown(12))
        direction = 2;
    if (y < -0.5f || isPadButtonDown(15))
        direction = 3;
    if (x < -0.5f || isPadButtonDown(13))
        direction = 0;
    if (x > 0.5f || isPadButtonDown(14))
        direction = 1;
    // Only a position that was given a record has neighbours.
    if (direction < 0 || _selection < 0 || _selection >= _neighbours.count())
        return 0;
    // The table holds absolute positions, with -1 for no neighbour, while the caller adds a step
    // to the selection. From selection 5 a target of 2 returns -3, and 5 - 3 lands on 2.
    const int target = _neighbours[_selection].next[direction];
    return target == -1 ? 0 : target - _selection;
}

// Runs cancel and accept first, then moves the pad selection, then works out selection and press
// for each action node, and last runs the key bindings. An action may start an effect that blocks
// input, so inputAllowed() is asked again between these steps rather than once at the top.
void eUIRoot::processInput(float dt) {
    const int control = padControlType();
    const bool pointerControl = control == 0;
    // A locked screen reads the button as up, which also clears its latch. A button still held
    // when the lock goes therefore counts as a new press; accept below behaves the same way.
    const bool cancelDown = isPadButtonDown(1) && !_inputLocked;
    if (inputAllowed() && cancelDown && !_cancelLatch)
        runAction(eString("cancel"));
    const bool acceptDown = isPadButtonDown(0) && !_inputLocked;
    if (inputAllowed() && acceptDown && !_acceptLatch)
        runAction(eString("accept"));
    if (!pointerControl && inputAllowed()) {
        const int d = navigationStep();
        if (!_navigationLatch && d != 0 && _navigationOrder.count() > 0) {
            // The selection wraps at both ends: with 4 entries, 3 + 1 becomes 0 and 0 - 1 becomes
            // 3.
            int n = _selection + d;
            if (n < 0)
                n = _navigationOrder.count() - 1;
            else if (n >= _navigationOrder.count())
                n = 0;
            const int node = _navigationOrder[n];
            // A hidden or disabled target leaves the selection where it is; the step is not
            // carried on to the entry after it.
            if (node >= 0 && node < _actionNodes.count() && _actionNodes[node]->isEnabledInTree() &&
                _actionNodes[node]->getGlobalBlend() != 0.0f) {
                playInterfaceSound(_selectSound);
                _selection = n;
            }
        }
        // The stick must return to neutral before it moves the selection again, so holding it
        // moves one entry. While input is blocked the latch keeps its last value.
        _navigationLatch = d != 0;
    }
    const ePoint2 pad = getPadPointer();
    const ePoint2 pointer(pad.x * uiScreenWidth(), pad.y * uiScreenHeight());
    // Select and deselect actions are gathered here and run after the loop, so every deselect
    // comes before any select, whatever the order of the nodes, and the latches are already up to
    // date when the script hears of them.
    eArray<eUINode*> deselected;
    eArray<eUINode*> selectedNow;
    bool allowed = true;
    for (int i = 0; i < _actionNodes.count(); ++i) {
        eUINode* node = _actionNodes[i];
        bool raw = false;
        if (node->getGlobalBlend() != 0.0f && node->isEnabledInTree()) {
            // Set once any action node is visible and enabled. The pointer's position plays no
            // part.
            _pointerOverNode = true;
            if (pointerControl) {
                const ePoint2 box = node->getMaxSpace();
                const ePoint2 scale = node->getStaticScale();
                const ePoint2 size(scale.x * box.x, scale.y * box.y);
                // _selectArea shrinks the hit box about its centre: a width of 200 with 0.5 gives
                // an inset of 50, so hits count from 50 to 150. A value of 1 keeps the whole box.
                const ePoint2 inset(size.x * 0.5f * (1.0f - node->_selectArea.x),
                                    size.y * 0.5f * (1.0f - node->_selectArea.y));
                const ePoint2 tl = node->getScreenLeftTop();
                raw = pointer.x >= tl.x + inset.x && pointer.x <= tl.x + size.x - inset.x &&
                      pointer.y >= tl.y + inset.y && pointer.y <= tl.y + size.y - inset.y;
            } else {
                raw = _navigationOrder.count() > 0 && _selection >= 0 &&
                      _selection < _navigationOrder.count() && _navigationOrder[_selection] == i;
            }
        }
        // Asked again for each node, because an action run for an earlier node may have started a
        // blocking effect.
        allowed = inputAllowed();
        const bool selected = raw && allowed;
        // Driven every frame, selected or not, since an effect of type 0 needs the steps after
        // deselection to play back.
        eUINode::driveEffect(selected, node->onSelectEffect(), node->_processingType, dt);
        if (!selected && node->selectedLatch && !node->_deselectAction.isEmpty()) {
            deselected.push(node);
            theUIDrawer.setTooltipSource(this, node, false);
        }
        if (selected && !node->selectedLatch) {
            if (!node->_selectAction.isEmpty()) {
                selectedNow.push(node);
                theUIDrawer.setTooltipSource(this, node, true);
            }
            if (!node->_pressedAction.isEmpty()) {
                playInterfaceSound(_selectSound);
                theUIDrawer.renewPointerRequest();
            }
        }
        node->selectedLatch = selected;
        // A press needs a fresh accept on a selected node, so sliding onto a node with the button
        // held does not press it. Leaving a pressed node with the button still held counts as its
        // release and runs the depressed action.
        if (selected && acceptDown) {
            if (!_acceptLatch) {
                node->pressedLatch = true;
                if (!node->_pressedAction.isEmpty()) {
                    playInterfaceSound(_acceptSound);
                    runAction(node->_pressedAction);
                }
            }
        } else if (node->pressedLatch) {
            node->pressedLatch = false;
            if (!node->_depressedAction.isEmpty())
                runAction(node->_depressedAction);
        }
        // Uses the raw hit rather than the selection, so the pressed effect keeps going when the
        // action it belongs to has just blocked input.
        eUINode::driveEffect(raw && acceptDown, node->onPressedEffect(), node->_processingType, dt);
    }
    for (eUINode* node : deselected)
        runAction(node->_deselectAction);
    for (eUINode* node : selectedNow)
        runAction(node->_selectAction);
    // allowed holds the answer from the last node of the loop; the second test catches a block set
    // by the select and deselect actions since. When either fails the latches stay as they are, so
    // a key first pressed during the block and still held fires once input returns.
    if (control == 1 && allowed && inputAllowed()) {
        for (eUIKeyBinding& binding : _keyBindings) {
            bool down = isPadButtonDown(binding.button);
            // For these four buttons the left stick counts as well, with the same 0.5 threshold as
            // navigationStep(). Button and stick share one latch, so using both together fires
            // once.
            if (binding.button == 12)
                down = down || getPadLeftY() > 0.5f;
            else if (binding.button == 13)
                down = down || getPadLeftX() < -0.5f;
            else if (binding.button == 14)
                down = down || getPadLeftX() > 0.5f;
            else if (binding.button == 15)
                down = down || getPadLeftY() < -0.5f;
            if (down && !binding.latch) {
                playInterfaceSound(_acceptSound);
                runAction(binding.action);
            }
            binding.latch = down;
        }
    }
    // Stored last, because the node loop above still compares the buttons with the previous
    // frame's state.
    _acceptLatch = acceptDown;
    _cancelLatch = cancelDown;
}

void eUIRoot::onStateEnter(State*) {
    // Allows one more draw, after which draw() raises the state to 2 and shows nothing until
    // updateFrames() sets it back to 0.
    _drawState = 1;
}

void eUIRoot::onStateLeave(State*) {
    _drawState = 1;
}

void eUIRoot::restart() {
    // State 3 keeps the screen undrawn until its first update, and it is the only state in which
    // setVisible() changes the blend.
    _drawState = 3;
    if (eUIAsset* asset = rootAsset())
        asset->restart();
    _playing.clear();
    // Looked up first because playEffect() treats an unknown name as an error, and the table may
    // have no such entry.
    if (findEffect(eString("restart")) >= 0)
        playEffect(eString("restart"), 0, true);
    _blend = 1.0f;
    _selection = 0;
    _acceptLatch = false;
    _navigationLatch = false;
    _steeringEnabled = true;
    _inputLocked = false;
    _enabled = true;
    _cursorWanted = false;
    _pointerOverNode = false;
    _lastAction = eString();
    _visible = true;
}

void eUIRoot::update(eAnimate* animation) {
    // Rescales a step counted at FRAMES_PER_SECOND to one counted at 30 per second: were the
    // constant 60, a step of 2 would give 1. Without an animation the step is 1.
    updateFrames(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

void eUIRoot::updateFrames(float dt) {
    // Set before the enabled test, so a disabled screen is still drawn while its effects, input
    // and asset stand still.
    _drawState = 0;
    if (!_enabled)
        return;
    for (int i = 0; i < _playing.count();) {
        // A copy, because the entry is removed below and the actions may change the list while its
        // values are still needed.
        eUIRootPlaying entry = _playing[i];
        eUIEffect* effect = _effects[entry.index].effect.get();
        // advance() returns the time it did not use. Zero means the effect is still running;
        // anything else means it has ended. An entry without an effect returns the whole step and
        // so ends on its first non-zero step.
        float left = effect ? effect->advance(entry.direction == 0 ? dt : -dt) : dt;
        if (left == 0.0f) {
            ++i;
            continue;
        }
        // The index stays put, since the next entry moves into the freed place.
        _playing.removeAt(i);
        // A held accept must not fire in the frame that ends an effect.
        _acceptLatch = true;
        const eUIRootEffect& ended = _effects[entry.index];
        // Recorded before the messages go out, so a script answering "endPlayEffect" can ask which
        // effect ended and in which direction.
        _lastEffect = ended.name;
        _lastDirection = entry.direction;
        const eString& action = entry.direction == 0 ? ended.forwardEndAction : ended.backwardEndAction;
        // The string is copied because the action may empty the table that ended refers into.
        if (!action.isEmpty())
            runAction(eString(action));
        if (owner())
            sendMsg(owner(), "endPlayEffect");
        // An action or the script may have ended the screen and emptied the table.
        if (_effects.count() == 0)
            return;
    }
    _pointerOverNode = false;
    processInput(dt);
    // The queue waits until nothing is playing and gives up one effect at a time, so two queued
    // effects run one after the other. The entry is removed before it is played.
    if (_playing.count() == 0 && _queue.count() > 0) {
        eUIRootQueued next = _queue[0];
        _queue.removeAt(0);
        playEffect(next.name, next.direction, next.restart);
    }
    if (eUIAsset* asset = rootAsset(); asset && !_hosted)
        asset->update(dt);
}

void eUIRoot::draw(eDrawContext* context) {
    // State 0 draws freely, 1 draws once more, and 2 and 3 draw nothing until the next update.
    if (_drawState >= 2)
        return;
    if (_drawState == 1)
        _drawState = 2;
    uploadReachableBitmaps(_blend > 0.0f ? rootAsset() : nullptr);
    if (eUIAsset* asset = rootAsset(); asset && _blend > 0.0f)
        asset->draw(context, 0.0f, 0.0f, uiScreenWidth(), uiScreenHeight(), _blend);
}

int eUIRoot::findEffect(const eString& name) const {
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i].name == name)
            return i;
    return -1;
}

bool eUIRoot::isPlaying(const eString& name) const {
    for (const eUIRootPlaying& entry : _playing)
        if (_effects[entry.index].name == name)
            return true;
    return false;
}

// An effect already playing keeps its single entry and only changes direction. Its place in the
// list stays the same, which matters because the first entry decides whether input is blocked.
void eUIRoot::playEffect(const eString& name, int direction, bool restart) {
    int index = findEffect(name);
    if (index < 0)
        eErrorfAt(EFFECT_NOT_FOUND, "UIEffect %s not found!", name.c_str());
    eUIRootPlaying* entry = nullptr;
    for (eUIRootPlaying& playing : _playing)
        if (playing.index == index)
            entry = &playing;
    // push() gives the new entry's index. The pointer is taken after the push and nothing is added
    // while it is in use, as growing the list could move its entries.
    if (!entry)
        entry = &_playing[_playing.push(eUIRootPlaying{index, 0})];
    entry->direction = direction;
    eUIEffect* effect = _effects[index].effect.get();
    if (!effect)
        return;
    if (restart) {
        // A forward restart begins at the start. A backward one is first sent to its end by one
        // large step, which has to exceed the effect's length for the playback to cover all of it.
        if (direction == 0)
            effect->rewind();
        else
            effect->advance(6112.0f);
    }
    effect->advance(0.0f);
}

void eUIRoot::playEffectQueued(const eString& name, int direction, bool restart) {
    _queue.push(eUIRootQueued{name, direction, restart});
}

// Repeated names are numbered. The first "open" keeps its name; a second adds a copy of the first
// as "open0" and itself as "open1"; a third becomes "open2". The plain name goes on finding the
// first effect.
void eUIRoot::addEffect(const eString& name, eUIEffect* effect, const eString& forwardEndAction,
                        const eString& backwardEndAction, bool blocksInput) {
    eString entryName = name;
    int first = findEffect(name);
    if (first >= 0) {
        int k = 1;
        char digits[16];
        auto numbered = [&](int n) {
            std::snprintf(digits, sizeof digits, "%d", n);
            return eString((std::string(name.c_str()) + digits).c_str());
        };
        while (findEffect(numbered(k)) >= 0)
            ++k;
        if (k == 1) {
            // Copied out before the push, which could move the table's storage. The copy refers to
            // the same effect object, so "open" and "open0" share one state.
            eUIRootEffect copy = _effects[first];
            copy.name = numbered(0);
            _effects.push(copy);
        }
        entryName = numbered(k);
    }
    _effects.push(
        eUIRootEffect{eRef<eUIEffect>(effect), forwardEndAction, backwardEndAction, entryName, blocksInput});
}

// The first node of that name wins. An unknown name ends in the error call, so callers such as
// addMessageBox() use the result without a null test.
eUINode* eUIRoot::getNode(const eString& name) const {
    for (eUINode* node : _namedNodes)
        if (node->_name == name)
            return node;
    eErrorfAt(NODE_NOT_FOUND, "eUINode %s not found", name.c_str());
}

// Creates an empty asset when the screen has none. The node enters the name and action lists only
// at the next collectNodes(), so getNode() does not find it before that.
void eUIRoot::addNode(eUINode* node, const ePoint2& leftTop, const ePoint2& maxSpace) {
    if (!rootAsset())
        _rootAsset = new eUIAsset;
    rootAsset()->addNode(node);
    node->setMaxSpaceDeep(maxSpace);
    node->setLeftTop(leftTop);
}

// Walks the tree breadth first, so nodes nearer the root come earlier in the lists and win when
// names repeat. The children of array areas and the assets of xref nodes are followed.
void eUIRoot::collectNodes() {
    _assets.clear();
    _namedNodes.clear();
    _actionNodes.clear();
    eArray<eRefCounter*> queue;
    if (eUIAsset* asset = rootAsset())
        queue.push(asset);
    // Indexed rather than iterated, because the body appends to the queue it is walking.
    for (int next = 0; next < queue.count(); ++next) {
        eRefCounter* object = queue[next];
        if (object->isKindOf(&eUIAsset::typeInfo)) {
            auto* asset = static_cast<eUIAsset*>(object);
            _assets.push(asset);
            for (int i = 0; i < asset->rootCount(); ++i)
                if (eUINode* node = asset->root(i))
                    queue.push(node);
            continue;
        }
        // Assets were handled above and everything else queued is a node, which is what makes this
        // cast valid. Keep that true when queueing anything new.
        auto* node = static_cast<eUINode*>(object);
        if (!node->_name.isEmpty())
            _namedNodes.push(node);
        // A deselect action alone does not make a node an action node.
        if (!node->_pressedAction.isEmpty() || !node->_depressedAction.isEmpty() ||
            !node->_selectAction.isEmpty())
            _actionNodes.push(node);
        if (node->isKindOf(&eUIArrayArea::typeInfo)) {
            for (int i = 0; i < node->childCount(); ++i)
                if (eUINode* child = node->child(i))
                    queue.push(child);
        } else if (node->isKindOf(&eUIXrefNode::typeInfo)) {
            if (eUIAsset* embedded = static_cast<eUIXrefNode*>(node)->asset())
                queue.push(embedded);
        }
    }
    // The pad walks the declared entries in their order; a selection beyond them starts over.
    _navigationOrder.clear();
    // Turns the observed nodes into indices into _actionNodes: observed {B, A} with action nodes
    // {A, B} gives {1, 0}. Observed nodes that are not action nodes drop out. The indices go stale
    // when _actionNodes changes, so both are rebuilt here.
    for (eUINode* observed : _observedNodes)
        for (int i = 0; i < _actionNodes.count(); ++i)
            if (_actionNodes[i] == observed)
                _navigationOrder.push(i);
    if (_selection >= _navigationOrder.count())
        _selection = 0;
}

// "root" names the screen's own asset. Other assets are found by the name of the node that owns
// them, and only once collectNodes() has listed them.
eUIAsset* eUIRoot::findAsset(const eString& name) const {
    if (name == "root")
        return rootAsset();
    for (eUIAsset* asset : _assets)
        if (asset->owner() && asset->owner()->_name == name)
            return asset;
    return nullptr;
}

void eUIRoot::processAction(const eString& action) {
    // Stored before the message, which carries no action name itself; the script reads it back
    // through getActionID().
    _lastAction = action;
    if (owner())
        sendMsg(owner(), "action");
}

void eUIRoot::runAction(const eString& action) {
    if (_actionTrace)
        std::printf("Processing action %s\n", action.c_str());
    processAction(action);
}

void eUIRoot::setVisible(bool visible) {
    _visible = visible;
    // Only between restart() and the first update does the blend follow at once; later this method
    // stores just the flag.
    if (_drawState == 3)
        _blend = visible ? 1.0f : 0.0f;
}

// Unlike getNode(), an unknown name is passed over in silence, and so is a node that is not a text
// area. Only the first node of that name is considered.
void eUIRoot::setTextField(const eString& node, const eWString& text) {
    for (eUINode* named : _namedNodes)
        if (named->_name == node) {
            if (named->isKindOf(&eUITextArea::typeInfo))
                static_cast<eUITextArea*>(named)->setText(text);
            return;
        }
}

void eUIRoot::playAssetEffect(const eString& asset, const eString& effect, bool forward, bool restart) {
    if (eUIAsset* found = findAsset(asset))
        found->playEffect(effect, forward, restart);
    else
        warningf("playAssetEffect: asset '%s' not found.", asset.c_str());
}

void eUIRoot::initAssetEffect(const eString& asset, const eString& effect, bool toStart) {
    eUIAsset* found = findAsset(asset);
    if (!found) {
        warningf("initAssetEffect: asset '%s' not found.", asset.c_str());
        return;
    }
    eUIEffect* named = found->getEffect(effect, false);
    if (!named) {
        warningf("initAssetEffect: effect '%s' not found in asset '%s'.", effect.c_str(), asset.c_str());
        return;
    }
    // One step far larger than an effect's length puts it at its start or its end at once, without
    // entering it in a playing list.
    named->advance(toStart ? -9999999.0f : 9999999.0f);
}

void eUIRoot::breakAssetEffect(const eString& asset, const eString& effect) {
    if (eUIAsset* found = findAsset(asset))
        found->breakEffect(effect);
    else
        warningf("breakAssetEffect: asset '%s' not found.", asset.c_str());
}

bool eUIRoot::isAssetPlayingEffect(const eString& asset, const eString& effect) {
    if (eUIAsset* found = findAsset(asset))
        return found->isPlayingEffect(effect);
    warningf("playAssetEffect: asset '%s' not found.", asset.c_str());
    return false;
}

// Returns null when there is no asset, the name is unknown or the type differs; the last two also
// warn. The setters below write only after a non-null result, which also guarantees that
// rootAsset() is not null.
eMasterField* eUIRoot::findRootEditable(const eString& name, std::int32_t type) {
    eUIAsset* asset = rootAsset();
    if (!asset)
        return nullptr;
    eNgTypeEditabler& editables = asset->editables();
    eMasterField* slot = editables.findEditable(name);
    if (!slot) {
        warningf("Editable param '%s' not found.", name.c_str());
        return nullptr;
    }
    if (slot->descriptor->type != type) {
        warningf("Editable param '%s' found, but is not of type '%s' (got '%s').", name.c_str(),
                 editableTypeName(type).c_str(), editableTypeName(slot->descriptor->type).c_str());
        return nullptr;
    }
    return slot;
}

float eUIRoot::getRootEditableFloat(const eString& name) {
    return eNgTypeEditabler::getFloat(findRootEditable(name, PROPERTY_FLOAT));
}

// Checked here first so that a miss warns with the screen's context; the set then finds it.
void eUIRoot::setRootEditableFloat(const eString& name, float value) {
    if (findRootEditable(name, PROPERTY_FLOAT))
        rootAsset()->editables().setFloat(name, value);
}

void eUIRoot::setRootEditablePoint2(const eString& name, const ePoint2& value) {
    if (findRootEditable(name, PROPERTY_FLOAT2))
        rootAsset()->editables().setFloat2(name, value.x, value.y);
}

void eUIRoot::addMessageBox(const eString& area, const eString& tag, const ePoint2& place, float fontSize,
                            int slideMode) {
    eUINode* node = getNode(area);
    if (!node->isKindOf(&eUIArrayArea::typeInfo)) {
        warningf("eUIRoot::addMessageBox: %s is not an array area", area.c_str());
        return;
    }
    eRef<eUIFactory::eUISmallFrameWithText> box(new eUIFactory::eUISmallFrameWithText(
        nullptr, static_cast<eUIArrayArea*>(node), theLang.convert(tag.c_str()), false, place, fontSize,
        slideMode));
    // The table's reference keeps the appear effect alive after the local box reference goes at
    // the end of this method.
    addEffect(eString("messageBox"), box->appearEffect(), eString(), eString(), false);
    playEffect(eString("messageBox"), 0, true);
}

int eUIRoot::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using R = eUIRoot;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("priority", propertyOffset(&R::_priority), 1.0f);
        v->enumBoolProp("forceCommonGroup", propertyOffset(&R::_forceCommonGroup), false);
        v->enumStringProp("rootAssetFilename", propertyOffset(&R::_rootAssetFilename), nullptr);
        // Each list of script types has to match the method's parameters in number and order, here
        // a string, an int and a bool.
        enumNativeMethod<R>(v, "playEffectQueued", &R::playEffectQueued, ST_VOID, {ST_STR, ST_INT, ST_BOOL});
        enumNativeMethod<R>(v, "playEffect", &R::playEffect, ST_VOID, {ST_STR, ST_INT, ST_BOOL});
        enumNativeMethod<R>(v, "playAssetEffect", &R::playAssetEffect, ST_VOID,
                            {ST_STR, ST_STR, ST_BOOL, ST_BOOL});
        enumNativeMethod<R>(v, "initAssetEffect", &R::initAssetEffect, ST_VOID, {ST_STR, ST_STR, ST_BOOL});
        enumNativeMethod<R>(v, "breakAssetEffect", &R::breakAssetEffect, ST_VOID, {ST_STR, ST_STR});
        enumNativeMethod<R>(v, "isAssetPlayingEffect", &R::isAssetPlayingEffect, ST_BOOL, {ST_STR, ST_STR});
        v->enumEvent("endPlayEffect", nullptr);
        enumNativeMethod<R>(v, "getLastEffect", &R::getLastEffect, ST_STR, {});
        enumNativeMethod<R>(v, "getLastDirection", &R::getLastDirection, ST_INT, {});
        enumNativeMethod<R>(v, "setObservedActive", &R::setObservedActive, ST_VOID, {ST_STR, ST_BOOL});
        enumNativeMethod<R>(v, "setTextField", &R::setTextField, ST_VOID, {ST_STR, ST_WSTR});
        enumNativeMethod<R>(v, "restart", &R::restartFromScript, ST_VOID, {});
        enumNativeMethod<R>(v, "setEnabled", &R::setEnabled, ST_VOID, {ST_BOOL});
        enumNativeMethod<R>(v, "setSteeringEnabled", &R::setSteeringEnabled, ST_VOID, {ST_BOOL});
        enumNativeMethod<R>(v, "setVisible", &R::setVisible, ST_VOID, {ST_BOOL});
        enumNativeMethod<R>(v, "getActionID", &R::getActionID, ST_STR, {});
        v->enumEvent("action", nullptr);
        enumNativeMethod<R>(v, "getRootEditableFloat", &R::getRootEditableFloat, ST_FLOAT, {ST_STR});
        enumNativeMethod<R>(v, "setRootEditableFloat", &R::setRootEditableFloat, ST_VOID, {ST_STR, ST_FLOAT});
        enumNativeMethod<R>(v, "setRootEditablePoint2", &R::setRootEditablePoint2, ST_VOID,
                            {ST_STR, ST_PT2F});
        enumNativeMethod<R>(v, "addMessageBox", &R::addMessageBox, ST_VOID,
                            {ST_STR, ST_STR, ST_PT2F, ST_FLOAT, ST_INT});
    }
    // Every message goes on to the base class, "enum" included, so the inherited properties and
    // methods are listed after these.
    return Gadget::typeInfo.handler()(object, msg);
}

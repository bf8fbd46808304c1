// eUIRoot, the base of every menu and heads-up screen: a script gadget that loads the ".exui"
// asset named by "rootAssetFilename", registers with theUIDrawer at its "priority" when it first
// begins (and takes itself out when it goes), keeps a table of named effects with end actions,
// plays and queues them, and tells its actor's script "endPlayEffect" when one ends and "action"
// when an action runs. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eDrawContext;
class eUIAsset;
class eUIEffect;
class eUINode;
class eUIParallelEffect;
struct eMasterField;

// An effect of the screen's table.
struct eUIRootEffect {
    eRef<eUIEffect> effect;
    eString forwardEndAction;
    eString backwardEndAction;
    eString name;
    bool blocksInput = false;
};
template <>
struct eRelocatable<eUIRootEffect> : std::true_type {};

// The navigation positions around one: left, right, up, down; -1 for none.
struct eUINeighbours {
    int next[4] = {-1, -1, -1, -1};
};
template <>
struct eRelocatable<eUINeighbours> : std::true_type {};

// A pad button that runs an action.
struct eUIKeyBinding {
    int button = 0;
    eString action;
    bool latch = false;
};
template <>
struct eRelocatable<eUIKeyBinding> : std::true_type {};

struct eUIRootPlaying {
    int index = 0;
    // 0 forward, 1 backward.
    int direction = 0;
};
template <>
struct eRelocatable<eUIRootPlaying> : std::true_type {};

struct eUIRootQueued {
    eString name;
    int direction = 0;
    bool restart = false;
};
template <>
struct eRelocatable<eUIRootQueued> : std::true_type {};

class eUIRoot : public Gadget {
    E_CLASS(eUIRoot)

    eUIRoot();
    ~eUIRoot() override;

    // Registers with the drawer once and loads the root asset; a root asset that does not load is
    // fatal.
    Actor* begin(Actor* owner, State* state) override;
    // Drops navigation, the effect table and what plays or waits; keeps the asset.
    void end(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void onStateLeave(State* left) override;
    // Back to the opening state: the asset restarts and the own "restart" effect plays.
    void restart() override;
    void update(eAnimate* animation) override;
    // The frame step in frames of 1/30 s.
    void updateFrames(float dt);

    virtual void draw(eDrawContext* context);
    // A full-screen overlay takes no input: it loads no interface sounds, makes the drawer read no
    // pointer assets and is passed over when the drawer asks the screens for the cursor.
    virtual bool isOverlay() const { return false; }
    // direction 0 forward, 1 backward. An effect that is not in the table is fatal.
    virtual void playEffect(const eString& name, int direction, bool restart);
    virtual void processAction(const eString& action);
    // Accept and cancel, navigation, the action nodes' selection and presses, key bindings.
    virtual void processInput(float dt);
    bool inputAllowed() const;
    void setNavigationMode(int mode) noexcept { _navigationMode = mode; }
    // Only under control type 1.
    void addKeyBinding(int button, const eString& action);
    void resetNeighbourTable();
    eString getSelectedAction() const;
    // The game screens declare their pad navigation through these. The nodes offered here, in
    // order, become the navigation order at the next collectNodes (those that are action nodes:
    // a disabled entry has no action and is passed over); the rest take no effect.
    void addObservedAction(const eString& action, eUINode* node, eUIEffect* effect, bool enabled, bool,
                           const eString&, const eString&);
    void setObservedNeighbour(const eString&, int, const eString&, bool) {}
    void setObservedAction(const eString&) {}
    // Menu entries are not observed: the script method takes its arguments and does nothing.
    void setObservedActive(const eString&, bool) {}
    // The text goes to the first collected text area of that name; another node or none: nothing.
    void setTextField(const eString& node, const eWString& text);
    int selection() const noexcept { return _selection; }
    const eArray<eUINode*>& actionNodes() const noexcept { return _actionNodes; }

    void playEffectQueued(const eString& name, int direction, bool restart);
    // A name already in the table gets the smallest free number appended; the first effect of a
    // name is also reachable with 0 appended.
    void addEffect(const eString& name, eUIEffect* effect, const eString& forwardEndAction,
                   const eString& backwardEndAction, bool blocksInput);
    void clearEffects();
    void clearNavigation();
    // The first collected node of that name; none is fatal.
    eUINode* getNode(const eString& name) const;
    // A root node added by code, given its box and place.
    void addNode(eUINode* node, const ePoint2& leftTop, const ePoint2& maxSpace);
    // The assets, named nodes and action nodes reachable from the root asset, breadth first.
    void collectNodes();
    // "root" or the asset embedded by the cross-reference node of that name.
    eUIAsset* findAsset(const eString& name) const;
    void runAction(const eString& action);

    bool isDrawBlocked() const noexcept { return _drawState >= 2; }
    bool wantsCursor() const noexcept { return _cursorWanted || _pointerOverNode; }
    void setCursorWanted(bool wanted) noexcept { _cursorWanted = wanted; }
    void setBlend(float blend) noexcept { _blend = blend; }
    float getBlend() const noexcept { return _blend; }
    bool isVisible() const noexcept { return _visible; }
    void setVisible(bool visible);
    void setInputLocked(bool locked) noexcept { _inputLocked = locked; }
    bool isInputLocked() const noexcept { return _inputLocked; }
    bool isSteeringEnabled() const noexcept { return _steeringEnabled; }
    void setSteeringEnabled(bool enabled) noexcept { _steeringEnabled = enabled; }
    void setEnabled(bool enabled) noexcept { _enabled = enabled; }
    void setActionTrace(bool on) noexcept { _actionTrace = on; }
    // A screen whose asset another screen embeds and drives: the host draws and advances that
    // asset, so a hosted screen registers with no drawer and leaves the asset alone in its update
    // (drawn twice and advanced twice a frame otherwise).
    void setHosted(bool hosted) noexcept { _hosted = hosted; }
    bool isHosted() const noexcept { return _hosted; }
    eUIAsset* rootAsset() const;
    // A root asset made in code (begin loads the named one).
    void setRootAsset(eUIAsset* asset);
    const eString& getLastEffect() const noexcept { return _lastEffect; }
    int getLastDirection() const noexcept { return _lastDirection; }
    const eString& getActionID() const noexcept { return _lastAction; }
    int effectTableSize() const noexcept { return _effects.count(); }
    // The own "restart" effect, to which code-built screens add what hides their nodes.
    eUIParallelEffect* restartEffect() const noexcept { return _ownEffect.get(); }
    const eString& effectName(int index) const { return _effects[index].name; }
    bool isPlaying(const eString& name) const;
    int queuedCount() const noexcept { return _queue.count(); }
    // The root asset's published editables by name: a float read (0 without a root asset or when
    // it has no float editable of that name, after a warning) and float or float2 writes pushed
    // to every bound field (nothing without a root asset).
    float getRootEditableFloat(const eString& name);
    void setRootEditableFloat(const eString& name, float value);
    void setRootEditablePoint2(const eString& name, const ePoint2& value);
    // A framed message box built in code: the text of the tag at the font size in the named array
    // area of the root asset at place (fractions of the area), sliding in by slideMode (1 from the left, 2
    // from the right, 3 from the top) through the effect "messageBox", which plays at once. The box stays
    // until the asset goes; the restart effect does not park it (a screen that has not updated yet
    // is still playing its restart, which would then hold input for the flash's second). An area
    // that is not an array area: a warning, no box.
    void addMessageBox(const eString& area, const eString& tag, const ePoint2& place, float fontSize,
                       int slideMode);

    // "root" names the root asset, any other name the asset embedded by the node of that name.
    void playAssetEffect(const eString& asset, const eString& effect, bool forward, bool restart);
    bool isAssetPlayingEffect(const eString& asset, const eString& effect);

    static int meta(eObject* object, eMsg* msg);

    float _priority = 1.0f;
    bool _forceCommonGroup = false;
    eString _rootAssetFilename;

protected:
    bool _enabled = true;
    bool _blocksInput = true;
    int _navigationMode = 1;
    bool _acceptLatch = false;
    bool _navigationLatch = false;
    int _selection = 0;

private:
    int findEffect(const eString& name) const;
    int navigationStep() const;
    void initAssetEffect(const eString& asset, const eString& effect, bool toStart);
    void breakAssetEffect(const eString& asset, const eString& effect);
    void restartFromScript() { restart(); }
    // The editable of that name and type, after a warning with the screen's context when there is
    // none; null too without a root asset.
    eMasterField* findRootEditable(const eString& name, std::int32_t type);
    void loadInterfaceSounds();
    void playInterfaceSound(const eRef<eRefCounter>& sample);

    eArray<eUIRootEffect> _effects;
    eArray<eUIRootPlaying> _playing;
    eArray<eUIRootQueued> _queue;
    eRef<eUIParallelEffect> _ownEffect;
    eString _lastEffect;
    int _lastDirection = 0;
    bool _actionTrace = false;
    int _drawState = 0;
    bool _steeringEnabled = true;
    bool _inputLocked = false;
    float _blend = 1.0f;
    bool _visible = true;
    bool _cursorWanted = false;
    bool _pointerOverNode = false;
    eRef<eRefCounter> _rootAsset;
    // The scene's ambient emitter and the select and accept sounds it plays (none without a scene
    // or a sound device).
    eRef<eRefCounter> _soundEmitter;
    eRef<eRefCounter> _selectSound;
    eRef<eRefCounter> _acceptSound;
    eArray<eUIAsset*> _assets;
    eArray<eUINode*> _namedNodes;
    eArray<eUINode*> _actionNodes;
    eString _lastAction;
    eArray<int> _navigationOrder;
    // Not owned: the nodes are the root asset's, and are let go with it.
    eArray<eUINode*> _observedNodes;
    eArray<eUINeighbours> _neighbours;
    eArray<eUIKeyBinding> _keyBindings;
    bool _cancelLatch = false;
    bool _hosted = false;
};

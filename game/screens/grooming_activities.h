// eUIGroomingActivities: the heads-up screen of grooming a horse. An activity bar, an action menu
// per activity (food, brushes, petting) whose items the player drags onto the horse, three heart
// gauges for the stroking, feeding and brushing needs (persistent floats, 0 = cared for), small
// hearts that fly while the horse is stroked, an attention icon and a tutorial arrow. Brush strokes
// trace a ray from the camera through the pointer into the horse set by "setAvatar" (nothing is
// traced before); a hit bursts the action set's particles and lowers the brushing need. Actions the
// screen does not swallow go on to the script as "action". The screen carries the child drawer
// interface of array areas but never installs it. Main thread only.
#pragma once

#include "game/screens/care_support.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/actor.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

class eTransform;
class eUIAsset;
class eUINode;

struct eGroomingParticleSlot {
    eRef<eRefCounter> emitter;
    eRef<eTransform> transform;
    eRef<Actor> lastHit;
    bool used = false;
};
template <>
struct eRelocatable<eGroomingParticleSlot> : std::true_type {};

struct eGroomingTransformNode {
    eRef<eTransform> transform;
    eRef<eUINode> node;
};
template <>
struct eRelocatable<eGroomingTransformNode> : std::true_type {};

class eUIGroomingActivities : public eUIRoot, public eUIArrayArea::ICustomDrawChildren {
    E_CLASS(eUIGroomingActivities)

    static constexpr int HEART_COUNT = 30;
    static constexpr int PARTICLE_SLOTS = 4;
    static constexpr int MAX_TRACES = 7;

    eUIGroomingActivities();
    ~eUIGroomingActivities() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // One frame of dt time units, with the pointer in fractions of the screen and pad button 0.
    void step(float dt, const ePoint2& pointer, bool buttonDown);
    void processAction(const eString& action) override;
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    // The script interface.
    void activateNode(const eString& name, bool on);
    void showNodes(bool show);
    void showActions(const eString& actionSet, bool show);
    void showIcon(eRefCounter* target, bool show);
    void showArrow(bool inMenu, const eString& nodeName, const eString& actionName);
    void setAvatar(Actor* avatar);
    int getRandomNum();
    void setMovingEnabled(bool on) { _movingEnabled = on; }
    void setPfFeeding(int pf) { _pfFeeding = pf; }
    void setPostExclamation(bool on) { _postExclamation = on; }
    bool isExitGrooming() { return _exitGrooming; }
    void setUpTargets(const eString& nodeName, int count);
    void setUpCurves(float speed, float spread, const ePoint2& p0, const ePoint2& p1, const ePoint2& p2,
                     const ePoint2& p3);
    void startStroking();
    void finishEating();
    void bonusEating();
    void setTargetTransform(eTransform* transform, const eString& nodeName);
    bool isStroking();

    // A brush stroke at the pointer: the traced point and actor (null when nothing was hit), and
    // how many traces it took.
    struct BrushTrace {
        Actor* actor = nullptr;
        ePoint3 point{0.0f, 0.0f, 0.0f};
        int traces = 0;
    };
    BrushTrace traceBrush(const ePoint2& pointer);

    // Read by tests.
    float need(int pf);
    const eString& currentActions() const noexcept { return _currentActions; }
    int selectedActionSet() const noexcept { return _selectedActionSet; }
    int heldIndex() const noexcept { return _heldIndex; }
    bool isDragging() const noexcept { return _dragging; }
    bool isEatingLocked() const noexcept { return _eatingLock; }
    bool isMenuShown() const noexcept { return _menuShown; }
    float fallTime() const noexcept { return _fallTime; }
    const eArray<eCareHeart>& hearts() const noexcept { return _hearts; }
    const eArray<ePoint2>& pointerSamples() const noexcept { return _pointerSamples; }
    const eArray<eGroomingParticleSlot>& particleSlots() const noexcept { return _slots; }
    const eArray<eRef<eUINode>>& menuButtons() const noexcept { return _menuButtons; }
    const eArray<eRef<eUINode>>& menuItems() const noexcept { return _menuItems; }
    float bonusGained() const noexcept { return _bonusGained; }

    static int meta(eObject* object, eMsg* msg);

    float _iconWidth = 75.0f;
    float _iconHeight = 75.0f;
    float _spaceWidth = 5.0f;
    float _spaceHeight = 0.0f;
    Gadget* _extraAlbox = nullptr;
    eString _brushingParticle;
    eString _feedingParticle;
    int _pfStroking = 29;
    int _pfFeeding = 30;
    int _pfBrushing = 31;

private:
    void playAsset(const eString& effect, bool forward, bool restart);
    void playAsset(const char* effect, bool forward, bool restart = false) {
        playAsset(eString(effect), forward, restart);
    }
    bool assetPlaying(const char* effect);
    void setNeed(int pf, float value);
    void showGauges();
    bool activityEnabled(const char* name) const;
    void openActionMenu();
    void showFoodCount(eUINode* button);
    void loadParticleSlots();
    void startDrag(int index);
    void hover(const eString& action);
    void drop();
    void tryFeeding();
    void brushStroke(const ePoint2& pointer);
    void fadeHeld();
    void moveHeld(float dt, const ePoint2& pointer, bool buttonDown);
    void followTargets();
    void strokeStep(float dt, const ePoint2& pointer);
    void flyHearts();
    eUINode* heldItem() const;
    eUIAsset* heldItemAsset() const;
    eUINode* openMovingNode() const;

    eRef<eUINode> _activitiesNode;
    eRef<eUINode> _targetNode;
    eRef<eUINode> _actionsNode;
    eRef<eUINode> _actionsMovingNode;
    eRef<eUINode> _exclamationIconNode;
    eRef<eUINode> _postExclamationNode;
    eArray<eRef<eUINode>> _activityNodes;
    eArray<bool> _activityEnabled;
    eArray<eRef<eUINode>> _actionNodes;
    eArray<eRef<eUINode>> _movingNodes;
    eArray<eRef<eUINode>> _menuButtons;
    eArray<eRef<eUINode>> _menuItems;
    eString _currentActions;
    eString _arrowAction;
    int _selectedActionSet = -1;
    int _heldIndex = -1;
    bool _iconShown = false;
    bool _actionsShown = false;
    bool _nodesShown = false;
    bool _menuShown = false;
    bool _menuPending = false;
    bool _dragging = false;
    bool _targetHovered = false;
    bool _movingEnabled = true;
    bool _exitGrooming = false;
    bool _postExclamation = false;
    bool _stroking = false;
    bool _eatingLock = false;
    eRef<eRefCounter> _iconTarget;
    float _exclamationDuration = 0.0f;
    float _fallTime = 0.0f;
    eRef<Actor> _avatar;
    eArray<eGroomingTransformNode> _transformNodes;

    float _clock = 0.0f;
    float _spawnTimer = 0.0f;
    float _heartInterval = 10.0f;
    float _strokingBase = 0.0f;
    float _strokingMax = 0.0f;
    float _bonusGained = 0.0f;
    float _strokingEndTime = 0.0f;
    eArray<ePoint2> _pointerSamples;
    eArray<eCareHeart> _hearts;
    float _curveSpeed = 20.0f;
    float _curveSpread = 400.0f;
    eHeartCurve _curve{};
    eArray<eGroomingParticleSlot> _slots;
    bool _slotWarned = false;
};

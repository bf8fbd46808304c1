// eUICustomizator: the customisation screen. It offers the values of one part of the customised
// actor's bank as pages of buttons cloned from the "buttons" area's templates (two pages' worth,
// 18 at most); a press dresses the actor at once, pages scroll with an eased move and the buttons
// swing as they go. Each offered predef can be locked behind a rider role's level, a completed
// quiz or the finished game; the condition of each is a published enumeration property
// ("predef_<key>") of the screen's own run-time class record, so whatever sets properties through
// the record sets the conditions. Main thread only.
#pragma once

#include "customisation/customizator.h"
#include "engine/app/application.h"
#include "engine/scene/core/pivot.h"
#include "lang/array.h"
#include "lang/dynamic_type_info.h"
#include "lang/math/point.h"
#include "lang/relocatable.h"
#include "lang/string.h"
#include "lang/type_property.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

#include <vector>

class Actor;
class eCustomizationBank;
class eCustomizator;
class eRenderToBitmapHelper;
class eUIArrayArea;
class eUIEffect;
class eUINode;

struct eUnlockCondition {
    eString label;
    // The persistent game value tested.
    int cell = 0;
    // Holds when the truncated persistent value is at least this.
    int threshold = 0;
    eString tooltip;
};
template <>
struct eRelocatable<eUnlockCondition> : std::true_type {};

struct eUnlockSlot {
    std::int32_t key = 0;
    // An index into the conditions; ALWAYS until a property sets it.
    std::int32_t condition = 0;
    eString displayName;
};

// The preview targets a page size draws into: two pages of 9 or of 8, none for other sizes.
int previewTargetCount(int perPage);

// Of the children that embed an asset with nodes, the one whose first node is scaled largest is
// drawn last, over its neighbours; the rest in their order.
void drawLargestButtonLast(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                           const eUIRect& clip, float blend);

class eUICustomizator : public eUIRoot,
                        public ePostTickCallback,
                        public eUIArrayArea::ICustomDrawChildren,
                        public eINgEnumDesc {
public:
    static eTypeInfo typeInfo;
    [[maybe_unused]] static std::uint32_t classId;
    // The instance's record adds one property per unlock slot in use.
    const eTypeInfo* getTypeInfo() const override { return &typeRecord; }
    int handleMsg(eMsg* msg) override { return typeInfo.handler()(this, msg); }

    static constexpr int CONDITION_COUNT = 38;
    static constexpr int SLOT_COUNT = eDynamicTypeInfo::MAX_PROPERTIES;
    static constexpr int COMPLETED_QUIZ = 36;
    static constexpr int GAME_FINISHED = 37;
    // Two pages of nine buttons at most; the previews have as many targets.
    static constexpr int MAX_CHOICES = 18;

    eUICustomizator();
    ~eUICustomizator() override;

    // The target (the owner with useActorAsTarget, else the first player's hero), its render pose
    // (the track "customization_render_pose", else track 0 after a warning), its customizator and
    // unlocks, the buttons cloned from the "buttons" area's templates, the page
    // moves. Fatal: a missing "buttons", "tokens.txt", "onHideLeft" or "onHideRight", or fewer
    // templates than a page holds.
    Actor* begin(Actor* owner, State* state) override;
    // The buttons area outlives the screen in its asset: it is handed back its own drawing.
    void end(Actor* owner, State* state) override;
    // The choices of the current part again, and the target's "#subActor" pivots.
    void restart() override;
    // After the conditions were set from outside, the previews of the visible range are drawn again.
    bool postEdit() override;
    void update(eAnimate* animation) override;
    // The frame step in UI time units.
    void step(float dt);
    // "scrollLeft", "scrollRight" and "button<N>" are the screen's own; the rest go on.
    void processAction(const eString& action) override;

    // The part's offered values become the choices, page 0.
    void selectPart(int part);
    // Opens on the current part; every offered button stays hidden until its preview is drawn.
    void showChoices();
    // The offered values of the current part, at most MAX_CHOICES.
    int offeredCount() const noexcept { return _offered; }
    int page() const noexcept { return _page; }
    int perPage() const noexcept { return _perPage; }
    int moveEffectCount() const noexcept { return _moveEffectCount; }
    bool canScrollLeft() const noexcept { return _canScrollLeft; }
    bool canScrollRight() const noexcept { return _canScrollRight; }
    int rangeStart() const noexcept { return _rangeStart; }
    int rangeEnd() const noexcept { return _rangeEnd; }
    bool isPreviewRequested() const noexcept { return _previewRequested; }
    int nextPreview() const noexcept { return _nextPreview; }
    Actor* target() const noexcept { return _target; }
    eCustomizator* customizator() const noexcept { return _customizator; }
    int buttonCount() const noexcept { return _buttons.count(); }
    eUINode* button(int i) const { return _buttons[i]; }
    const CustomizatorSelection& choice(int i) const;
    int partIndex() const noexcept { return _partIndex; }

    // After the frame is presented: one requested preview while the screen shows. Button
    // nextPreview (modulo the targets) shows its target; when the part's camera has a target the
    // actor wears that choice in its render pose for the picture (its running sub-actors held
    // still), then gets its look, its transforms and its sub-actors' motion back. Without a
    // camera for the part it warns once per part choice and says so every frame; the request stays.
    void onPostTick() override;
    // The renderer the previews draw with; the media list's when none is set before begin.
    void setRenderer(eRenderToBitmapHelper* renderer);
    // Button i's lock marks after its preview: stars of a role level, the mortar board of a quiz,
    // the crown of the finished game, with the tooltip while locked.
    void decorateButton(int i);
    bool cameraWarned() const noexcept { return _cameraWarned; }
    // The pivot whose animation state holds the render pose; null without a target.
    ePivot* posePivot() const noexcept { return _posePivot.get(); }
    int subActorCount() const noexcept { return _subActors.count(); }

    // The button growing under the pointer is drawn over its neighbours.
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    // The conditions, then one slot and property per offered predef of the bank in bank order
    // (private ones skipped); a bank with more than SLOT_COUNT offers leaves the rest without a
    // slot after a warning. The default of a part in the record named savegameId is marked " (@)".
    void buildUnlocks(eCustomizationBank* bank, const eString& savegameId);

    // A key without a slot is locked (random picks never take it).
    bool isChoiceUnlocked(std::int32_t key) const;
    // A press applies a key without a slot.
    bool isPressUnlocked(std::int32_t key) const;
    // Null when the key has no slot.
    const eUnlockSlot* findSlot(std::int32_t key) const;
    const eUnlockCondition& condition(int index) const { return _conditions[index]; }
    int conditionCount() const noexcept { return _conditions.count(); }
    int slotCount() const noexcept { return _slotCount; }
    const eUnlockSlot& slot(int n) const { return _slots[n]; }

    // The conditions as an enumeration.
    eString getName() const override { return eString("eUICustomizator"); }
    std::int32_t getCount() const override { return _conditions.count(); }
    eString getItemName(std::int32_t index) const override { return _conditions[index].label; }
    std::int32_t getItemValue(std::int32_t index) const override { return index; }

    // A slot's property shows the slot's display name.
    eWString getPropertyDisplayName(const eTypeProperty* property) const override;

    static int meta(eObject* object, eMsg* msg);

    eDynamicTypeInfo typeRecord;
    // Published in the class's table; the screen does not read it.
    ePoint3 _clearColor{0.0f, 0.0f, 0.0f};
    bool _useActorAsTarget = false;
    std::int32_t _buttonsPerRow = 3;
    std::int32_t _buttonsPerColumn = 3;

private:
    void buildButtons();
    void refreshButtons();
    void pressButton(int n);
    // The value of the current part that choice i wears.
    std::int32_t choiceValue(int i) const;
    std::int32_t currentValue() const;
    void playButtonEffect(int i, const char* effect, bool forward, bool restart);

    void setUpRenderPose();
    void buildConditions();
    bool holds(const eUnlockCondition& c, int index) const;

    eArray<eUnlockCondition> _conditions;
    eUnlockSlot _slots[SLOT_COUNT];
    int _slotCount = 0;

    eUIArrayArea* _buttonsNode = nullptr;
    eUIEffect* _leftArrow = nullptr;
    eUIEffect* _rightArrow = nullptr;
    bool _canScrollLeft = false;
    bool _canScrollRight = false;
    int _perPage = 0;
    float _scrollStep = 0.0f;
    float _pageStep = 0.0f;
    int _moveEffectCount = 0;
    int _page = 0;
    eArray<eUINode*> _buttons;
    eArray<float> _velocity;
    eArray<float> _angle;
    eArray<float> _mass;
    eArray<ePoint2> _restPositions;
    ePoint2 _previousOffset{0.0f, 0.0f};
    Actor* _target = nullptr;
    int _partIndex = 4;
    int _nextPreview = 0;
    eCustomizator* _customizator = nullptr;
    std::vector<CustomizatorSelection> _choices;
    bool _previewRequested = false;
    float _previewTimer = 0.0f;
    int _rangeEnd = 0;
    int _rangeStart = 0;
    int _offered = 0;
    eUINode* _tokens = nullptr;
    bool _cameraWarned = false;
    eRef<eRenderToBitmapHelper> _renderer;
    eRef<ePivot> _posePivot;
    eArray<eRef<ePivot>> _subActors;
};

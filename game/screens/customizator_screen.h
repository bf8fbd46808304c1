// eUICustomizator: the customisation screen. Each offered predef of the customised actor's bank
// can be locked behind a rider role's level, a completed quiz or the finished game; the condition
// of each is a published enumeration property ("predef_<key>") of the screen's own run-time class
// record, so whatever sets properties through the record sets the conditions. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/dynamic_type_info.h"
#include "lang/math/point.h"
#include "lang/relocatable.h"
#include "lang/string.h"
#include "lang/type_property.h"
#include "ui/ui_root.h"

class eCustomizationBank;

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

class eUICustomizator : public eUIRoot, public eINgEnumDesc {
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

    eUICustomizator();
    ~eUICustomizator() override;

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

private:
    void buildConditions();
    bool holds(const eUnlockCondition& c, int index) const;

    eArray<eUnlockCondition> _conditions;
    eUnlockSlot _slots[SLOT_COUNT];
    int _slotCount = 0;
};

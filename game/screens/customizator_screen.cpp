#include "game/screens/customizator_screen.h"

#include "customisation/customization_items.h"
#include "game/framework/progress/level_list.h"
#include "lang/msg.h"
#include "lang/registration.h"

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
                if (_slotCount == SLOT_COUNT) {
                    ++surplus;
                    continue;
                }
                char name[256];
                std::snprintf(name, sizeof name, "%s.%s.%s", part->name().c_str(), group->name().c_str(),
                              predef->name().c_str());
                eString display(name);
                if (record && k < CustomizationActor::MAX_VALUES && record->values[k] == predef->_id)
                    display += " (@)";
                eUnlockSlot& slot = _slots[_slotCount];
                slot.key = predef->_id;
                slot.displayName = display;
                std::snprintf(name, sizeof name, "predef_%i", int(predef->_id));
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

const eUnlockSlot* eUICustomizator::findSlot(std::int32_t key) const {
    for (int n = 0; n < _slotCount; ++n)
        if (_slots[n].key == key)
            return &_slots[n];
    return nullptr;
}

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

bool eUICustomizator::isPressUnlocked(std::int32_t key) const {
    return !findSlot(key) || isChoiceUnlocked(key);
}

eWString eUICustomizator::getPropertyDisplayName(const eTypeProperty* property) const {
    const char* field = reinterpret_cast<const char*>(property->fieldIn(const_cast<eUICustomizator*>(this)));
    const char* first = reinterpret_cast<const char*>(&_slots[0]);
    const char* last = reinterpret_cast<const char*>(&_slots[SLOT_COUNT]);
    if (field >= first && field < last)
        return eWString(_slots[(field - first) / sizeof(eUnlockSlot)].displayName);
    return eUIRoot::getPropertyDisplayName(property);
}

int eUICustomizator::meta(eObject* object, eMsg* msg) {
    return eUIRoot::meta(object, msg);
}

/*
 * Forwards tagged script values to the ePlayerStatistic objects held by theMetaGame; the gadget
 * itself stores no values. Calls about one player go through statistic, which picks the target
 * afresh each time, while begin and resetStatistic loop over all players. Tags are added after
 * begin, because begin clears the lists.
 */
#include "game/screens/player_statistic_gadget.h"

#include "data/lang.h"

#include "game/rules/meta_game.h"
#include "game/rules/player_statistic.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(ePlayerStatisticGadget, Gadget, eCreate<ePlayerStatisticGadget>,
                     ePlayerStatisticGadget::meta);

namespace {

constexpr const char* SOURCE = "playerStatisticGadget";
constexpr eErrorSite TYPE_OUT_OF_RANGE{SOURCE, 118};

} // namespace

ePlayerStatisticGadget::ePlayerStatisticGadget() = default;
ePlayerStatisticGadget::~ePlayerStatisticGadget() = default;

// Slots without a statistic are skipped here, whereas statistic treats a missing one as fatal.
Actor* ePlayerStatisticGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    for (int i = 0; i < theMetaGame.getNumPlayers(); ++i)
        if (ePlayerStatistic* players = theMetaGame.getStatistic(i))
            players->clear();
    return result;
}

// With force2ndPlayer the result for the owner is replaced, even if it was found. Callers use the
// returned pointer without a null test and so rely on the error being fatal. The line argument
// tells the calling operations apart in the report, and an absent owner is reported as an empty
// name.
ePlayerStatistic* ePlayerStatisticGadget::statistic(const char* failure, int line) {
    ePlayerStatistic* found = theMetaGame.getPlayerStatistic(owner());
    if (force2ndPlayer)
        found = theMetaGame.getStatistic(1);
    if (!found)
        eErrorfAt(eErrorSite{SOURCE, line}, failure, owner() ? owner()->getName().c_str() : "");
    return found;
}

void ePlayerStatisticGadget::addTag(eString tag, int type) {
    // Only to report a tag that the language table lacks; the text itself is not shown.
    theLang.convert(tag.c_str());
    // Both ends of the range are allowed, so 0 and 2 pass while -1 and 3 are fatal.
    if (type < eOneStatItem::TAG_TYPE_TIME || type > eOneStatItem::TAG_TYPE_PERCENT)
        eErrorfAt(TYPE_OUT_OF_RANGE, "Add tag tag type error !! %s %i", tag.c_str(), type);
    statistic("Cannot get player statistic for player %s (addTag(float))", 125)->add(tag, type);
}

void ePlayerStatisticGadget::incrementValue(eString tag, float amount) {
    ePlayerStatistic* player =
        statistic("Cannot get player statistic for player %s. (incrementValueT(float))", 91);
    // Reads, adds and writes back on the same statistic: a value of 3 with an amount of 2 becomes
    // 5. A negative amount counts down.
    player->setValue(tag, player->getValue(tag) + amount);
}

void ePlayerStatisticGadget::setValue(eString tag, float value) {
    statistic("Cannot get player statistic for player %s. (setValue(float))", 108)->setValue(tag, value);
}

float ePlayerStatisticGadget::getValue(eString tag) {
    return statistic("Cannot get player statistic for player %s. (getValue (eString))", 76)->getValue(tag);
}

// Uses resetValues rather than the clear of begin, so scripts can keep counting without adding
// their tags again.
void ePlayerStatisticGadget::resetStatistic() {
    for (int i = 0; i < theMetaGame.getNumPlayers(); ++i)
        if (ePlayerStatistic* players = theMetaGame.getStatistic(i))
            players->resetValues();
}

int ePlayerStatisticGadget::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using G = ePlayerStatisticGadget;
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumIntConst("TAG_TYPE_INT", eOneStatItem::TAG_TYPE_INT);
        e->enumIntConst("TAG_TYPE_PERCENT", eOneStatItem::TAG_TYPE_PERCENT);
        e->enumIntConst("TAG_TYPE_TIME", eOneStatItem::TAG_TYPE_TIME);
        e->enumBoolProp("force2ndPlayer", propertyOffset(&G::force2ndPlayer), false);
        enumNativeMethod<G>(e, "addTag", &G::addTag, ST_VOID, {ST_STR, ST_INT});
        enumNativeMethod<G>(e, "incrementValue", &G::incrementValue, ST_VOID, {ST_STR, ST_FLOAT});
        enumNativeMethod<G>(e, "setValue", &G::setValue, ST_VOID, {ST_STR, ST_FLOAT});
        enumNativeMethod<G>(e, "getValue", &G::getValue, ST_FLOAT, {ST_STR});
        enumNativeMethod<G>(e, "resetStatistic", &G::resetStatistic, ST_VOID, {});
    }
    // The gadget's interface is its own: Gadget's handler is not asked.
    return noMsgHandler(object, msg);
}

/*
 * Breeds a foal's look from two parent customizators and applies it to the foal. begin can fetch
 * the three customizators from the preview gadget and the first player, or a script passes them to
 * performCrossbreading2; both routes fill the same three pointers, which crossbreed then reads.
 * crossbreed does nothing unless checkBanks finds all three set, and the action "next" gives the
 * second parent new part values before it breeds. The missing-part warning is armed in begin and
 * switched off by the first completed crossbreeding, so repeated rolls do not repeat it.
 */
#include "game/screens/crossbreeding.h"

#include "customisation/customization_items.h"
#include "customisation/customizator.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/screens/horse_and_rider_preview.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eUICrossbreeding2, eUIRoot, eCreate<eUICrossbreeding2>, eUICrossbreeding2::meta);

namespace {

enum class Parent { HERO, SECOND };

struct Inherited {
    const char* part;
    Parent from;
};

// Four parts come from the hero and three from the second parent. The names must match the bank's
// part names; the order is free, since each row writes only its own part's value.
constexpr Inherited INHERITED[] = {
    {"COAT", Parent::HERO},           {"HEAD_PATTERN", Parent::SECOND}, {"LEG_PATTERN", Parent::HERO},
    {"EYES", Parent::HERO},           {"MANE", Parent::SECOND},         {"TAIL", Parent::HERO},
    {"COAT_PATTERN", Parent::SECOND},
};

} // namespace

eUICrossbreeding2::eUICrossbreeding2() = default;
eUICrossbreeding2::~eUICrossbreeding2() = default;

Actor* eUICrossbreeding2::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    if (_useCrossbreadingActors)
        takeParentsFromThePreview(owner, state);
    _warnMissingParts = true;
    return result;
}

void eUICrossbreeding2::takeParentsFromThePreview(Actor* owner, State* state) {
    // The state's gadgets are searched first, the owner's only when that finds nothing. Without a
    // preview the three pointers keep their earlier values.
    Gadget* found = state ? findGadget(state, &eHorseAndRiderOnOrtho::typeInfo) : nullptr;
    if (!found && owner)
        found = owner->findGadget(&eHorseAndRiderOnOrtho::typeInfo);
    auto* preview = static_cast<eHorseAndRiderOnOrtho*>(found);
    if (!preview) {
        continuableErrorf("Need 'eHorseAndRiderOnOrtho'.");
        return;
    }
    auto customizatorOf = [this](eNode* node, const char* role) -> eCustomizator* {
        // A node that is null or no Actor gives null without a message; only an actor lacking a
        // customizator is reported.
        if (!node || !node->isKindOf(&Actor::typeInfo))
            return nullptr;
        auto* customizator =
            static_cast<eCustomizator*>(static_cast<Actor*>(node)->findGadget(&eCustomizator::typeInfo));
        if (!customizator)
            continuableErrorf("Need eCustomizator in '%s'.", role);
        return customizator;
    };
    _foal = customizatorOf(preview->firstActor(), "foal");
    _hero = customizatorOf(theMPGame.numPlayers > 0 ? theMPGame.player(0).hero.get() : nullptr, "hero");
    _second = customizatorOf(preview->secondActor(), "second");
}

void eUICrossbreeding2::restart() {
    eUIRoot::restart();
    checkBanks();
}

bool eUICrossbreeding2::checkBanks() {
    if (!_foal || !_hero || !_second)
        return false;
    // A mismatch is reported but does not stop the breeding: part indices then come from the
    // foal's bank alone.
    if (_foal->bank != _hero->bank)
        continuableErrorf("Customization banks must match: foal != hero.");
    if (_foal->bank != _second->bank)
        continuableErrorf("Customization banks must match: foal != second.");
    return true;
}

void eUICrossbreeding2::setParents(eCustomizator* foal, eCustomizator* hero, eCustomizator* second) noexcept {
    _foal = foal;
    _hero = hero;
    _second = second;
}

void eUICrossbreeding2::performCrossbreading2(eRefCounter* foal, eRefCounter* hero, eRefCounter* second) {
    setParents(dynamic_cast<eCustomizator*>(foal), dynamic_cast<eCustomizator*>(hero),
               dynamic_cast<eCustomizator*>(second));
    crossbreed();
}

void eUICrossbreeding2::crossbreed() {
    if (!checkBanks())
        return;
    CustomizatorSelection result, hero, second;
    // Starting from the foal's own selection keeps each value that the loop below does not
    // overwrite.
    _foal->getSelection(result);
    _hero->getSelection(hero);
    _second->getSelection(second);
    const eCustomizationBank* bank = _foal->bank;
    for (const Inherited& inherited : INHERITED) {
        // Without a bank k is -1 and the part is skipped; the upper bound keeps k inside the
        // selection's value array.
        const int k = bank ? bank->findPartIndex(eString(inherited.part)) : -1;
        if (k < 0 || k >= CustomizatorSelection::PARTS) {
            if (_warnMissingParts)
                eWarningf("Part '%s' not found in foal.", inherited.part);
            continue;
        }
        const std::int32_t value = (inherited.from == Parent::HERO ? hero : second).values[k];
        const eCustomizationPart& part = *bank->_parts[k];
        if (part._groups.count() < 2) {
            result.values[k] = value;
            continue;
        }
        // With two or more groups the foal gets the counterpart from the other of the first two
        // groups: the same position, or the last predef if that group is shorter. A value at
        // position 5 of group 0 becomes position 2 of group 1 when group 1 holds three. A value
        // found in no group leaves g and j at 0 and so gives the first predef of group 1.
        int g = 0, j = 0;
        bool found = false;
        for (int gi = 0; gi < part._groups.count() && !found; ++gi)
            for (int pi = 0; pi < part._groups[gi]->_predefs.count() && !found; ++pi)
                if (part._groups[gi]->_predefs[pi]->_id == value) {
                    g = gi;
                    j = pi;
                    found = true;
                }
        if (g > 1)
            continue;
        const auto& other = part._groups[1 - g]->_predefs;
        if (other.count() == 0)
            continue;
        result.values[k] = other[std::min(j, other.count() - 1)]->_id;
    }
    _foal->setSelection(result);
    _foal->performCustomization(false, true);
    _warnMissingParts = false;
}

void eUICrossbreeding2::processAction(const eString& action) {
    if (action == "next") {
        if (_foal && _hero && _second) {
            _second->choosePartValues(true);
            _second->performCustomization(false, true);
        }
        crossbreed();
    }
    eUIRoot::processAction(action);
}

int eUICrossbreeding2::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUICrossbreeding2;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumBoolProp("useCrossbreadingActors", propertyOffset(&C::_useCrossbreadingActors), true);
        enumNativeMethod<C>(v, "performCrossbreading2", &C::performCrossbreading2, ST_VOID,
                            {ST_OBJECT, ST_OBJECT, ST_OBJECT});
    }
    return eUIRoot::meta(object, msg);
}

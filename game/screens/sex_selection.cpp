/*
 * Lets the player try on a girl or boy rider. The rider and its customizator are looked up once in
 * begin and kept as plain pointers; processAction maps the two choice actions to an avatar name
 * and dress puts that bank on the rider.
 */
#include "game/screens/sex_selection.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"

E_TABLE_CLASS_RECORD(eUISexSelection, eUIRoot, eCreate<eUISexSelection>, eUISexSelection::meta);

eUISexSelection::eUISexSelection() = default;
eUISexSelection::~eUISexSelection() = default;

Actor* eUISexSelection::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    eScene* scene = eScene::current();
    // Matches by the start of the name, so a suffixed name is found too; the Actor type filter is
    // what the cast below relies on.
    eNode* found =
        scene ? findNodeByNameStartsWith(scene, eString("sex_selection_slot"), &Actor::typeInfo) : nullptr;
    _rider = static_cast<Actor*>(found);
    _customizator =
        _rider ? static_cast<eCustomizator*>(_rider->findGadget(&eCustomizator::typeInfo)) : nullptr;
    return result;
}

void eUISexSelection::dress(const char* avatar) {
    if (!_customizator) {
        warningf("eUISexSelection: no \"sex_selection_slot\" actor with a customizator; '%s' is not shown",
                 avatar);
        return;
    }
    eString folder("characters\\");
    folder += avatar;
    // For "Girl_avatar" the bank looked up is "characters\Girl_avatar".
    eCustomizationBank* bank = theCustomisationManager.getBank(folder);
    if (!bank) {
        warningf("eUISexSelection: the bank '%s' is not loaded; the rider keeps its look", folder.c_str());
        return;
    }
    _customizator->setBank(bank, nullptr);
    _customizator->postEdit();
}

void eUISexSelection::processAction(const eString& action) {
    if (action == "chooseGirl")
        dress("Girl_avatar");
    else if (action == "chooseBoy")
        dress("Boy_avatar");
    // Runs for every action, even when dressing failed, so a missing rider does not hold up the
    // choice.
    eUIRoot::processAction(action);
}

int eUISexSelection::meta(eObject* object, eMsg* msg) {
    return eUIRoot::meta(object, msg);
}

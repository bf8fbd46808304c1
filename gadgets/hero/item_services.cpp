#include "gadgets/hero/item_services.h"

#include "script/runtime/actor/runtime_link.h"

#include <map>

namespace {

eHeroItemServices theEmptyServices;
eHeroItemServices* theServices = &theEmptyServices;
// Until the power-up managers answer, each hero's list is kept here, found by the hero's address
// alone (never read through it): every object takes itself out of the lists it joined before it
// goes, so an entry left by a hero that is gone holds no freed object.
std::map<const Actor*, ePushableList> theStandInLists;

} // namespace

int eHeroItemServices::enemies(Actor*, Enemy*, int) {
    return 0;
}

eNode* eHeroItemServices::lastAttacker(Actor*) {
    return nullptr;
}

void eHeroItemServices::setImmortal(Actor*, float) {}

int eHeroItemServices::attackType(Actor*) {
    return 0;
}

void eHeroItemServices::clearMetActors(Actor*) {}

void eHeroItemServices::addMetActor(Actor*, eNode*) {}

bool eHeroItemServices::hasPowerUpManager(Actor*) {
    return true;
}

Actor* eHeroItemServices::powerUpCollector(Actor*) {
    return nullptr;
}

void eHeroItemServices::usePushGadget(Actor*, ePushPhysics*) {}

int eHeroItemServices::playerHeroes(Actor** out, int max) {
    Actor* hero = runtimeLink().currentHero();
    if (!hero || max < 1)
        return 0;
    out[0] = hero;
    return 1;
}

ePushableList* eHeroItemServices::pushables(Actor* hero) {
    return hero ? &theStandInLists[hero] : nullptr;
}

bool eHeroItemServices::arePartners(Actor*, Actor*) {
    return false;
}

Gadget* eHeroItemServices::hurtGadget(Actor*) {
    return nullptr;
}

Actor* eHeroItemServices::hurtGadgetLastAttacker(Gadget*) {
    return nullptr;
}

bool eHeroItemServices::isSteeringEnabled(Gadget*) {
    return false;
}

int eHeroItemServices::heroInvisibility(Actor*) {
    return -1;
}

bool ePushableList::addPushable(Gadget* object) {
    for (Gadget* listed : _objects)
        if (listed == object)
            return false;
    _objects.push(object);
    return true;
}

bool ePushableList::removePushable(Gadget* object) {
    for (int i = 0; i < _objects.count(); ++i)
        if (_objects[i] == object) {
            _objects[i] = _objects[_objects.count() - 1];
            _objects.removeAt(_objects.count() - 1);
            return true;
        }
    return false;
}

void setHeroItemServices(eHeroItemServices* services) {
    theServices = services ? services : &theEmptyServices;
}

eHeroItemServices& heroItemServices() {
    return *theServices;
}

#include "gadgets/hero/item_services.h"

namespace {

eHeroItemServices theEmptyServices;
eHeroItemServices* theServices = &theEmptyServices;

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

void eHeroItemServices::usePushGadget(Actor*, ePushPhysics*) {}

void setHeroItemServices(eHeroItemServices* services) {
    theServices = services ? services : &theEmptyServices;
}

eHeroItemServices& heroItemServices() {
    return *theServices;
}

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

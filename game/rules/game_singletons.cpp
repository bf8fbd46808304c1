#include "game/rules/game_singletons.h"

#include "game/framework/gamelet/game_units_link.h"
#include "script/runtime/actor/static_pool.h"

#include <initializer_list>

namespace {

// A singleton gadget that only has its name yet.
#define NAMED_SINGLETON(Class, instance)                                                                     \
    class Class : public Gadget {                                                                            \
        E_CLASS(Class)                                                                                       \
        Class() { setName(#instance); }                                                                      \
    };                                                                                                       \
    Class instance

NAMED_SINGLETON(eGroupManager, theGroupManager);
NAMED_SINGLETON(eSlowMotionCtrl, theSlowMotionCtrl);
NAMED_SINGLETON(eObjectThrowerPool, theObjectThrowerPool);
NAMED_SINGLETON(eAutonomusAgentManager, theAAManager);
NAMED_SINGLETON(eResultsManager, theResultsManager);
NAMED_SINGLETON(eQuizManager, theQuizManager);
NAMED_SINGLETON(eMissionManager, theMissionManager);
NAMED_SINGLETON(eQuestTracker, theQuestTracker);
NAMED_SINGLETON(eUIIconManager, theUIIconManager);

#undef NAMED_SINGLETON

// The game units' singletons, in the order the static pool takes them.
class UnitStatics : public eGameUnitsLink {
public:
    void addGroupManager() override { theStaticPool.addGadget(&theGroupManager); }
    void addGameApplicationStatics() override {
        theStaticPool.addGadget(&theSlowMotionCtrl);
        theStaticPool.addGadget(&theObjectThrowerPool);
    }
    void addVodurUvereroStatics() override {
        for (Gadget* gadget :
             std::initializer_list<Gadget*>{&theAAManager, &theMetaGame, &theResultsManager, &theQuizManager,
                                            &theMissionManager, &theQuestTracker, &theUIIconManager})
            theStaticPool.addGadget(gadget);
    }
};

UnitStatics theUnitStatics;

// The stand-ins declare nothing of their own.
int singletonMsgHandler(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eGroupManager, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eSlowMotionCtrl, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eObjectThrowerPool, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eAutonomusAgentManager, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eResultsManager, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eQuizManager, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eMissionManager, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eQuestTracker, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eUIIconManager, Gadget, eCreateNothing, singletonMsgHandler);
E_TABLE_CLASS_RECORD(eMetaGame, Gadget, eCreateNothing, singletonMsgHandler);

eMetaGame theMetaGame;

eMetaGame::eMetaGame() {
    setName("theMetaGame");
}

void eMetaGame::startSingleplayer() {
    _multiplayer = false;
    _players = 0;
}

void eMetaGame::startMultiplayer() {
    _multiplayer = true;
    _players = 0;
}

void eMetaGame::addPlayer(const eString&) {
    ++_players;
}

void eMetaGame::setLevel(int index, const eString&, const eString&, const eString&) {
    if (index >= _levels)
        _levels = index + 1;
}

namespace {

constexpr eClassRegistration SINGLETONS[] = {
    eRegistrationOf<eMetaGame>(),
    eRegistrationOf<eUIIconManager>(),
    eRegistrationOf<eQuestTracker>(),
    eRegistrationOf<eMissionManager>(),
    eRegistrationOf<eQuizManager>(),
    eRegistrationOf<eResultsManager>(),
    eRegistrationOf<eAutonomusAgentManager>(),
    eRegistrationOf<eObjectThrowerPool>(),
    eRegistrationOf<eSlowMotionCtrl>(),
    eRegistrationOf<eGroupManager>(),
};

} // namespace

std::span<const eClassRegistration> gameSingletonRegistrations() {
    return SINGLETONS;
}

void installGameSingletons() {
    setMetaGameLink(&theMetaGame);
    setGameUnitsLink(&theUnitStatics);
}

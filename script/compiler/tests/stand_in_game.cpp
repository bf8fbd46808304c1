#include "script/compiler/tests/stand_in_game.h"

#include "script/runtime/actor/static_pool.h"
#include "script/vocabulary/native_adapter.h"

eTypeInfo StandInGame::typeInfo{"StandInGame",  eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                                eCreateNothing, StandInGame::meta,      0};
std::uint32_t StandInGame::classId = 0;

StandInGame::StandInGame() {
    setName(eString("theGame"));
}

int StandInGame::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<StandInGame>(e, "getCount", &StandInGame::getCount, ST_INT, {});
        enumNativeMethod<StandInGame>(e, "setPersistentFloat", &StandInGame::setPersistentFloat, ST_VOID,
                                      {ST_INT, ST_FLOAT});
        enumNativeMethod<StandInGame>(e, "getGameProgressField", &StandInGame::getGameProgressField, ST_FLOAT,
                                      {ST_INT});
        enumNativeMethod<StandInGame>(e, "setGameProgressField", &StandInGame::setGameProgressField, ST_VOID,
                                      {ST_INT, ST_FLOAT});
    }
    // Every message goes on to Gadget, "enum" included, so the inherited methods are listed as
    // well and other messages keep their usual handling.
    return Gadget::typeInfo.handler()(object, msg);
}

StandInGame& theStandInGame() {
    static StandInGame* game = [] {
        auto* created = new StandInGame;
        // This reference is never given back, which keeps the object alive for the pool and for
        // later calls after any test has dropped its own.
        created->addRef();
        theStaticPool.addGadget(created);
        return created;
    }();
    return *game;
}

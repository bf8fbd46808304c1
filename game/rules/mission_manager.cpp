/*
 * Keeps a table of mission records that lives in a block of the game's save, together with the
 * pictures for the mission screens. Beginning the gadget loads both, scripts then change records
 * in memory, and ending it writes the table back. Scripts reach it through the three methods
 * declared for the "enum" message.
 */
#include "game/rules/mission_manager.h"

#include "engine/material/bitmap.h"
#include "game/framework/progress/level_list.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/native_adapter.h"

#include <cstring>

namespace {

// The order counts: pictureFile picks an entry by its offset from MISSION_PICTURES, so offset 2 is
// the dressage icon.
constexpr const char* CATEGORY_ICONS[] = {"ui\\backpack\\championship.tga", "ui\\backpack\\crosscountry.tga",
                                          "ui\\backpack\\dressage.tga", "ui\\backpack\\jumping.tga"};

void declareInterface(eEnumMsg* msg) {
    using M = eMissionManager;
    enumNativeMethod<M>(msg, "setUpMission", &M::setUpMission, ST_VOID, {ST_INT, ST_INT});
    enumNativeMethod<M>(msg, "unlockMission", &M::unlockMission, ST_VOID, {ST_INT});
    enumNativeMethod<M>(msg, "reset", &M::reset, ST_VOID, {});
}

} // namespace

int missionManagerMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eMissionManager, Gadget, eCreateNothing, missionManagerMsgHandler);

eMissionManager theMissionManager;

eMissionManager::eMissionManager() {
    setName("theMissionManager");
}

// Does no range check of its own; the index must lie from 0 to PICTURES - 1, as in the loop in
// begin.
eString eMissionManager::pictureFile(int index) {
    if (index < MISSION_PICTURES)
        return eString::format("ui\\missionSelect\\pictures\\%i.tga", index);
    return eString(CATEGORY_ICONS[index - MISSION_PICTURES]);
}

eMissionRecord* eMissionManager::record(int mission, const char* operation) {
    if (mission >= 0 && mission < MISSIONS)
        return &_missions[mission];
    eWarningf("eMissionManager::%s(): mission %i does not exist (missions 0 to %i).", operation, mission,
              MISSIONS - 1);
    return nullptr;
}

void eMissionManager::setUpMission(int mission, int value) {
    eMissionRecord* found = record(mission, "setUpMission");
    // The first nonzero value sticks: setting 5 and then 7 leaves 5.
    if (found && found->setup == 0)
        found->setup = value;
}

void eMissionManager::unlockMission(int mission) {
    if (eMissionRecord* found = record(mission, "unlockMission"))
        found->unlocked = 1;
}

// A false answer from readSaveBlock is taken as success and keeps the loaded records. Otherwise
// the table is zeroed, numbered and written at once. Records are cleared and saved as raw memory,
// so they must stay plain data.
void eMissionManager::readOrCreate() {
    if (!theGame.readSaveBlock(BLOCK, _missions, BLOCK_SIZE))
        return;
    std::memset(_missions, 0, sizeof _missions);
    for (int i = 0; i < MISSIONS; ++i)
        _missions[i].id = i;
    store();
}

// Reads the saved block again, which drops unsaved changes in memory. The records are zeroed only
// when that read fails.
void eMissionManager::reset() {
    readOrCreate();
}

void eMissionManager::store() {
    theGame.writeSaveBlock(BLOCK, _missions, BLOCK_SIZE);
}

// Returns a copy, so changing it does not alter the table; a bad mission number gives a default
// record.
eMissionRecord eMissionManager::getMission(int mission) {
    const eMissionRecord* found = record(mission, "getMission");
    return found ? *found : eMissionRecord{};
}

eBitmap* eMissionManager::getPicture(const eString& name) const {
    // Empty entries are skipped, and an unknown name gives null without a warning, unlike
    // picture() with a bad index.
    for (eBitmap* bitmap : _pictures)
        if (bitmap && bitmap->getName() == name)
            return bitmap;
    return nullptr;
}

eBitmap* eMissionManager::picture(int index) const {
    if (index >= 0 && index < PICTURES)
        return _pictures[index];
    eWarningf("eMissionManager::picture(): picture %i does not exist (pictures 0 to %i).", index,
              PICTURES - 1);
    return nullptr;
}

Actor* eMissionManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    readOrCreate();
    for (int i = 0; i < PICTURES; ++i)
        _pictures[i] = loadSharedBitmap(pictureFile(i).c_str()).get();
    return result;
}

// Changes made by setUpMission and unlockMission stay in memory until a store such as this one.
void eMissionManager::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    store();
}

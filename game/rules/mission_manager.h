// eMissionManager, the singleton gadget "theMissionManager": the state of the game's 18
// missions, kept byte for byte as the save block "missions" (360 bytes), and the 16 mission
// pictures and 4 category icons the mission screens show, loaded at begin from the shared
// bitmap cache (which holds them; the manager keeps plain pointers while the cache lives). A
// mission outside 0..17 or a picture outside 0..19 is refused with a warning naming it; the
// getters then answer an empty record or null. Main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eBitmap;

struct eMissionRecord {
    std::int32_t id;
    // 0: not set up.
    std::int32_t setup;
    std::uint8_t unlocked;
    std::uint8_t padding[3];
    std::int32_t reserved;
    float reservedValue;
};
static_assert(sizeof(eMissionRecord) == 20, "a mission is 20 bytes in its save block");

class eMissionManager : public Gadget {
    E_CLASS(eMissionManager)

    static constexpr int MISSIONS = 18;
    static constexpr int MISSION_PICTURES = 16;
    static constexpr int PICTURES = MISSION_PICTURES + 4;
    static constexpr int BLOCK_SIZE = MISSIONS * int(sizeof(eMissionRecord));
    static constexpr const char* BLOCK = "missions";

    // Named "theMissionManager".
    eMissionManager();

    // Script interface.
    // A mission keeps the first value it was set up with.
    void setUpMission(int mission, int value);
    void unlockMission(int mission);
    // Reads the block; only a new block is numbered and stored.
    void reset();

    // Native operations.
    eMissionRecord getMission(int mission);
    // The first picture (missions, then icons) loaded under exactly that name; null for none.
    eBitmap* getPicture(const eString& name) const;
    eBitmap* picture(int index) const;
    // Stores the records as the block.
    void store();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;

    // The file each picture slot loads.
    static eString pictureFile(int index);

private:
    eMissionRecord* record(int mission, const char* operation);
    void readOrCreate();

    eMissionRecord _missions[MISSIONS] = {};
    eBitmap* _pictures[PICTURES] = {};
};

// The class handler: "enum" declares the script interface.
int missionManagerMsgHandler(eObject* object, eMsg* msg);

extern eMissionManager theMissionManager;

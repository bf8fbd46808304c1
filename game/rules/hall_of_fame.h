// eHOF, the singleton gadget "theHOF": the five best results of every level (points or
// seconds, with the nick of the player who made them) and one unlock flag per level, for the
// level indices 0 to 49. They live in their own file "Hall Of Fame.HorseHighScores" in the save
// folder: a save image whose data are the 13,200 bytes of the tables, written through the
// memory card (aside, then renamed) after every change. The file is loaded once at start-up,
// after the memory card exists; the metagame carries its unlock flags into the level list when
// the static pool first begins. The autosaver clears the dirty flag through the hall-of-fame link. A level
// index of 50 or more is refused with a warning. Main thread only.
#pragma once

#include "game/framework/save/hall_of_fame_link.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class ePlayerProfile;

struct eHOFRecord {
    static constexpr std::int32_t SECONDS = 0;
    static constexpr std::int32_t POINTS = 1;
    static constexpr std::int32_t EMPTY = 3;
    static constexpr int NAME_UNITS = 22;
    // Units written of a nick; the last two are never written.
    static constexpr int NICK_UNITS = 20;

    std::int32_t kind;
    float value;
    char16_t name[NAME_UNITS];
};
static_assert(sizeof(eHOFRecord) == 52, "a record is 52 bytes in the file");

struct eHOFTable {
    static constexpr int RECORDS = 5;

    eHOFRecord records[RECORDS];
    std::uint8_t unlocked;
    std::uint8_t unused[3];
};
static_assert(sizeof(eHOFTable) == 264, "a level's table is 264 bytes in the file");

class eHOF : public Gadget, public eHallOfFameLink {
    E_CLASS(eHOF)

    static constexpr int LEVELS = 50;
    static constexpr int PAYLOAD_SIZE = LEVELS * int(sizeof(eHOFTable));
    static constexpr const char* FILE_NAME = "Hall Of Fame.HorseHighScores";
    static constexpr const char16_t* TITLE = u"HighScore";

    // Every record empty, every unlock flag clear; named "theHOF".
    eHOF();

    // Records for the level list's current level (nothing without one); points rank higher
    // values first, seconds lower ones. A null profile records nothing.
    void saveRecordPoints(ePlayerProfile* profile, int points);
    void saveRecordSeconds(ePlayerProfile* profile, float seconds);
    // The insertion both do: kind, value and the nick, cut to 20 units.
    void insertRecord(int level, std::int32_t kind, float value, const eWString& nick);

    bool isDirty() const override { return _dirty; }
    void clearDirty() override { _dirty = false; }

    // Sets the level's flag; true when it was clear. With save, a newly set flag also marks
    // the tables dirty and writes the file.
    bool unlockLevel(int level, bool save);
    bool isUnlocked(int level) const;

    // Writes the file through the memory card; false without a card or when the write failed.
    bool save();
    // Reads the file back: a missing, short, damaged or overlong file resets the records (the
    // unlock flags stay). Flags already set here stay set.
    void load();
    // Every record empty, clean; the unlock flags are not touched.
    void reset();

    // Null for no current level or one of 50 and more.
    const eHOFTable* currentTable() const;
    bool isCurrentTableFilled() const;
    const eHOFTable& table(int level) const { return _tables[level]; }
    // The payload as the file holds it.
    const std::uint8_t* payload() const noexcept { return reinterpret_cast<const std::uint8_t*>(_tables); }

private:
    // Whether the level has a table; false after a warning naming the operation and the level.
    static bool acceptsLevel(int level, const char* operation);

    eHOFTable _tables[LEVELS];
    bool _dirty = false;
};
static_assert(eHOF::PAYLOAD_SIZE == 13200);

// The empty record: kind 3, value 0 and "------".
eHOFRecord emptyHOFRecord();

// The class handler: "enum" declares the script interface.
int hallOfFameMsgHandler(eObject* object, eMsg* msg);

extern eHOF theHOF;

// The start-up step of the static pool: theHOF enters it and its file is read. Once.
void startHallOfFame();

/*
 * Ranks results per level in fixed tables and mirrors those tables to one file. A script call
 * takes the current level and the player's nick to insertRecord, which finds the place, shifts the
 * lower records down and saves at once. load goes the other way through the same image, replacing
 * the records but merging the unlock flags. startHallOfFame must run once the memory card exists,
 * since without one load only empties the records.
 */
#include "game/rules/hall_of_fame.h"

#include "game/framework/gamelet/player_profile.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card.h"
#include "io/save_game.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/static_pool.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// The file's own image, so that writing it never disturbs a slot's image in theSaveGame; bytes
// after the tables stay zero.
eSaveGame& fileImage() {
    static std::unique_ptr<eSaveGame> image(new eSaveGame);
    return *image;
}

// The comparison is strict, so a result equal to a kept one ranks below it and the earlier one
// holds its place.
bool ranksBefore(std::int32_t kind, float value, const eHOFRecord& record) {
    if (record.kind == eHOFRecord::EMPTY)
        return true;
    return kind == eHOFRecord::POINTS ? value > record.value : value < record.value;
}

eString nickOf(const eHOFRecord& record) {
    // A nick may fill all its units with no terminator in the record; the extra zeroed unit ends
    // the string.
    char16_t units[eHOFRecord::NICK_UNITS + 1] = {};
    std::memcpy(units, record.name, sizeof(char16_t) * eHOFRecord::NICK_UNITS);
    return eWString(units).toNarrow();
}

void printRecord(const char* what, int level, int place, const eHOFRecord& record) {
    std::cout << colorGreen << "theHOF: " << what << " level #" << level << " record " << place + 1 << ": "
              << eString::format("%.2f", double(record.value)).c_str()
              << (record.kind == eHOFRecord::POINTS ? " points" : " seconds") << " by '"
              << nickOf(record).c_str() << "'" << colorEndl;
}

void declareInterface(eEnumMsg* msg) {
    using H = eHOF;
    const ScriptTypeWord profile = scriptTypeWord(&ePlayerProfile::typeInfo);
    enumNativeMethod<H>(msg, "saveRecordPoints", &H::saveRecordPoints, ST_VOID, {profile, ST_INT});
    enumNativeMethod<H>(msg, "saveRecordSeconds", &H::saveRecordSeconds, ST_VOID, {profile, ST_FLOAT});
    enumNativeMethod<H>(msg, "isDirty", &H::isDirty, ST_BOOL, {});
}

} // namespace

int hallOfFameMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eHOF, Gadget, eCreateNothing, hallOfFameMsgHandler);

eHOF theHOF;

eHOFRecord emptyHOFRecord() {
    eHOFRecord record{};
    record.kind = eHOFRecord::EMPTY;
    // Six dashes are shown for a missing nick; the zeroes from the initialisation end the string.
    for (int i = 0; i < 6; ++i)
        record.name[i] = u'-';
    return record;
}

eHOF::eHOF() {
    setName("theHOF");
    // Needed before reset, which leaves the unlock flags alone; it also zeroes the padding bytes
    // that go into the file.
    std::memset(_tables, 0, sizeof _tables);
    reset();
}

bool eHOF::acceptsLevel(int level, const char* operation) {
    if (level >= 0 && level < LEVELS)
        return true;
    eWarningf("eHOF::%s(): level #%i has no table (the hall of fame keeps levels 0 to %i).", operation, level,
              LEVELS - 1);
    return false;
}

void eHOF::saveRecordPoints(ePlayerProfile* profile, int points) {
    if (profile)
        insertRecord(theGame.getCurrentLevel(), eHOFRecord::POINTS, float(points), profile->nick());
}

void eHOF::saveRecordSeconds(ePlayerProfile* profile, float seconds) {
    if (profile)
        insertRecord(theGame.getCurrentLevel(), eHOFRecord::SECONDS, seconds, profile->nick());
}

void eHOF::insertRecord(int level, std::int32_t kind, float value, const eWString& nick) {
    // A negative level means there is no current one and is dropped silently, before acceptsLevel
    // would warn.
    if (level < 0 || !acceptsLevel(level, "saveRecord"))
        return;
    eHOFRecord* records = _tables[level].records;
    int place = 0;
    // With points 900, 700 and then empty records, a new 700 passes both and stops at place 2, the
    // first empty one.
    while (place < eHOFTable::RECORDS && !ranksBefore(kind, value, records[place]))
        ++place;
    if (place == eHOFTable::RECORDS)
        return;
    // The last record drops out. For place 1, three records move, from 1-3 to 2-4; for place 4
    // nothing moves.
    std::memmove(&records[place + 1], &records[place], sizeof(eHOFRecord) * (eHOFTable::RECORDS - 1 - place));
    eHOFRecord& record = records[place];
    record.kind = kind;
    record.value = value;
    int units = std::min(nick.length(), eHOFRecord::NICK_UNITS);
    // The record shifted down has left its nick here, so the units are cleared lest a shorter nick
    // keep its tail.
    std::memset(record.name, 0, sizeof(char16_t) * eHOFRecord::NICK_UNITS);
    std::memcpy(record.name, nick.c_str(), sizeof(char16_t) * std::size_t(units));
    printRecord("new", level, place, record);
    // save does not clear this flag, whether or not the write succeeds; clearDirty or reset does.
    _dirty = true;
    save();
}

bool eHOF::unlockLevel(int level, bool save) {
    if (!acceptsLevel(level, "unlockLevel") || _tables[level].unlocked)
        return false;
    _tables[level].unlocked = 1;
    // Without save the flag changes in memory only and reaches the file with the next write of the
    // tables.
    if (save) {
        _dirty = true;
        // The parameter hides the method of the same name, hence the explicit this.
        this->save();
    }
    return true;
}

bool eHOF::isUnlocked(int level) const {
    return level >= 0 && level < LEVELS && _tables[level].unlocked != 0;
}

bool eHOF::save() {
    if (!theMC)
        return false;
    eSaveGame& image = fileImage();
    // The order matters: init starts a fresh image, swap moves the tables into it and endSave
    // completes it before the card writes it.
    image.init();
    image.swap(_tables, PAYLOAD_SIZE);
    image.endSave();
    return theMC->saveFile(FILE_NAME, TITLE, &image);
}

void eHOF::load() {
    // A missing card counts as size -1 and so takes the same path as a missing file.
    int size = theMC ? theMC->getFileSize(FILE_NAME) : -1;
    if (size <= 0) {
        reset();
        return;
    }
    eSaveGame& image = fileImage();
    // The read is capped at the image's capacity, while beginLoad is given the uncapped file size.
    int part = std::min(size, eSaveGame::MAX_USED_SIZE);
    // endLoad gives its verdict only after the data have been copied out, so they go to a
    // temporary and a bad file never touches _tables.
    std::vector<eHOFTable> loaded(LEVELS);
    bool read =
        theMC->readFile(FILE_NAME, image.data(), eSaveGame::MAX_USED_SIZE, part) && image.beginLoad(size);
    if (read) {
        image.swap(loaded.data(), PAYLOAD_SIZE);
        read = image.endLoad();
    }
    if (!read) {
        std::cout << colorRed << "theHOF: '" << FILE_NAME << "' cannot be read; the records start empty."
                  << colorEndl;
        reset();
        return;
    }
    for (int level = 0; level < LEVELS; ++level) {
        std::uint8_t unlocked = _tables[level].unlocked;
        _tables[level] = loaded[level];
        // A level unlocked in memory or in the file stays unlocked, and any nonzero byte from the
        // file becomes 1.
        _tables[level].unlocked = unlocked || loaded[level].unlocked ? 1 : 0;
    }
    std::cout << colorGreen << "theHOF: loaded '" << FILE_NAME << "'" << colorEndl;
    for (int level = 0; level < LEVELS; ++level)
        for (int place = 0; place < eHOFTable::RECORDS; ++place)
            if (_tables[level].records[place].kind != eHOFRecord::EMPTY)
                printRecord("loaded", level, place, _tables[level].records[place]);
}

void eHOF::reset() {
    for (eHOFTable& table : _tables)
        for (eHOFRecord& record : table.records)
            record = emptyHOFRecord();
    _dirty = false;
}

const eHOFTable* eHOF::currentTable() const {
    int level = theGame.getCurrentLevel();
    return level >= 0 && level < LEVELS ? &_tables[level] : nullptr;
}

bool eHOF::isCurrentTableFilled() const {
    const eHOFTable* table = currentTable();
    // Insertion fills the first empty place and shifts the rest down, so an empty first record
    // means an empty table.
    return table && table->records[0].kind != eHOFRecord::EMPTY;
}

void startHallOfFame() {
    // A second call returns early, so theHOF is not added to the pool twice and the file is not
    // read over newer records.
    static bool started = false;
    if (started)
        return;
    started = true;
    theStaticPool.addGadget(&theHOF);
    theHOF.load();
}

/*
 * Holds the player's progress values and moves persistent actor fields between the running level
 * and the cell records. beginSession sorts the running actors into a level list and a global list,
 * copySaveGameToFields then fills their fields from the records, and syncSession writes the fields
 * back. The level list uses the current level's record, while the global list uses one record
 * shared between levels. endSession syncs before discardSession drops both lists, and newGame
 * replaces the live values with the defaults.
 */
#include "game/framework/progress/level_list.h"
#include "io/save_game.h"
#include "lang/crc32.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Scripts pass any number; one outside the table is answered with 0 and reported, never used
// to reach past it.
bool inRange(const char* accessor, int index, int count) {
    if (index >= 0 && index < count)
        return true;
    std::cout << colorRed << "WARNING: theGame." << accessor << "( " << index << " ): index out of range [0.."
              << count - 1 << "]" << colorEndl;
    return false;
}

bool bitOf(const std::uint32_t* bits, int index) {
    // Index 37 is bit 5 of word 1. The index must already be checked, as a negative one would give
    // a negative shift count.
    return (bits[index / 32] >> (index % 32)) & 1u;
}

void setBit(std::uint32_t* bits, int index, bool on) {
    std::uint32_t mask = 1u << (index % 32);
    bits[index / 32] = on ? bits[index / 32] | mask : bits[index / 32] & ~mask;
}

} // namespace

void eLevelList::enablePersistentBool(int index) {
    std::cout << "enablePersistentBool: " << index << std::endl;
    // The unsigned cast turns a negative index into a huge one, so a single comparison covers both
    // ends of the range. The error is fatal, so setBit never sees a bad index.
    if (unsigned(index) >= unsigned(PERSISTENT_COUNT))
        eErrorf("theGame.enablePersistentBool( %i ): index out of range [0..%i]", index,
                PERSISTENT_COUNT - 1);
    setBit(_persistentBools, index, true);
}

void eLevelList::disablePersistentBool(int index) {
    std::cout << "disablePersistentBool: " << index << std::endl;
    if (unsigned(index) >= unsigned(PERSISTENT_COUNT))
        eErrorf("theGame.disablePersistentBool( %i ): index out of range [0..%i]", index,
                PERSISTENT_COUNT - 1);
    setBit(_persistentBools, index, false);
}

bool eLevelList::getPersistentBool(int index) {
    return inRange("getPersistentBool", index, PERSISTENT_COUNT) && bitOf(_persistentBools, index);
}

void eLevelList::setPersistentBool(int index, bool value) {
    // Checked here as well as in the two callees, so that the fatal message names this accessor
    // and the value passed.
    if (unsigned(index) >= unsigned(PERSISTENT_COUNT))
        eErrorf("theGame.setPersistentBool( %i, %i ): index out of range [0..%i]", index, int(value),
                PERSISTENT_COUNT - 1);
    if (value)
        enablePersistentBool(index);
    else
        disablePersistentBool(index);
}

float eLevelList::getPersistentFloat(int index) {
    return inRange("getPersistentFloat", index, PERSISTENT_COUNT) ? _persistentFloats[index] : 0.0f;
}

void eLevelList::setPersistentFloat(int index, float value) {
    if (inRange("setPersistentFloat", index, PERSISTENT_COUNT))
        _persistentFloats[index] = value;
}

// Changes the defaults, not the live bools: newGame copies the whole table over _persistentBools,
// and until then getPersistentBool answers as before. setDefaultFloat works the same way for the
// floats.
void eLevelList::enableDefaultBool(int index) {
    std::cout << "enableDefaultBool: " << index << std::endl;
    if (inRange("enableDefaultBool", index, PERSISTENT_COUNT))
        setBit(_defaultBools, index, true);
}

void eLevelList::setDefaultFloat(int index, float value) {
    if (inRange("setDefaultFloat", index, PERSISTENT_COUNT))
        _defaultFloats[index] = value;
}

float eLevelList::getCommitableFloat(int index) {
    return inRange("getCommitableFloat", index, PERSISTENT_COUNT) ? _commitableFloats[index] : 0.0f;
}

void eLevelList::setCommitableFloat(int index, float value) {
    if (inRange("setCommitableFloat", index, PERSISTENT_COUNT))
        _commitableFloats[index] = value;
}

float eLevelList::getGameProgressField(int index) {
    return inRange("getGameProgressField", index, PROGRESS_FIELDS) ? _progress[index] : 0.0f;
}

void eLevelList::setGameProgressField(int index, float value) {
    if (inRange("setGameProgressField", index, PROGRESS_FIELDS))
        _progress[index] = value;
}

// The caller's buffer must hold all 16 floats, 64 bytes.
void eLevelList::getProgress(void* out) const {
    std::memcpy(out, _progress, sizeof _progress);
}

int eLevelList::getNumItems(int kind) {
    return inRange("getNumItems", kind, E_MAX_ITEMS_TO_COLLECT) ? _numItems[kind] : 0;
}

void eLevelList::setNumItems(int kind, int count) {
    if (inRange("setNumItems", kind, E_MAX_ITEMS_TO_COLLECT))
        _numItems[kind] = count;
}

int eLevelList::getPlayMinutes() const {
    // Whole minutes, rounded down but at least 1: 150 seconds give 2, and 20 seconds give 1
    // instead of 0.
    int minutes = int(_playTime / 60.0f);
    return minutes < 1 ? 1 : minutes;
}

void eLevelList::clearCheckPointData() {
    std::memset(_checkPointName, 0, sizeof _checkPointName);
    std::memset(_checkPointData, 0, sizeof _checkPointData);
}

void eLevelList::storeCheckPoint(const char* name, const void* reachedMask) {
    // Comes first so that the cell records hold the actors' fields as they are at this checkpoint.
    syncSession();
    std::memset(_checkPointName, 0, sizeof _checkPointName);
    // strncpy writes no terminator when the name has 32 characters or more; the extra byte cleared
    // above ends the string.
    std::strncpy(_checkPointName, name, CHECKPOINT_NAME_SIZE);
    // Without a checkpoint list (the game's commit) no checkpoint counts as reached.
    if (reachedMask)
        std::memcpy(_checkPointData, reachedMask, CHECKPOINT_DATA_SIZE);
    else
        std::memset(_checkPointData, 0, sizeof _checkPointData);
}

void eLevelList::setProfileNameA(eString name) {
    setProfileName(eWString(name));
}

void eLevelList::setProfileName(eWString name) {
    std::memset(_profileName, 0, sizeof _profileName);
    // At most 20 of the 21 elements are filled, so the last stays zero and ends the name that
    // getProfileName reads.
    for (int i = 0; i < PROFILE_NAME_LENGTH && i < name.length(); ++i)
        _profileName[i] = name[i];
}

eWString eLevelList::getProfileName() const {
    return eWString(_profileName);
}

bool eLevelList::readSaveBlock(const char* name, void* buffer, int size) {
    return _saveBlocks.readBlock(name, buffer, size);
}

void eLevelList::writeSaveBlock(const char* name, const void* data, int size) {
    _saveBlocks.writeBlock(name, data, size);
    setDirty();
}

std::uint32_t eLevelList::levelCrc(const std::vector<Actor*>& actors) {
    // Each actor continues the CRC of the one before, so the order of the actors counts as well as
    // their layouts. An empty list gives 0xFFFFFFFF.
    std::uint32_t crc = 0;
    for (const Actor* actor : actors)
        crc = actor->addPersistentLayoutToCrc(crc);
    return ~crc;
}

void eLevelList::copyStoreToActors(PersistentCells& record, const std::vector<Actor*>& actors) {
    // Nothing was stored yet, so the actors keep the values they have.
    if (record.count == 0)
        return;
    std::uint32_t crc = levelCrc(actors);
    // A record marked ALL_OPEN was not written from actors and has no layout CRC of its own; it
    // takes the one of these actors and so passes the check below.
    if (record.count == PersistentCells::ALL_OPEN)
        record.crc = crc;
    // Cells carry no field names, only positions. With another layout they would land in the wrong
    // fields, so none are copied and the actors keep their own values.
    if (record.crc != crc) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "WARNING: copyStoreToActors: crc check failed: saveCrc=0x%08X, levelCrc=0x%08X\n",
                      record.crc, crc);
        std::cout << colorRed << text << colorDefault;
        std::cout.flush();
        return;
    }
    // Each actor returns the position where the next one starts, so this walk must visit the
    // actors in the same order as copyActorsToStore.
    int position = 0;
    for (Actor* actor : actors)
        position = actor->copySaveGameToFields(record.cells, position, E_MAX_PERSISTENT_CELLS);
}

void eLevelList::copyActorsToStore(PersistentCells& record, const std::vector<Actor*>& actors) {
    record.crc = levelCrc(actors);
    int position = 0;
    for (const Actor* actor : actors)
        position = actor->copyFieldsToSaveGame(record.cells, position, E_MAX_PERSISTENT_CELLS);
    // Replaces an ALL_OPEN mark with the real number of cells. An empty list stores 0, which
    // copyStoreToActors later takes as nothing stored.
    record.count = std::uint16_t(position);
}

void eLevelList::beginSession() {
    // Level 0 gets no session either, just like -1.
    if (_saveGameDisabled || _currentLevel <= 0)
        return;
    _lastVisitedLevel = _currentLevel;
    // The lists are appended to, not emptied here, so the previous session must have been
    // discarded first; otherwise they would still hold its actors. The order of theActors becomes
    // the order of the cells.
    for (Actor* actor : theActors) {
        Script* script = actor->script();
        if (!script || !script->hasPersistentFields())
            continue;
        eString store = script->getProperty("savegameStore", eString());
        if (store == "global") {
            _globalStoreActors.push_back(actor);
        } else if (store == "level") {
            // An actor with persistent fields but no savegameStore property joins neither list and
            // gets no warning.
            _levelStoreActors.push_back(actor);
        } else if (!store.isEmpty()) {
            eString config = script->path();
            // Swaps the script path's extension for the warning: "a/b.x" becomes "a/b.xml", and a
            // path without a dot just gets ".xml" added.
            int dot = config.findLast('.');
            if (dot >= 0)
                config = config.left(dot);
            config += ".xml";
            eWarningf("unknown misc.savegameStore=\"%s\"...\nshould be 'level' or 'global'...\n%s",
                      store.c_str(), config.c_str());
        }
    }
    std::cout << colorGreen << "beginSession: " << _globalStoreActors.size() << " global and "
              << _levelStoreActors.size() << " level savegameStore actors" << colorEndl;
}

void eLevelList::copySaveGameToFields() {
    if (_saveGameDisabled || _currentLevel < 0)
        return;
    eLevelDesc* current = level(_currentLevel);
    if (!current)
        return;
    std::cout << colorGreen << "copySaveGameToFields: _currentLevel=" << _currentLevel << ": "
              << current->cells.count << " cells and " << _globalCells.count << " cells" << colorEndl;
    copyStoreToActors(current->cells, _levelStoreActors);
    copyStoreToActors(_globalCells, _globalStoreActors);
}

// Leaves the lists and the current level as they are, so it can run many times within a session,
// as storeCheckPoint does.
void eLevelList::syncSession() {
    if (_saveGameDisabled || _currentLevel <= 0)
        return;
    std::cout << "theGame.syncSession()/active" << std::endl;
    copyFieldsToSaveGame(_currentLevel);
}

void eLevelList::copyFieldsToSaveGame(int index) {
    eLevelDesc* current = level(index);
    if (!current)
        return;
    copyActorsToStore(current->cells, _levelStoreActors);
    copyActorsToStore(_globalCells, _globalStoreActors);
    std::cout << colorGreen << "copyFieldsToSaveGame: " << current->cells.count << " cells and "
              << _globalCells.count << " cells" << colorEndl;
}

void eLevelList::endSession() {
    std::cout << "theGame.endSession()" << std::endl;
    // Must be noted before discardSession sets _currentLevel to -1. It is also noted when saving
    // is disabled.
    _lastVisitedLevel = _currentLevel;
    if (_saveGameDisabled || _currentLevel <= 0)
        return;
    syncSession();
    discardSession();
}

void eLevelList::discardSession() {
    std::cout << "theGame.discardSession()" << std::endl;
    // Swapping with an empty temporary gives the memory back too, which clear() would not.
    std::vector<Actor*>().swap(_globalStoreActors);
    std::vector<Actor*>().swap(_levelStoreActors);
    _currentLevel = -1;
    // Only the first 32 floats are cleared; those from 32 to 255 outlive the session.
    std::memset(_commitableFloats, 0, sizeof(float) * COMMITABLE_USED);
}

// Resets the levels of the active list only; the other mode's levels keep their state. The session
// lists are not touched, which is why abandonGame discards the session first.
void eLevelList::newGame() {
    std::memcpy(_numItems, _startItems, sizeof _numItems);
    for (const eRef<eLevelDesc>& level : activeList())
        level->reset();
    // The list may be empty, as in the constructor, and front() needs an element.
    if (!activeList().empty())
        activeList().front()->makeAvailable();
    clearCheckPointData();
    std::memcpy(_persistentFloats, _defaultFloats, sizeof _persistentFloats);
    std::memcpy(_persistentBools, _defaultBools, sizeof _persistentBools);
    std::memset(_commitableFloats, 0, sizeof(float) * COMMITABLE_USED);
    _saveBlocks.clearBlockStore();
    _globalCells.clear();
    std::memset(_progress, 0, sizeof _progress);
    _playTime = 0.0f;
    // In abandonGame this gives -1, because the session was discarded just before.
    _lastVisitedLevel = _currentLevel;
    theSaveGame.clearThumbnails();
    setDirty();
}

void eLevelList::abandonGame() {
    std::cout << "theGame.abandonGame()" << std::endl;
    // Discards without a sync, so the running level's fields never reach the records.
    discardSession();
    newGame();
}

/*
 * Puts the game's card interface over ordinary save files. Calls that take a file name go on to
 * MemoryCardPC, while calls that take a slot number either build that slot's file name first or
 * read its entry in the slot table. A search runs the scan that fills this table with profile
 * names and progress. When storage fails, ask puts the question on screen and getAnswer turns the
 * reply into wait, retry or skip.
 */
#include "game/framework/save/memory_card_win32.h"

#include "data/global_settings.h"

#include "game/framework/save/ask_callback.h"
#include "game/framework/save/autosaver.h"
#include "io/memory_card_pc.h"
#include "io/save_game.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// A slot outside the table (scripts pass slot numbers) reads as an empty entry.
const MemoryCardPC::SlotEntry* slotEntry(int slot) {
    // Static, so the pointer handed out stays valid after the return.
    static const MemoryCardPC::SlotEntry empty{};
    // Both -1 and NUM_SLOTS itself are outside; the last real slot is NUM_SLOTS - 1.
    if (slot < 0 || slot >= MemoryCardPC::NUM_SLOTS)
        return &empty;
    return &MemoryCardPC::theSlotTable.entries[slot];
}

} // namespace

int eMemoryCardWin32::getFreeSpace() {
    return 2147483647;
}
bool eMemoryCardWin32::isFormated() {
    return true;
}
bool eMemoryCardWin32::isDeviceReady() {
    return true;
}
bool eMemoryCardWin32::format() {
    return true;
}
bool eMemoryCardWin32::checkForSpace() {
    return getFreeSpace() > 0;
}
int eMemoryCardWin32::getNoSpaceReason() {
    return 0;
}
void eMemoryCardWin32::spawnBrowser() {
    eWarningf("eMemoryCardWin32::spawnBrowser()");
}
void eMemoryCardWin32::reservedOperation() {}

void eMemoryCardWin32::getSlotFileName(int slot, char* out) {
    // The buffer must hold FILE_NAME_SIZE characters, terminator included. The slot is not range
    // checked: 3 gives "savegame3.VurirIvuzo".
    std::snprintf(out, FILE_NAME_SIZE, "savegame%d.VurirIvuzo", slot);
}

int eMemoryCardWin32::getSlotLength(int slot) {
    char name[FILE_NAME_SIZE];
    getSlotFileName(slot, name);
    return getFileSize(name);
}

void eMemoryCardWin32::copySlotProfileName(int slot, char16_t* out) {
    // Copies a fixed count of characters whatever the name's length, so out needs room for
    // PROFILE_NAME_LENGTH of them.
    std::memcpy(out, slotEntry(slot)->profileName, sizeof(char16_t) * PROFILE_NAME_LENGTH);
}

void eMemoryCardWin32::getSlotProgress(void* out, int slot) {
    std::memcpy(out, slotEntry(slot)->summary, PROGRESS_SIZE);
}

void eMemoryCardWin32::deleteFile(const char* name) {
    MemoryCardPC::deleteSaveFile(name);
}

int eMemoryCardWin32::getFileSize(const char* name) {
    return MemoryCardPC::getSaveFileSize(name);
}

bool eMemoryCardWin32::getFileTime(const char* name, int& year, int& month, int& day, int& hour,
                                   int& minute) {
    return MemoryCardPC::getSaveFileTime(name, year, month, day, hour, minute);
}

bool eMemoryCardWin32::saveFile(const char* name, const char16_t*, eSaveGame* image) {
    // The description is not used, and the image must not be null because it is dereferenced here.
    return MemoryCardPC::saveFile(name, *image);
}

bool eMemoryCardWin32::readFile(const char* name, void* buffer, int capacity, int size) {
    return MemoryCardPC::loadSaveFile(name, buffer, capacity, size);
}

int eMemoryCardWin32::getSlotFromFileName(const char* name) {
    return MemoryCardPC::slotFromFileName(name);
}

int eMemoryCardWin32::commitSave() {
    std::cout << colorYellow << "theMC->commitSave()." << colorEndl;
    // Nothing is written at this point; the caller gets the device status, which is 2 for this
    // card.
    return testDeviceStatus(true);
}

bool eMemoryCardWin32::reservedCheck() {
    return true;
}

bool eMemoryCardWin32::searchFiles(const char*) {
    // Handed over before the scan so that the scan runs under the current setting. The prefix
    // argument is ignored.
    MemoryCardPC::setOverwriteUnreadableSlots(theGlobalSettings.overwriteSaves);
    return MemoryCardPC::scanSlots();
}

void eMemoryCardWin32::beginSearch() {
    searchFiles("savegame");
}

bool eMemoryCardWin32::reservedQuery() {
    return false;
}

void eMemoryCardWin32::setActiveProfile(int slot) {
    _activeProfile = slot;
}

int eMemoryCardWin32::getActiveProfile() {
    return _activeProfile;
}

void eMemoryCardWin32::ask(int code, eAskCallback* callback) {
    // A caller without a callback of its own asks through the screens' current one.
    if (!callback)
        callback = theAutosaver.askCallback();
    // With no callback at all the question is dropped, and getAnswer later answers skip to match.
    if (!callback)
        return;
    // The order of the answers matters: getAnswer takes 1 as retry and 2 as skip.
    if (code == 5)
        callback->ask("gcn_load_failed", "retry", "skip_saving", "");
    else if (code == 6)
        callback->ask("wii_sysmem_corrupted", "retry", "skip_saving", "");
}

bool eMemoryCardWin32::getAnswer(int operation, eAskCallback* callback, bool* retry) {
    *retry = false;
    // Tested before the callback is looked up, so no answer is fetched for this operation.
    if (operation == 2)
        return false;
    if (!callback)
        callback = theAutosaver.askCallback();
    if (!callback) {
        // Nobody can answer: waiting would never end, so the question is skipped.
        std::cout << colorGreen << "No ask callback: the answer is SKIP" << colorEndl;
        return false;
    }
    int answer = callback->getAnswer();
    switch (answer) {
    // No answer yet. It returns true just as retry does, so the caller tells the two apart by the
    // retry flag.
    case 0:
        return true;
    case 1:
        std::cout << colorGreen << "User answer is RETRY !!!" << colorEndl;
        *retry = true;
        return true;
    case 2:
        std::cout << colorGreen << "User answer is SKIP !!!!" << colorEndl;
        return false;
    default:
        // eErrorf is fatal and does not come back, which is why no return follows.
        eErrorf("askCallback->getAnswer returned unsupported answer. eAnswer = %d", answer);
    }
}

int eMemoryCardWin32::testDeviceStatus(bool) {
    return isDeviceReady() ? 2 : 4;
}

void eMemoryCardWin32::init() {}

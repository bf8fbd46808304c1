// eMemoryCardWin32: the memory card of the PC. Six slots are files of one whole save image each
// in "savegames\" under the local common path (io/memory_card_pc.h does the file work); the
// questions console cards need (free space, formatting, card swaps) get fixed answers, and
// storage errors become questions to the player. Main thread only.
#pragma once

#include "game/framework/save/memory_card.h"

class eMemoryCardWin32 : public eMemoryCard {
public:
    int getFreeSpace() override;
    bool isFormated() override;
    bool isDeviceReady() override;
    bool format() override;
    bool checkForSpace() override;
    int getNoSpaceReason() override;
    void spawnBrowser() override;
    void reservedOperation() override;
    void getSlotFileName(int slot, char* out) override;
    int getSlotLength(int slot) override;
    void copySlotProfileName(int slot, char16_t* out) override;
    void getSlotProgress(void* out, int slot) override;
    void deleteFile(const char* name) override;
    int getFileSize(const char* name) override;
    bool getFileTime(const char* name, int& year, int& month, int& day, int& hour, int& minute) override;
    bool saveFile(const char* name, const char16_t* description, eSaveGame* image) override;
    bool readFile(const char* name, void* buffer, int capacity, int size) override;
    int getSlotFromFileName(const char* name) override;
    int commitSave() override;
    bool reservedCheck() override;
    bool searchFiles(const char* prefix) override;
    void beginSearch() override;
    bool reservedQuery() override;
    void setActiveProfile(int slot) override;
    int getActiveProfile() override;
    // Code 5 asks "gcn_load_failed", code 6 "wii_sysmem_corrupted", each with "retry" and
    // "skip_saving"; other codes ask nothing. Without a callback the autosaver's current one asks.
    void ask(int code, eAskCallback* callback) override;
    // Operation 2 gives up at once. Otherwise no answer yet keeps waiting (true), "retry" sets
    // retry (true), "skip" gives up (false); another answer is fatal. Without a callback the
    // autosaver's current one answers; with none at all the question is skipped (false).
    bool getAnswer(int operation, eAskCallback* callback, bool* retry) override;
    int testDeviceStatus(bool status) override;
    void init() override;
};

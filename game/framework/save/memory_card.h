// eMemoryCard: the game's save storage, modelled on a console memory card. The singleton gadget
// "theMC" lists the six save slots, reports space and device status, reads slot files into the
// game-wide save image (theSaveGame), writes them, and keeps the active slot, the slot-chosen flag
// and the autosave switch. This is the abstract interface; eMemoryCardWin32 keeps the slots as
// files. Start-up creates the one card and keeps it in theMC for the whole run; while it exists
// the save image asks it whether a loaded image has a valid size. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eAskCallback;
class eBitmap;
class eSaveGame;

class eMemoryCard : public Gadget {
    E_CLASS(eMemoryCard)

    static constexpr int NUM_SLOTS = 6;
    static constexpr int PROFILE_NAME_LENGTH = 20;
    static constexpr int PROGRESS_SIZE = 64;
    // Buffers for getSlotFileName hold at least this many characters.
    static constexpr int FILE_NAME_SIZE = 32;

    // Names the gadget "theMC".
    eMemoryCard();
    ~eMemoryCard() override;

    virtual int getFreeSpace() = 0;
    virtual bool isFormated() = 0;
    virtual bool isDeviceReady() = 0;
    virtual bool format() = 0;
    virtual void setNewCard();
    virtual void dumpDirContents();
    virtual bool checkForSpace();
    virtual void setCardID();
    virtual bool cardHasChanged();
    virtual void enableAutosave();
    virtual void disableAutosave();
    virtual bool isAutosaveEnabled();
    virtual bool isCardSwaped();
    virtual int getNoSpaceReason() = 0;
    virtual void spawnBrowser() = 0;
    // An operation without callers that keeps its place in the table.
    virtual void reservedOperation() = 0;
    // Writes the slot's file name into out (FILE_NAME_SIZE characters).
    virtual void getSlotFileName(int slot, char* out) = 0;
    // copySlotProfileName as 8-bit text.
    virtual eString getSlotProfileNameA(int slot);
    virtual int getSlotLength(int slot) = 0;
    // PROFILE_NAME_LENGTH code units from the slot directory.
    virtual void copySlotProfileName(int slot, char16_t* out) = 0;
    // The slot's PROGRESS_SIZE-byte progress record from the slot directory.
    virtual void getSlotProgress(void* out, int slot) = 0;
    virtual void deleteFile(const char* name) = 0;
    // -1 when the file does not exist.
    virtual int getFileSize(const char* name) = 0;
    virtual bool getFileTime(const char* name, int& year, int& month, int& day, int& hour, int& minute) = 0;
    virtual bool saveFile(const char* name, const char16_t* description, eSaveGame* image) = 0;
    // Reads the slot's file whole into theSaveGame.
    virtual bool loadSlotFile(int slot);
    virtual bool readFile(const char* name, void* buffer, int capacity, int size) = 0;
    // True when the file holds a whole save image and its used size is at most 32,768 bytes.
    virtual bool isValidImageSize(int fileSize, unsigned usedSize);
    virtual int getSlotFromFileName(const char* name) = 0;
    virtual int commitSave() = 0;
    // An operation without callers that keeps its place in the table.
    virtual bool reservedCheck() = 0;
    // Fills the slot directory.
    virtual bool searchFiles(const char* prefix) = 0;
    virtual void beginSearch() = 0;
    virtual bool isProcessingBeginSearch();
    // An operation without callers that keeps its place in the table.
    virtual bool reservedQuery() = 0;
    virtual void setActiveProfile(int slot) = 0;
    virtual int getActiveProfile() = 0;
    // Puts the question of an error code to the player.
    virtual void ask(int code, eAskCallback* callback) = 0;
    // Reads the player's answer; false when the operation is to be given up.
    virtual bool getAnswer(int operation, eAskCallback* callback, bool* retry) = 0;
    virtual int testDeviceStatus(bool status) = 0;
    virtual void init() = 0;
    virtual int getNumSlots();
    // While true the game application pauses itself.
    virtual bool requestsPause();

    // Reads the slot into theSaveGame and theGame and restores the user settings. A slot that
    // fails any check leaves theGame as a new game (once its section was reached) and answers
    // false; the slot stays active.
    bool loadSlotAndDeserialize(int slot);
    eWString getSlotProfileNameW(int slot);
    // Float field (0-15) of the slot's progress record.
    float getSlotProgressField(int slot, int field);
    void setIsSlotSet(bool set) noexcept { _isSlotSet = set; }
    bool getIsSlotSet() const noexcept { return _isSlotSet != 0; }
    bool slotExists(int slot);

    // The photo album of theSaveGame: nine 512 x 336 DXT1 pictures; a slot is used when any of
    // its bytes is not zero. setPhoto copies the bitmap's bytes in, getPhoto gives a new bitmap.
    bool isPhotoSlotUsed(int index);
    void setPhoto(int index, const eBitmap* bitmap);
    eRef<eBitmap> getPhoto(int index);

protected:
    std::int32_t _activeProfile = 0;
    std::uint8_t _isSlotSet = 0;
    std::uint8_t _autosaveEnabled = 1;
};

// The one memory card of the run.
extern eRef<eMemoryCard> theMC;

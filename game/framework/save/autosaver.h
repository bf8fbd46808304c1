// eAutosaver: the singleton gadget "theAutosaver" that writes the player's game into the
// active save slot. A save copies the user settings into persistent floats 1..6, syncs
// theGame's session, builds the save image (header and theGame's section), has the memory
// card write it (aside, then renamed over the slot, so a failed write keeps the old file) and
// commit it. After a slot is loaded the memory card has it put the settings back. One static
// instance, put into the static pool at start-up; main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eAskCallback;

class eAutosaver : public Gadget {
    E_CLASS(eAutosaver)

    // The result of a save whose slot write failed.
    static constexpr int WRITE_FAILED = 6;

    // Named "theAutosaver".
    eAutosaver();

    // Saves into the memory card's active slot unless autosave is off or no slot is chosen.
    void beginAutosave(bool canSaveProfile);
    void endAutosave();
    bool isAutosave() { return false; }
    bool isAutosaveFailed() { return _saveSucceeded == 0; }
    // Writes (with canSaveProfile) and commits; the commit's result, or WRITE_FAILED.
    int saveGame(int slot, bool canSaveProfile);
    void storeSettings();
    void restoreSettings();

    // The screens' question callback, kept while a save screen is open.
    void setAskCallback(eAskCallback* callback) noexcept { _askCallback = callback; }
    eAskCallback* askCallback() const noexcept { return _askCallback; }
    int lastResult() const noexcept { return _lastResult; }
    bool canSaveProfile() const noexcept { return _canSaveProfile != 0; }

private:
    eAskCallback* _askCallback = nullptr;
    std::int32_t _lastResult = 0;
    std::uint8_t _canSaveProfile = 0;
    std::uint8_t _saveSucceeded = 1;
};

// The class handler: "enum", the rest to Gadget's.
int autosaverMsgHandler(eObject* object, eMsg* msg);

extern eAutosaver theAutosaver;

/*
 * Saves the game into the active slot and moves user settings in and out of theGame. beginAutosave
 * decides whether a save can happen, and saveGame then gathers the state, builds the image in the
 * shared theSaveGame, writes it and commits it. storeSettings and restoreSettings mirror each
 * other over the same persistent floats, so a change to one needs the same change in the other.
 */
#include "game/framework/save/autosaver.h"

#include "data/global_settings.h"

#include "engine/window/pads.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/hall_of_fame_link.h"
#include "game/framework/save/memory_card.h"
#include "io/save_game.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/gadgets/music_manager.h"

#include <chrono>
#include <cstdio>
#include <iostream>

namespace {

// Indices of persistent floats, running from 1 to 6. They are part of what a save holds, so
// renumbering them would put values from existing saves into the wrong settings.
enum SettingFloat { VIBRATION = 1, SOUND_ON, EFFECTS_VOLUME, MUSIC_VOLUME, SCREEN_X, SCREEN_Y };

void printYellow(const char* text) {
    std::cout << colorYellow << text << colorDefault;
    // Pushes the line out before a save that may take a while begins.
    std::cout.flush();
}

void declareInterface(eEnumMsg* msg) {
    using A = eAutosaver;
    enumNativeMethod<A>(msg, "beginAutosave", &A::beginAutosave, ST_VOID, {ST_BOOL});
    enumNativeMethod<A>(msg, "endAutosave", &A::endAutosave, ST_VOID, {});
    enumNativeMethod<A>(msg, "isAutosave", &A::isAutosave, ST_BOOL, {});
    enumNativeMethod<A>(msg, "isAutosaveFailed", &A::isAutosaveFailed, ST_BOOL, {});
}

} // namespace

int autosaverMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eAutosaver, Gadget, eCreateNothing, autosaverMsgHandler);

eAutosaver theAutosaver;

eAutosaver::eAutosaver() {
    setName("theAutosaver");
}

void eAutosaver::beginAutosave(bool canSaveProfile) {
    resetPadPointerRequests();
    // Recorded before the early returns, so canSaveProfile() tells of the latest request even when
    // it was skipped. _lastResult, in contrast, keeps the value of the last save that ran.
    _canSaveProfile = canSaveProfile ? 1 : 0;
    char text[128];
    if (!theMC || !theMC->isAutosaveEnabled()) {
        std::snprintf(text, sizeof text,
                      "theAutosaver.beginAutosave(): SKIPPING --- autosave is OFF, canSaveProfile=%i\n",
                      int(canSaveProfile));
        printYellow(text);
        return;
    }
    int slot = theMC->getActiveProfile();
    // Slot 0 is a real slot; only a negative number means none is chosen.
    if (slot < 0) {
        std::snprintf(text, sizeof text,
                      "theAutosaver.beginAutosave(): SKIPPING --- no slot, canSaveProfile=%i\n",
                      int(canSaveProfile));
        printYellow(text);
        return;
    }
    std::snprintf(text, sizeof text, "theAutosaver.beginAutosave(): canSaveProfile=%i, slot=%i\n",
                  int(canSaveProfile), slot);
    printYellow(text);
    // A steady clock never jumps when the system time is changed, so the measured duration holds.
    auto start = std::chrono::steady_clock::now();
    _lastResult = saveGame(slot, canSaveProfile);
    double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::snprintf(text, sizeof text, " - saveGame took %.1f milisecond(s)\n", milliseconds);
    printYellow(text);
}

void eAutosaver::endAutosave() {
    printYellow("theAutosaver.endAutosave()\n");
    hallOfFame().clearDirty();
}

// Without canSaveProfile nothing is built or written, and the call goes straight to the commit.
int eAutosaver::saveGame(int slot, bool canSaveProfile) {
    _saveSucceeded = 1;
    if (canSaveProfile) {
        char name[eMemoryCard::FILE_NAME_SIZE];
        // Slot 2 gives a name that starts with "savegame2". Loading finds the file only if
        // getSlotFileName builds the same name.
        std::snprintf(name, sizeof name, "savegame%d.VurirIvuzo", slot);
        std::cout << colorYellow << "BGN: saveGame( " << slot << " / " << name << " )" << colorEndl;
        // Settings and session must be in theGame before getProgress and serialize read from it,
        // or the save would hold stale values.
        storeSettings();
        theGame.syncSession();
        float progress[eLevelList::PROGRESS_FIELDS];
        theGame.getProgress(progress);
        theSaveGame.init();
        theSaveGame.setSlotSummary(progress);
        bool built = theGame.serialize(theSaveGame);
        // An image that could not be built never reaches saveFile, so the slot's file is left
        // alone.
        if (built) {
            theSaveGame.endSave();
            theGame.dumpItems("save");
            _saveSucceeded = theMC->saveFile(name, u"", &theSaveGame) ? 1 : 0;
        } else {
            _saveSucceeded = 0;
        }
        std::cout << colorYellow << "END: saveGame( " << slot << " )" << colorEndl;
        // Returns before the commit, which leaves the dirty flags set.
        if (!_saveSucceeded)
            return WRITE_FAILED;
    }
    int result = theMC->commitSave();
    if (result == 2) {
        hallOfFame().clearDirty();
        // The game's own flag is cleared only if its data was part of this save.
        if (canSaveProfile)
            theGame.clearDirty();
    }
    return result;
}

void eAutosaver::storeSettings() {
    theGame.setPersistentFloat(VIBRATION, vibrationEnabled() ? 1.0f : 0.0f);
    // Despite its name, SOUND_ON holds the stereo choice.
    theGame.setPersistentFloat(SOUND_ON, theMusicManager.isStereo() ? 1.0f : 0.0f);
    theGame.setPersistentFloat(EFFECTS_VOLUME, theMusicManager.getMasterSFXVolume());
    theGame.setPersistentFloat(MUSIC_VOLUME, theMusicManager.getMasterMusicVolume());
    theGame.setPersistentFloat(SCREEN_X, float(theGlobalSettings.screenOffsetX));
    theGame.setPersistentFloat(SCREEN_Y, float(theGlobalSettings.screenOffsetY));
}

void eAutosaver::restoreSettings() {
    // On Wii the current vibration setting stays as it is. The exact comparison works because
    // storeSettings writes just 1.0 or 0.0.
    if (!theGlobalSettings.wii)
        setVibrationEnabled(theGame.getPersistentFloat(VIBRATION) == 1.0f);
    theMusicManager.setStereo(theGame.getPersistentFloat(SOUND_ON) == 1.0f);
    theMusicManager.setMasterSFXVolume(theGame.getPersistentFloat(EFFECTS_VOLUME));
    theMusicManager.setMasterMusicVolume(theGame.getPersistentFloat(MUSIC_VOLUME));
    // Small whole numbers survive the trip through float exactly: -12 is stored as -12.0 and comes
    // back as -12.
    theGlobalSettings.screenOffsetX = int(theGame.getPersistentFloat(SCREEN_X));
    theGlobalSettings.screenOffsetY = int(theGame.getPersistentFloat(SCREEN_Y));
}

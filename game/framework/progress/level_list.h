// eLevelList: the game-wide singleton gadget "theGame". It reads the levels from "levels.ini"
// and their item totals from "items.ini" into a single-player and a multiplayer list (the MP
// mode picks the active one, which every index refers to) with the chapters of the
// single-player game, and it keeps the player's progress: persistent bools and floats that
// scripts use by number, the persistent fields of level actors in cell records, items,
// game-progress fields, the checkpoint, the profile name, the play time, the named save
// blocks of other subsystems and the cheat codes. serialize moves all of it through theGame's
// section of a save image; a failed load leaves the state of a new game. One static instance
// for the whole run, put into the static pool at start-up; main thread only.
#pragma once

#include "game/framework/progress/cheat_code.h"
#include "game/framework/progress/level_desc.h"
#include "io/named_block_store.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class Actor;
class Archive;
class eSaveGame;

class eLevelList : public Gadget {
    E_CLASS(eLevelList)

    static constexpr int MAX_CHAPTERS = 9;
    static constexpr int PERSISTENT_COUNT = 256;
    static constexpr int COMMITABLE_USED = 32;
    static constexpr int PROGRESS_FIELDS = 16;
    static constexpr int PROFILE_NAME_LENGTH = 20;
    static constexpr int CHECKPOINT_NAME_SIZE = 32;
    static constexpr int CHECKPOINT_DATA_SIZE = 64;
    // theGame's section of a save image: a fixed part and one record per level.
    static constexpr int SECTION_FIXED_SIZE = 15730;
    static constexpr int LEVEL_RECORD_SIZE = 1052;
    // Levels whose records still fit the image's data area.
    static constexpr int MAX_SAVED_LEVELS = 16;

    struct Chapter {
        std::uint8_t startLevel = 0;
        std::vector<std::uint8_t> levels;
    };

    // Empty lists, no current level, then a new game; named "theGame".
    eLevelList();
    ~eLevelList() override;

    // Level list.
    // Reads "levels.ini" and "items.ini"; an empty active list is fatal. Then the persistent-
    // float name pools reload their definitions.
    void initialize();
    void localizeLevelNames();
    // Empties both lists and the chapters (shutdown, and tests that read lists again).
    void forgetLevels();
    // One line of either file, as the text reader delivers it (fatal on a parse error).
    void parseLevelsLine(const char* line);
    void parseItemsLine(const char* line);
    int getCount() const;
    int getCurrentLevel() const noexcept { return _currentLevel; }
    void setCurrentLevel(int index) noexcept { _currentLevel = index; }
    int getLastVisitedLevel() const noexcept { return _lastVisitedLevel; }
    void setLastVisitedLevel(int index) noexcept { _lastVisitedLevel = index; }
    void setMPMode(bool on) noexcept { _mpMode = on ? 1 : 0; }
    bool isMPMode() const noexcept { return _mpMode == 1; }
    // -1 when no level of the active list has that disk name or alias (any case).
    int findLevel(const char* name) const;
    // "" for an index outside the active list.
    eString getLevelDiskName(int index) const;
    eString getCurrentLevelDiskName() const { return getLevelDiskName(_currentLevel); }
    eString getLastVisitedLevelLevelDiskName() const { return getLevelDiskName(_lastVisitedLevel); }
    static bool isMPLevelName(const char* text);
    // Level i of the active list; null outside it.
    eLevelDesc* level(int index) const;
    const Chapter& chapter(int i) const { return _chapters[i]; }
    eLevelDesc* singlePlayerLevel(int i) const { return _spLevels[i].get(); }
    int singlePlayerCount() const { return int(_spLevels.size()); }
    eLevelDesc* multiplayerLevel(int i) const { return _mpLevels[i].get(); }
    int multiplayerCount() const { return int(_mpLevels.size()); }

    float getLevelFloatProp(int index, const char* name, float fallback) const;
    eString getLevelStringProp(int index, const char* name, const eString& fallback) const;
    float getCurrentLevelFloatProp(eString name, float fallback);
    int getCurrentLevelIntProp(eString name, int fallback);
    bool getCurrentLevelBoolProp(eString name, bool fallback);
    eString getCurrentLevelStringProp(eString name, eString fallback);
    ePoint3 getCurrentLevelPoint3Prop(eString name, ePoint3 fallback);
    void markCurrentLevelAsFinished();
    void unlockAll();
    // Starts a single-player game at chapter (from 0); the index of the level to load.
    int enterChapter(int chapter);
    void dumpLevels() const;
    void dumpItems(const char* label) const;
    int getTotalItems(int kind) const;

    // Persistent values. Bools outside 0..255 are fatal for enable, disable and set; every
    // other accessor answers 0 or false outside its range, ignores a set and warns.
    void enablePersistentBool(int index);
    void disablePersistentBool(int index);
    bool getPersistentBool(int index);
    void setPersistentBool(int index, bool value);
    float getPersistentFloat(int index);
    void setPersistentFloat(int index, float value);
    void enableDefaultBool(int index);
    void setDefaultFloat(int index, float value);
    float getCommitableFloat(int index);
    void setCommitableFloat(int index, float value);
    float getGameProgressField(int index);
    void setGameProgressField(int index, float value);
    void getProgress(void* out) const;
    int getNumItems(int kind);
    void setNumItems(int kind, int count);
    void addPlayTime(float seconds) noexcept { _playTime += seconds; }
    int getPlayMinutes() const;
    float playTime() const noexcept { return _playTime; }
    void clearCheckPointData();
    // Syncs the session, then keeps the name (at most 32 characters) and the reached mask.
    void storeCheckPoint(const char* name, const void* reachedMask);
    const char* checkPointName() const noexcept { return _checkPointName; }
    const std::uint8_t* checkPointData() const noexcept { return _checkPointData; }

    // Profile.
    void setProfileNameA(eString name);
    void setProfileName(eWString name);
    eWString getProfileName() const;
    void applyProfileName() noexcept { _profileNameEntered = 1; }
    void unApplyProfileName() noexcept { _profileNameEntered = 0; }
    bool isProfileNameEntered() const noexcept { return _profileNameEntered != 0; }

    bool isDirty() const noexcept { return _dirty != 0; }
    void setDirty() noexcept { _dirty = 1; }
    void clearDirty() noexcept { _dirty = 0; }

    // Named blocks (exact names; see eNamedBlockStore).
    bool readSaveBlock(const char* name, void* buffer, int size);
    void writeSaveBlock(const char* name, const void* data, int size);
    const eNamedBlockStore& saveBlocks() const noexcept { return _saveBlocks; }

    // Sessions: the running level's actors and the cell records.
    void beginSession();
    void copySaveGameToFields();
    void syncSession();
    void endSession();
    void discardSession();
    void newGame();
    void abandonGame();
    // The layout CRC of an actor list.
    static std::uint32_t levelCrc(const std::vector<Actor*>& actors);
    // Fills the actors' persistent fields from the record when its CRC fits their layout.
    static void copyStoreToActors(PersistentCells& record, const std::vector<Actor*>& actors);
    static void copyActorsToStore(PersistentCells& record, const std::vector<Actor*>& actors);
    const PersistentCells& globalCells() const noexcept { return _globalCells; }
    PersistentCells& globalCells() noexcept { return _globalCells; }

    // Never written into object archives: the state travels in the save image.
    void serialize(Archive&) override {}
    // theGame's section of the image, in the image's direction. False when a load failed; the
    // game is then as newGame leaves it. Of more than MAX_SAVED_LEVELS listed levels only the
    // first MAX_SAVED_LEVELS keep their progress (with a warning); the rest load as new.
    bool serialize(eSaveGame& image);
    // What a failed load leaves: no session and a new game.
    void clearAfterFailedLoad();
    // The switches of the gamelet's option function ("-esg", "-dsg", "-ssg", "-vsg", "-$=",
    // "-c=", "-s="); true when taken.
    bool parseGameOption(const eString& option);
    bool isSaveGameDisabled() const noexcept { return _saveGameDisabled != 0; }
    void setSaveGameDisabled(bool disabled) noexcept { _saveGameDisabled = disabled ? 1 : 0; }
    bool isQuietDumps() const noexcept { return _quietDumps != 0; }

    // Script-only methods.
    int getNumCoins() { return 0; }
    void setNumCoins(int coins);
    void setMaxDeltaClampValue(float seconds);
    ePoint3 getObserverEyePos();
    ePoint3 getObserverTargetPos();
    void enterCheatEntering(Actor* owner);
    void leaveCheatEntering() { _cheats.leave(); }
    bool canEnterCheat() { return _cheats.isHoldComboDown(); }
    bool isCheatActive() { return _cheats.isEntering(); }
    eCheatCode& cheats() noexcept { return _cheats; }

    // "-donotlocalizelevelsnames": display names are the disk names.
    bool doNotLocalizeLevelNames = false;
    // "-usethesamelevelnamesformp".
    std::uint8_t sameLevelNamesForMP = 0;

private:
    std::vector<eRef<eLevelDesc>>& activeList() { return _mpMode ? _mpLevels : _spLevels; }
    const std::vector<eRef<eLevelDesc>>& activeList() const { return _mpMode ? _mpLevels : _spLevels; }
    void readListFile(const char* fileName, const char* kind);
    void parseChapterLine(const char* line);
    void copyFieldsToSaveGame(int level);
    bool serializeSection(eSaveGame& image);

    std::vector<eRef<eLevelDesc>> _spLevels;
    std::vector<eRef<eLevelDesc>> _mpLevels;
    std::int32_t _lastVisitedLevel = -1;
    std::int32_t _currentLevel = -1;
    std::uint8_t _saveGameDisabled = 0;
    std::uint8_t _quietDumps = 1;
    float _persistentFloats[PERSISTENT_COUNT] = {};
    std::uint32_t _persistentBools[PERSISTENT_COUNT / 32] = {};
    std::uint32_t _defaultBools[PERSISTENT_COUNT / 32] = {};
    float _commitableFloats[PERSISTENT_COUNT] = {};
    float _defaultFloats[PERSISTENT_COUNT] = {};
    std::int32_t _numItems[E_MAX_ITEMS_TO_COLLECT] = {};
    std::int32_t _startItems[E_MAX_ITEMS_TO_COLLECT] = {};
    eNamedBlockStore _saveBlocks;
    PersistentCells _globalCells;
    std::vector<Actor*> _globalStoreActors;
    std::vector<Actor*> _levelStoreActors;
    float _playTime = 0.0f;
    std::int32_t _mpMode = 0;
    // Zero-terminated in memory; the image holds the 32 characters without the terminator.
    char _checkPointName[CHECKPOINT_NAME_SIZE + 1] = {};
    std::uint8_t _checkPointData[CHECKPOINT_DATA_SIZE] = {};
    Chapter _chapters[MAX_CHAPTERS];
    char16_t _profileName[PROFILE_NAME_LENGTH + 1] = {};
    std::uint8_t _dirty = 0;
    float _progress[PROGRESS_FIELDS] = {};
    std::uint8_t _profileNameEntered = 0;
    std::uint8_t _reserved[2240] = {};
    eCheatCode _cheats;
};

// The class handler: "parseOption", "setLastVisitedLevel" and "enum", the rest to Gadget's.
int levelListMsgHandler(eObject* object, eMsg* msg);

extern eLevelList theGame;

// eGlobalSettings: the run's global choices in the static gadget "theGlobalSettings": the
// target platform the PC build imitates, control type, picture quality, difficulty,
// left-handed control, the demo, region and file-system switches and the debug flags. Its
// class handler takes the switches ("parseOption") and declares the script interface
// ("enum"); other subsystems read the fields directly. begin takes the left-handed choice
// from the saved game state. One static instance; main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eGlobalSettings : public Gadget {
    E_CLASS(eGlobalSettings)

    // The defaults, then the platform update (quality 100, low false, control type 0).
    eGlobalSettings();

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // quality, low and controlType from the platform flags.
    void updatePlatform();
    void clearPlatform();

    void setQuality(float percent);
    bool isHighQuality() const { return quality >= 75.0f; }
    void setLow(bool on);
    // Also stored as persistent float 7 of the level list.
    void setLeftHandedControl(bool on);
    // Also stored in game-progress field 0 of the level list.
    void setDifficultyLevel(int level);
    void setLowQualityTextures(bool on);
    void setLowQualityShaders(bool on);
    // folder + "\\_build\\_output_wii.ar" with the Wii switch, else folder + "\\_build\\_output.ar".
    eString getBuildOutputName(const eString& folder) const;
    void setLevelPathA(const eString& path) { levelPathA = path; }
    void setLevelPathB(const eString& path) { levelPathB = path; }

    // Takes one switch; 1 when it was taken, -1 when not.
    int parseOption(const eString& option);

    // The script interface.
    bool isFinal() { return true; }
    bool isPC() { return true; }
    bool isPCOrSim() { return !wii && !ps2 && !xbox; }
    bool isXbox() { return false; }
    bool isXboxOrSim() { return xbox; }
    bool isWii() { return false; }
    bool isWiiOrSim() { return wii; }
    bool isPS2() { return false; }
    bool isPS2OrSim() { return ps2; }
    bool isPSP() { return false; }
    bool isDemo() { return demo; }
    float getQuality() { return quality; }
    int getDifficultyLevel() { return difficulty; }
    bool isLeftHandedControl() { return leftHanded; }
    int getControlType() { return controlType; }
    bool isUsingWiimote() { return wii; }
    void enableXboxXMPMusic(bool) {}
    eString getLangID();
    bool isPadTrcBypassed() { return padTrcBypassed; }
    bool isDebugUI() { return debugUI; }
    bool isDebugFX() { return debugFX; }
    bool isDebugAI() { return debugAI; }
    bool isDebugHorse() { return debugHorse; }
    bool isDebugQuest() { return debugQuest; }
    bool isDebugSound() { return debugSound; }
    bool isDebugAnim() { return debugAnim; }

    std::int32_t difficulty = 1;
    bool wii = false;
    bool ps2 = false;
    bool xbox = false;
    float quality = 100.0f;
    bool leftHanded = false;
    bool low = false;
    std::int32_t controlType = 0;
    bool useConvertedBitmaps = false;
    bool log = true;
    bool demo = false;
    // Saves may replace save files this run found unreadable.
    bool overwriteSaves = false;
    bool usa = false;
    bool lowQualityTextures = false;
    bool lowQualityShaders = false;
    eString levelPathA;
    eString levelPathB;
    bool usePackedArchive = false;
    bool useCompressedFiles = false;
    bool padTrcBypassed = false;
    bool debugUI = false;
    bool debugFX = false;
    bool debugAI = false;
    bool debugHorse = false;
    bool debugQuest = false;
    bool debugSound = false;
    bool debugAnim = false;
    bool debugCamera = false;
    bool debugRTC = false;
    // Read by a rotation controller and by the application's drag handling; nothing changes them.
    bool isAnimLowQuality = true;
    // Shift the picture on the display (options screen); a saved game keeps them.
    std::int32_t screenOffsetX = 0;
    std::int32_t screenOffsetY = 0;
    bool canPanAndRotateAroundHero = false;
};

// The class handler: "parseOption" and "enum", the rest to Gadget's.
int globalSettingsMsgHandler(eObject* object, eMsg* msg);

extern eGlobalSettings theGlobalSettings;
// While set, diagnostic lines (the footprints' surface choice among them) go to the console. On
// from the start when QUILL_INFO_MESSAGES is "1".
extern bool infoMessagesEnabled;

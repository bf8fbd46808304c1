/*
 * Tests the music manager from outside, through the calls it makes on a recording player and
 * through the state of the voices and the stream mixer. The fixture resets the program-wide
 * switches and volumes, opens a sound device and gives each test its own manager; startLevel then
 * writes a misc.ini and runs the level start, and runSeconds moves time on. Most expectations
 * compare the exact order of player calls since the last takeLog. Because the switches, the device
 * and the current scene outlive a test, the destructor has to put them back.
 */
#include "data/misc_ini.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "sound/gadgets/music_manager.h"
#include "sound/music_driver.h"
#include "sound/sound_device.h"
#include "sound/stream_mixer.h"
#include "sound/voices.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the music driver: records what the manager asks of it.
class RecordingPlayer : public eMusicPlayer {
public:
    // Track names go into a list of their own, so the log holds only the control calls.
    void addTrack(const char* name) override { tracks.push_back(name); }
    void clearTracks() override { log.push_back("clearTracks"); }
    void play(int track) override { log.push_back("play " + std::to_string(track)); }
    void stop() override { log.push_back("stop"); }
    void rewindAll() override { log.push_back("rewindAll"); }
    void mute() override { log.push_back("mute"); }
    void unmute() override { log.push_back("unmute"); }
    // Counted and not logged, since a call at each post-update would swamp the order the tests
    // compare.
    void update() override { ++updates; }
    void setVolume(float volume) override { log.push_back("volume " + std::to_string(volume)); }
    void attachMixer(eStreamMixer* attached) override { mixer = attached; }

    // Empties the log as it reads it, so each expectation covers only the calls made since the one
    // before. The track list and the update count are left alone.
    std::string takeLog() {
        std::string text;
        for (const std::string& entry : log)
            text += (text.empty() ? "" : ", ") + entry;
        log.clear();
        return text;
    }

    std::vector<std::string> tracks;
    std::vector<std::string> log;
    int updates = 0;
    eStreamMixer* mixer = nullptr;
};

// The fixture's hook is a lambda without captures, so the name it returns has to live outside the
// fixture.
const char* theCutscene = "";

// A level's misc.ini, a sound device (the offscreen capture, whose stream thread stays idle), a
// current scene whose step the fades follow, and a manager of the test's own driving a recorder.
class MusicManager : public MediaFolderTest {
protected:
    // The environment variable is set in the initialiser list because the device opened in the
    // body depends on it.
    MusicManager() : _capture("QUILL_AUDIO_CAPTURE", pathOf("music.wav")) {
        setNoMusic(false);
        setMuteSwitch(false);
        setVoiceEffectsFactor(1.0f);
        setMusicPlayer(&player);
        theCutscene = "";
        setCutsceneNameHook([] { return theCutscene; });
        scene = new eScene();
        eScene::setCurrent(scene.get());
        initSoundDevice(nullptr, 44100, 16, 2);
    }
    ~MusicManager() override {
        // Comes first, while the device, the scene and the recorder still exist. Some tests have
        // already ended the manager, so a repeated end has to be harmless.
        manager.end(nullptr, nullptr);
        stdoutOf([] { closeSoundDevice(); });
        setSoundInitialised(false);
        eScene::setCurrent(nullptr);
        setCutsceneNameHook(nullptr);
        // The recorder is a member and is about to be destroyed, so the manager's code must not
        // keep pointing at it.
        setMusicPlayer(nullptr);
        theMiscINI.clear();
        resumeAllVoices();
        setVoiceEffectsFactor(1.0f);
        setNoMusic(false);
        setMuteSwitch(false);
    }

    // Begins the manager on a level with these misc.ini lines, then starts the level as a load
    // does: restart, and sound back on at the end.
    std::string startLevel(const std::string& ini = "") {
        // The file has to be written before the load, and the load has to come before begin, which
        // reads the tracks from it.
        put("levels/l1/misc.ini", ini);
        theMiscINI.load("levels/l1");
        // The captured output is returned so that a test can look for warnings.
        return stdoutOf([&] {
            manager.begin(nullptr, nullptr);
            manager.restart();
            manager.turnOn(0);
        });
    }
    // Post-updates of one second of the scene each.
    void runSeconds(int seconds) {
        // At a fade speed of 0.05 a second each call adds 0.05, so 14 calls reach the target of
        // 0.7.
        scene->animation()->setFrameStep(eAnimate::FRAMES_PER_SECOND);
        for (int i = 0; i < seconds; ++i)
            manager.postUpdate();
    }

    // Members are destroyed in reverse order, so the manager goes before the scene and the
    // recorder it uses, and the environment variable outlasts them all.
    ScopedEnvironment _capture;
    RecordingPlayer player;
    eRef<eScene> scene;
    eMusicManager manager;
};

TEST_F(MusicManager, ReadsTheLevelsTracksAndRefusesNamesLeavingTheMusicFolder) {
    // The refused names cover a leading "..", a drive letter and ".." between backslashes. The two
    // dots in "two..three" are part of a longer name and not a folder step, so that one passes.
    std::string out = startLevel("music0 = \"test_a\"\n"
                                 "music1 = \"../../secret\"\n"
                                 "music2 = \"test_b\"\n"
                                 "music3 = \"c:/music/x\"\n"
                                 "music4 = \"dir\\\\..\\\\..\\\\y\"\n"
                                 "music5 = \"sets/two..three\"\n"
                                 "midi1 = \"unused\"\n");
    // A refused name keeps its place as "empty", so the numbers of the later tracks do not shift:
    // test_b is still track 2.
    EXPECT_EQ(player.tracks,
              (std::vector<std::string>{"test_a", "empty", "test_b", "empty", "empty", "sets/two..three"}));
    for (const char* key : {"music1", "music3", "music4"})
        EXPECT_NE(out.find(std::string("WARNING: misc.ini ") + key + " = "), std::string::npos) << key << out;
    EXPECT_EQ(out.find("music5 ="), std::string::npos) << out;
    ASSERT_NE(manager.mixer(), nullptr);
    EXPECT_EQ(player.mixer, manager.mixer()) << "the driver feeds the manager's mixer";
    // The level start rewinds even track 0, which a plain play(0) does not. The last entry comes
    // from turnOn(0).
    EXPECT_EQ(player.takeLog(), "stop, rewindAll, play 0, volume 1.000000, unmute");

    // A level's end stops the music and takes the machinery down; the next level's begin makes it
    // again from that level's settings.
    manager.end(nullptr, nullptr);
    EXPECT_EQ(player.takeLog(), "stop, clearTracks");
    EXPECT_EQ(player.mixer, nullptr);
    EXPECT_EQ(manager.mixer(), nullptr);
    // The recorder's clearTracks only logs, so the old names must go by hand; otherwise index 0
    // would still be test_a.
    player.tracks.clear();
    startLevel("music0 = \"test_b\"\n");
    EXPECT_EQ(player.tracks[0], "test_b");
    EXPECT_NE(manager.mixer(), nullptr);
}

TEST_F(MusicManager, ALevelWithoutMusicReadsItsMidiKeysAndMakesNothing) {
    startLevel("music = \"noMusic\"\nmidi1 = \"a\"\nmidi14GCVol = \"0.5\"\nmusic0 = \"test_a\"\n");
    EXPECT_FALSE(manager.isMusicOn());
    EXPECT_EQ(manager.mixer(), nullptr);
    EXPECT_TRUE(player.tracks.empty());
    EXPECT_EQ(player.takeLog(), "");
    // Every key must count as read except music0: the MIDI keys are looked up although nothing
    // uses them, while the track list is not touched.
    for (const eMiscIniEntry& entry : theMiscINI.entries())
        EXPECT_EQ(entry.referenced, entry.key != "music0") << entry.key.c_str();
}

TEST_F(MusicManager, TheSwitchesAreTakenAsOptions) {
    struct Row {
        const char* option;
        bool noMusic, mute;
    };
    // The order matters: "-music" has to clear what "-nomusic" set in the row before, and "-mute"
    // must leave that switch alone.
    for (const Row& row :
         {Row{"-nomusic", true, false}, Row{"-music", false, false}, Row{"-mute", false, true}}) {
        eRef<eRefMsg> msg(new eRefMsg(eString("parseOption"), new eString2(eString(row.option))));
        EXPECT_EQ(eMusicManager::meta(&manager, msg.get()), 1) << row.option;
        EXPECT_EQ(isNoMusic(), row.noMusic) << row.option;
        EXPECT_EQ(isMuteSwitch(), row.mute) << row.option;
    }
    // An option that merely begins with a known one must not be taken.
    eRef<eRefMsg> other(new eRefMsg(eString("parseOption"), new eString2(eString("-musicx"))));
    EXPECT_NE(eMusicManager::meta(&manager, other.get()), 1);
}

// The effects factor every voice takes and the mixer's volume, once the level's fade is complete.
TEST_F(MusicManager, AppliesTheVolumesToTheVoicesAndTheMixer) {
    // The first two floats are the master volumes to set, the last two the expected results. A
    // negative mixer value means that no mixer may exist.
    struct Row {
        const char* name;
        bool muteSwitch, noMusic, cutscene;
        float effects, music;
        float voices, mixer;
    };
    // Plain music is master times fade times headroom: 0.5 * 0.7 * 0.6 = 0.21. The cutscene rows
    // expect the larger of the effects volume and the faded music, times 0.6: 1.0 against 0.21
    // gives 0.6, and 0.2 against 0.7 gives 0.42.
    const Row rows[] = {
        {"plain", false, false, false, 0.8f, 0.5f, 0.8f, 0.5f * 0.7f * 0.6f},
        {"-mute silences all", true, false, false, 0.8f, 0.5f, 0.0f, 0.0f},
        // Applying returns early while music is off: the factor stays at its last value.
        {"-nomusic leaves the voices", false, true, false, 0.3f, 0.5f, 1.0f, -1.0f},
        {"a cutscene plays at the effects", false, false, true, 1.0f, 0.3f, 1.0f, 0.6f},
        {"a cutscene below the effects", false, false, true, 0.2f, 1.0f, 0.2f, 0.7f * 0.6f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setMuteSwitch(row.muteSwitch);
        setNoMusic(row.noMusic);
        // Gives the "-nomusic" row a known value to find unchanged: it sets the effects to 0.3 and
        // still expects 1.
        setVoiceEffectsFactor(1.0f);
        startLevel();
        runSeconds(14);
        // Set before the two volume calls, which apply the volumes at once and so already see the
        // cutscene.
        theCutscene = row.cutscene ? "intro" : "";
        manager.setMasterSFXVolume(row.effects);
        manager.setMasterMusicVolume(row.music);
        EXPECT_FLOAT_EQ(voiceEffectsFactor(), row.voices);
        if (row.mixer < 0.0f)
            EXPECT_EQ(manager.mixer(), nullptr);
        else
            EXPECT_NEAR(manager.mixer()->volume(), row.mixer, 1e-6f);
        // Each row needs a fresh begin, because the switches decide there whether a mixer is made.
        manager.end(nullptr, nullptr);
        theCutscene = "";
    }
}

TEST_F(MusicManager, WithoutASoundDeviceThereIsNoMusic) {
    // Undoes what the fixture opened, so that begin finds no device.
    stdoutOf([] { closeSoundDevice(); });
    startLevel("music0 = \"test_a\"\n");
    EXPECT_TRUE(isNoMusic());
    EXPECT_EQ(manager.mixer(), nullptr);
    EXPECT_EQ(player.takeLog(), "");
}

TEST_F(MusicManager, TheFadeReachesSevenTenthsInFourteenSecondsOverTheMixersTen) {
    startLevel();
    manager.setMasterMusicVolume(1.0f);
    struct Point {
        int second;
        float fade, mixerFade;
    };
    int at = 0;
    // The two fades run side by side: the manager's gains 0.05 a second and stops at 0.7, the
    // mixer's gains 0.1 and stops at 1. The last point shows that both stay there.
    for (const Point& p :
         {Point{5, 0.25f, 0.5f}, Point{10, 0.5f, 1.0f}, Point{14, 0.7f, 1.0f}, Point{30, 0.7f, 1.0f}}) {
        // The seconds in the table count from the start, so only the difference is run: 5, 5, 4
        // and 16, which makes the 30 updates checked below.
        runSeconds(p.second - at);
        at = p.second;
        EXPECT_NEAR(manager.fade(), p.fade, 1e-5f) << p.second << " s";
        EXPECT_NEAR(manager.mixer()->fade(), p.mixerFade, 1e-5f) << p.second << " s";
        // The mixer's own fade is not part of its volume: after 5 seconds the volume is 0.25 * 0.6
        // = 0.15 while that fade stands at 0.5.
        EXPECT_NEAR(manager.mixer()->volume(), p.fade * 0.6f, 1e-5f) << p.second << " s";
    }
    EXPECT_EQ(player.updates, 30) << "the driver is fed at every post-update";

    // A new track fades in again from silence.
    manager.play(1);
    EXPECT_EQ(manager.fade(), 0.0f);
}

TEST_F(MusicManager, MuteReturnsWhatWasOffAndTurnOnLeavesItOff) {
    startLevel();
    player.takeLog();
    // Nothing was off before, so no bit is set. The second call finds both off and returns 1 + 2 =
    // 3.
    EXPECT_EQ(manager.mute(), 0);
    EXPECT_TRUE(voicesPaused());
    EXPECT_TRUE(manager.mixer()->isPaused());
    EXPECT_EQ(manager.mute(), 3);
    EXPECT_EQ(player.takeLog(), "mute, mute");

    // Both bits say that the sounds were already off, so nothing resumes and the player gets no
    // call.
    manager.turnOn(3);
    EXPECT_TRUE(voicesPaused());
    EXPECT_TRUE(manager.isMuted());
    EXPECT_TRUE(manager.mixer()->isPaused());
    EXPECT_EQ(player.takeLog(), "");

    manager.turnOn(0);
    EXPECT_FALSE(voicesPaused());
    EXPECT_FALSE(manager.isMuted());
    EXPECT_FALSE(manager.mixer()->isPaused());
    EXPECT_EQ(player.takeLog(), "unmute");

    // Bit 0 alone: the voices were off before, the music was not.
    EXPECT_EQ(manager.mute(), 0);
    // Only the music comes back; the voices stay paused.
    manager.turnOn(1);
    EXPECT_TRUE(voicesPaused());
    EXPECT_FALSE(manager.isMuted());
}

TEST_F(MusicManager, WithMusicOffMuteOnlyPausesTheVoices) {
    // Must come before startLevel, since begin looks at the switch.
    setNoMusic(true);
    startLevel();
    EXPECT_EQ(manager.mute(), 0);
    EXPECT_TRUE(voicesPaused());
    // Still 0 although the voices are already paused, so the turnOn(0) below is enough to resume
    // them.
    EXPECT_EQ(manager.mute(), 0);
    manager.turnOn(0);
    EXPECT_FALSE(voicesPaused());
    EXPECT_EQ(player.takeLog(), "");
}

TEST_F(MusicManager, FocusLossMutesOnceAndItsReturnGivesBackTheStateBefore) {
    startLevel();
    player.takeLog();
    manager.focusLost();
    // A second loss must not store a new state: everything is off by then, and the return would
    // leave it off.
    manager.focusLost();
    EXPECT_EQ(player.takeLog(), "mute");
    EXPECT_TRUE(manager.isMuted());
    manager.focusRegained();
    manager.focusRegained();
    EXPECT_EQ(player.takeLog(), "unmute");
    EXPECT_FALSE(manager.isMuted());
    EXPECT_FALSE(voicesPaused());

    // Paused by the game first: the focus coming back leaves the game's pause in place.
    const int paused = manager.mute();
    // The loss finds voices and music already off and remembers that, so the return changes
    // nothing. The game's own state, taken before, then brings both back.
    manager.focusLost();
    manager.focusRegained();
    EXPECT_TRUE(manager.isMuted());
    EXPECT_TRUE(voicesPaused());
    manager.turnOn(paused);
    EXPECT_FALSE(manager.isMuted());
    EXPECT_FALSE(voicesPaused());
}

TEST_F(MusicManager, PlayContinuesTrackZeroAndRestartsAnyOther) {
    startLevel();
    player.takeLog();
    manager.play(2);
    EXPECT_EQ(player.takeLog(), "stop, rewindAll, play 2, volume 1.000000");
    manager.play(0);
    EXPECT_EQ(player.takeLog(), "stop, play 0, volume 1.000000");
    // Repeated after track 0 to show that track 2 starts from its beginning again and does not
    // resume.
    manager.play(2);
    EXPECT_EQ(player.takeLog(), "stop, rewindAll, play 2, volume 1.000000");
}

TEST_F(MusicManager, TheScriptMasterScalesBothAndARestartPutsItBack) {
    startLevel();
    runSeconds(14);
    manager.setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(voiceEffectsFactor(), 0.5f);
    // The script's 0.5 scales the music on top of fade and headroom, giving 0.21, just as it
    // halves the effects above.
    EXPECT_NEAR(manager.mixer()->volume(), 0.5f * 0.7f * 0.6f, 1e-6f);
    stdoutOf([&] { manager.restart(); });
    // Gives the music time to fade in again and lets the post-updates apply the restored volume
    // before the checks.
    runSeconds(14);
    EXPECT_FLOAT_EQ(voiceEffectsFactor(), 1.0f);
    EXPECT_NEAR(manager.mixer()->volume(), 0.7f * 0.6f, 1e-6f);
}

} // namespace

// eMusicManager, "musicManager": the one gadget that owns the program's volumes and the level's
// music. It keeps the effects, music and script master volumes and the stereo switch, fades the
// music in at every level start, applies the volumes to every voice and to the stream mixer at
// each simulation sub-step, and switches music and effects off and on around pauses, movies,
// level changes and focus loss. Its first begin makes the mixer with its stream thread and gives
// the music driver the level's tracks from misc.ini; its end destroys them. It takes "-mute",
// "-nomusic" and "-music". One static instance in the static pool; main thread only.
#pragma once

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <memory>

class eStreamMixer;

// What the manager drives: the music driver, or a stand-in that a test installs.
class eMusicPlayer {
public:
    // Appends "music/wii/" + name + ".raw".
    virtual void addTrack(const char* name) = 0;
    virtual void clearTracks() = 0;
    virtual void play(int track) = 0;
    virtual void stop() = 0;
    virtual void rewindAll() = 0;
    virtual void mute() = 0;
    // Without clearing what is queued.
    virtual void unmute() = 0;
    virtual void update() = 0;
    virtual void setVolume(float volume) = 0;
    // Makes the player's packets a source of the mixer, which it stops and resumes around a
    // track's first block; null detaches it.
    virtual void attachMixer(eStreamMixer* mixer) = 0;

protected:
    ~eMusicPlayer() = default;
};

// Null puts the music driver back. Not owned.
void setMusicPlayer(eMusicPlayer* player);

// "-nomusic" sets it, "-music" clears it, and a begin without a sound device sets it.
bool isNoMusic();
void setNoMusic(bool off);
// "-mute": every volume 0.
bool isMuteSwitch();
void setMuteSwitch(bool on);

class eMusicManager : public Gadget, public ePostUpdateCallback, public eFocusCallback {
    E_CLASS(eMusicManager)

    static constexpr int TRACKS = 6;
    static constexpr int MIXER_RATE = 32000;
    static constexpr float FADE_TARGET = 0.7f;
    // Per second of the scene's step.
    static constexpr float FADE_SPEED = 0.05f;
    // The share of the mixer's range that full music volume takes.
    static constexpr float MUSIC_HEADROOM = 0.6f;

    eMusicManager();
    ~eMusicManager() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void onPostUpdate() override { postUpdate(); }
    void focusLost() override;
    void focusRegained() override;

    // Every simulation sub-step (and while the game is paused): the fade, the volumes, the mixer's
    // own fade and the driver.
    void postUpdate();

    void setMasterMusicVolume(float volume);
    void setMasterSFXVolume(float volume);
    float getMasterMusicVolume() const noexcept { return _masterMusic; }
    float getMasterSFXVolume() const noexcept { return _masterSFX; }
    // The script's master volume.
    void setMasterVolume(float volume);
    void setStereo(bool on);
    bool isStereo() const;

    // Pauses the voices and the music; the state says what was off already (bit 0 the voices,
    // bit 1 the music) so that turnOn with it leaves those off.
    int mute();
    void turnOn(int state);
    // Fades the track in; track 0 continues where it stopped, any other starts from its beginning.
    void play(int track);

    // Neither "-nomusic" nor the level's "music = noMusic" (nor a missing device) holds.
    bool isMusicOn() const noexcept;
    bool isInitialised() const noexcept { return _initialised; }
    bool isMuted() const noexcept { return _muted; }
    bool hasFocus() const noexcept { return _hasFocus; }
    float fade() const noexcept { return _fadeCurrent; }
    eStreamMixer* mixer() const noexcept { return _mixer.get(); }

    // The script's methods: "mute" and "turnOn0", and the ones that do nothing.
    void scriptMute() { mute(); }
    void scriptTurnOn() { turnOn(0); }
    void scriptNothing() {}
    void scriptNothingFloat(float) {}

    static int meta(eObject* object, eMsg* msg);

private:
    void applyVolumes(float effects, float music);
    void readTracks();
    // Detaches and destroys the mixer, which ends the stream thread.
    void releaseMixer();

    bool _initialised = false;
    float _scriptMaster = 1.0f;
    float _masterSFX = 1.0f;
    float _masterMusic = 1.0f;
    bool _muted = false;
    int _focusState = 0;
    bool _hasFocus = true;
    float _fadeCurrent = 0.0f;
    float _fadeTarget = FADE_TARGET;
    float _fadeSpeed = FADE_SPEED;
    bool _levelNoMusic = false;
    int _currentTrack = -1;
    bool _focusRegistered = false;
    std::unique_ptr<eStreamMixer> _mixer;
};

extern eMusicManager theMusicManager;

// Puts the manager into the static pool (once).
void initMusicManagerModule();

// The "music%d" value of a key, checked: a name that would leave the music folder (a "..",
// a drive letter, a leading slash) is refused with a warning naming the key, and "empty" stands
// in for it.
eString checkedMusicName(const char* key, const eString& name);

/*
 * Runs the music as one static gadget. Beginning a level builds the stream mixer and reads the
 * track list, each post-update moves a fade and pushes the volumes, and ending the level takes
 * this down again. The volume setters multiply level, script master and, for music, the fade, and
 * leave the rest to applyVolumes. Music can be barred for the whole program or for one level, and
 * isMusicOn combines the two. Muting returns a state word from which turnOn undoes only what that
 * mute changed.
 */
#include "sound/gadgets/music_manager.h"

#include "data/misc_ini.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "script/runtime/actor/static_pool.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"
#include "sound/listener.h"
#include "sound/music_driver.h"
#include "sound/sound_device.h"
#include "sound/stream_mixer.h"
#include "sound/voices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

E_TABLE_CLASS_RECORD(eMusicManager, Gadget, eCreate<eMusicManager>, eMusicManager::meta);

eMusicManager theMusicManager;

namespace {

// Also set by begin when there is no open sound device. begin never clears it, so it then holds
// for later levels too.
bool theNoMusic = false;
// Works as a zero factor in applyVolumes: tracks and fades keep running, unheard.
bool theMuteSwitch = false;

// The program's music driver behind the manager's view of it.
class DriverPlayer final : public eMusicPlayer {
public:
    void addTrack(const char* name) override { theMusicDriver().addTrack(name); }
    void clearTracks() override { theMusicDriver().clearTracks(); }
    void play(int track) override { theMusicDriver().play(track); }
    void stop() override { theMusicDriver().stop(); }
    void rewindAll() override { theMusicDriver().rewindAll(); }
    void mute() override { theMusicDriver().mute(); }
    void unmute() override { theMusicDriver().unmute(); }
    void update() override { theMusicDriver().update(); }
    void setVolume(float volume) override { theMusicDriver().setVolume(volume); }
    void attachMixer(eStreamMixer* mixer) override {
        theMusicDriver().attachMixer(mixer);
        // The hook goes away together with the mixer, so the output does not ask for a volume when
        // there is none to set.
        theMusicDriver().output().setMusicVolumeHook(mixer ? &reapplyMusicVolume : nullptr);
    }

private:
    // Static, so it can serve as a plain function pointer. Setting the level to its own value
    // recomputes the product and pushes it again.
    static void reapplyMusicVolume() {
        theMusicManager.setMasterMusicVolume(theMusicManager.getMasterMusicVolume());
    }
};

DriverPlayer theDriverPlayer;
// Not owned and never null, since setMusicPlayer puts the driver's player back when given null;
// the manager therefore uses it unchecked.
eMusicPlayer* thePlayer = &theDriverPlayer;

bool cutscenePlaying() {
    const char* name = playingCutsceneName();
    return name && *name;
}

float sceneStepSeconds() {
    eScene* scene = eScene::current();
    // Frames divided by frames per second give seconds. Without a scene the step is 0 and fades
    // stand still.
    return scene ? scene->animation()->frameStep() / eAnimate::FRAMES_PER_SECOND : 0.0f;
}

// The midi settings are read for a level without music and nothing uses them.
void readMidiSettings() {
    char key[32];
    for (int i = 1; i <= 14; ++i) {
        std::snprintf(key, sizeof key, "midi%i", i);
        theMiscINI.getString(key, "empty");
        std::snprintf(key, sizeof key, "midi%iVol", i);
        theMiscINI.getString(key, "1.0");
        std::snprintf(key, sizeof key, "midi%iRestartable", i);
        theMiscINI.getString(key, "0.0");
        std::snprintf(key, sizeof key, "midi%iGCVol", i);
        theMiscINI.getString(key, "-1.0");
    }
}

void declareInterface(eEnumMsg* e) {
    enumNativeMethod<eMusicManager>(e, "setVolume", &eMusicManager::scriptNothingFloat, ST_VOID, {ST_FLOAT});
    enumNativeMethod<eMusicManager>(e, "setMasterVolume", &eMusicManager::setMasterVolume, ST_VOID,
                                    {ST_FLOAT});
    // Four script names, pause, resume, stopGameMusic and playGameMusic, share this one method.
    enumNativeMethod<eMusicManager>(e, "pause", &eMusicManager::scriptNothing, ST_VOID, {});
    enumNativeMethod<eMusicManager>(e, "resume", &eMusicManager::scriptNothing, ST_VOID, {});
    enumNativeMethod<eMusicManager>(e, "play", &eMusicManager::play, ST_VOID, {ST_INT});
    enumNativeMethod<eMusicManager>(e, "mute", &eMusicManager::scriptMute, ST_VOID, {});
    enumNativeMethod<eMusicManager>(e, "turnOn0", &eMusicManager::scriptTurnOn, ST_VOID, {});
    enumNativeMethod<eMusicManager>(e, "stopGameMusic", &eMusicManager::scriptNothing, ST_VOID, {});
    enumNativeMethod<eMusicManager>(e, "playGameMusic", &eMusicManager::scriptNothing, ST_VOID, {});
}

} // namespace

void setMusicPlayer(eMusicPlayer* player) {
    thePlayer = player ? player : &theDriverPlayer;
}

bool isNoMusic() {
    return theNoMusic;
}

void setNoMusic(bool off) {
    theNoMusic = off;
}

bool isMuteSwitch() {
    return theMuteSwitch;
}

void setMuteSwitch(bool on) {
    theMuteSwitch = on;
}

// Returns the name as given, or "empty" after a warning when it starts with a separator or a drive
// letter or has a ".." component. "a/../b" is refused; "a..b" passes, because its dots are part of
// a longer component.
eString checkedMusicName(const char* key, const eString& name) {
    const char* text = name.c_str();
    // isalpha needs an unsigned char value. text[1] is read only after a letter, so an empty name
    // is not read past its end.
    bool climbs = text[0] == '/' || text[0] == '\\' ||
                  (std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':');
    // A ".." component anywhere, with either separator.
    for (const char* at = text; !climbs && (at = std::strstr(at, "..")) != nullptr; at += 2) {
        // at[-1] is read only past the start of the text, and at[2] is at worst the terminator,
        // because two characters have matched.
        bool starts = at == text || at[-1] == '/' || at[-1] == '\\';
        bool ends = at[2] == '\0' || at[2] == '/' || at[2] == '\\';
        climbs = starts && ends;
    }
    if (!climbs)
        return name;
    std::printf("WARNING: misc.ini %s = \"%s\" leaves the music folder; the track is left empty.\n", key,
                text);
    return eString("empty");
}

eMusicManager::eMusicManager() {
    setName(eString("musicManager"));
}

eMusicManager::~eMusicManager() = default;

bool eMusicManager::isMusicOn() const noexcept {
    return !theNoMusic && !_levelNoMusic;
}

// Expects finished products without the mute factor. With music off it returns before touching
// either volume, so the effects factor stays as it was too.
void eMusicManager::applyVolumes(float effects, float music) {
    if (!isMusicOn())
        return;
    const float k = theMuteSwitch ? 0.0f : 1.0f;
    setVoiceEffectsFactor(k * effects);
    // Read back, so the comparison uses the value the voices hold. With effects at 0.8 and music
    // at 0.3, a cutscene lifts music to 0.8.
    const float factor = voiceEffectsFactor();
    // A cutscene's sound track is speech and effects too: it never plays below the effects.
    if (cutscenePlaying() && factor >= music)
        music = factor;
    if (_mixer)
        _mixer->setVolume(music * k * MUSIC_HEADROOM);
}

// The level is stored even when music is off. A level of 0.8, a script master of 0.5 and a fade of
// 0.5 give music 0.2; the fade does not touch the effects.
void eMusicManager::setMasterMusicVolume(float volume) {
    _masterMusic = volume;
    applyVolumes(_masterSFX * _scriptMaster, volume * _scriptMaster * _fadeCurrent);
}

void eMusicManager::setMasterSFXVolume(float volume) {
    _masterSFX = volume;
    applyVolumes(volume * _scriptMaster, _scriptMaster * _masterMusic * _fadeCurrent);
}

// Scales both levels without changing them; restart sets it back to 1.
void eMusicManager::setMasterVolume(float volume) {
    _scriptMaster = volume;
    applyVolumes(volume * _masterSFX, volume * _masterMusic * _fadeCurrent);
}

void eMusicManager::setStereo(bool on) {
    setStereoOn(on);
}

bool eMusicManager::isStereo() const {
    return isStereoOn();
}

// Adds an entry for every number, "empty" where the key is missing or refused, so a gap does not
// shift the tracks after it.
void eMusicManager::readTracks() {
    char key[24];
    for (int d = 0; d < TRACKS; ++d) {
        std::snprintf(key, sizeof key, "music%d", d);
        thePlayer->addTrack(checkedMusicName(key, theMiscINI.getString(key, "empty")).c_str());
    }
}

Actor* eMusicManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (noSoundDevice() || !isSoundDeviceOpen())
        theNoMusic = true;
    // Read again at each begin, so a level without music does not silence the next one.
    _levelNoMusic = theMiscINI.getString("music", "empty") == "noMusic";
    if (!isMusicOn()) {
        readMidiSettings();
    } else if (!_initialised) {
        // Registered after the driver exists, so it runs before the driver goes at exit: the
        // stream thread must not outlive the box it takes from when no level end stopped it.
        theMusicDriver();
        // A static initialiser runs once, so the exit handler is registered a single time however
        // many levels begin. It finds nothing to do if end has already released the mixer.
        static const bool stopsAtExit = std::atexit([] { theMusicManager.releaseMixer(); }) == 0;
        (void)stopsAtExit;
        _mixer = std::make_unique<eStreamMixer>();
        _mixer->init(MIXER_RATE);
        _mixer->setVolume(0.0f);
        thePlayer->attachMixer(_mixer.get());
        readTracks();
        _initialised = true;
        if (theApplication)
            theApplication->addPostUpdateCallback(this);
    }
    // Both volumes start at zero; restart or the next postUpdate pushes the real ones.
    applyVolumes(0.0f, 0.0f);
    if (!_focusRegistered) {
        addFocusCallback(this);
        _focusRegistered = true;
    }
    return result;
}

void eMusicManager::end(Actor* owner, State* state) {
    if (_initialised) {
        // Music may have been switched off since begin. Only the player calls depend on that; the
        // mixer and the update callback must go either way.
        if (isMusicOn()) {
            thePlayer->stop();
            thePlayer->clearTracks();
        }
        releaseMixer();
        if (theApplication)
            theApplication->removePostUpdateCallback(this);
        _initialised = false;
    }
    // Taken out whether or not music ran: a begin registered it either way.
    if (_focusRegistered) {
        removeFocusCallback(this);
        _focusRegistered = false;
    }
    Gadget::end(owner, state);
}

// Detaches before destroying, so the player is not left with a pointer to a dead mixer. Calling it
// again does nothing.
void eMusicManager::releaseMixer() {
    if (!_mixer)
        return;
    thePlayer->attachMixer(nullptr);
    _mixer.reset();
}

// Puts the script master, mute flag and fade back to their starting values and plays track 0. The
// music and effects levels are kept.
void eMusicManager::restart() {
    _currentTrack = -1;
    setVoicesPausedFlag(false);
    applyVolumes(0.0f, 0.0f);
    _scriptMaster = 1.0f;
    _muted = false;
    _fadeCurrent = 0.0f;
    _fadeTarget = FADE_TARGET;
    _fadeSpeed = FADE_SPEED;
    if (isMusicOn()) {
        thePlayer->stop();
        thePlayer->rewindAll();
        thePlayer->play(0);
        thePlayer->setVolume(1.0f);
    }
    // The fade is 0 here, so outside a cutscene music stays silent while the effects return to
    // their level.
    setMasterMusicVolume(_masterMusic);
}

// Starts the track from silence; postUpdate then raises the fade. Only numbers above 0 rewind
// first, whereas restart rewinds before track 0 as well.
void eMusicManager::play(int track) {
    if (!isMusicOn())
        return;
    _fadeCurrent = 0.0f;
    _fadeTarget = FADE_TARGET;
    thePlayer->stop();
    if (track > 0)
        thePlayer->rewindAll();
    thePlayer->play(track);
    thePlayer->setVolume(1.0f);
}

void eMusicManager::postUpdate() {
    if (!isMusicOn())
        return;
    const float step = sceneStepSeconds();
    // Moves by speed times seconds and stops at the target: from 0.9, a speed of 0.5 over 0.4
    // seconds would give 1.1, but a target of 1.0 holds it there.
    if (_fadeCurrent < _fadeTarget)
        _fadeCurrent = std::min(_fadeTarget, _fadeCurrent + _fadeSpeed * step);
    else if (_fadeCurrent > _fadeTarget)
        _fadeCurrent = std::max(_fadeTarget, _fadeCurrent - _fadeSpeed * step);
    // Pushed on every update, even with a steady fade, so a cutscene's start or end also takes
    // effect.
    setMasterMusicVolume(_masterMusic);
    if (_mixer)
        _mixer->postUpdate(step);
    thePlayer->update();
}

// With music on, the result tells what held before the call: 1 for paused voices, 2 for muted
// music, 3 for both.
int eMusicManager::mute() {
    // Both are read before anything changes; read later, they would report this mute itself.
    const bool voicesWerePaused = voicesPaused();
    const bool wasMuted = _muted;
    _muted = true;
    pauseAllVoices();
    if (!isMusicOn())
        return 0;
    thePlayer->mute();
    if (_mixer)
        _mixer->pause();
    return (voicesWerePaused ? 1 : 0) | (wasMuted ? 2 : 0);
}

// Takes the result of mute: 0 brings back voices and music, 1 only the music, 2 only the voices,
// and 3 changes nothing.
void eMusicManager::turnOn(int state) {
    if ((state & 1) == 0)
        resumeAllVoices();
    if (!isMusicOn() || (state & 2) != 0)
        return;
    if (_mixer)
        _mixer->resume();
    thePlayer->unmute();
    setMasterMusicVolume(_masterMusic);
    _muted = false;
}

// The guard matters: a second loss in a row would mute again and save the state as already muted,
// so regaining focus would leave the sound off.
void eMusicManager::focusLost() {
    if (!_hasFocus)
        return;
    _hasFocus = false;
    _focusState = mute();
}

// Uses the state saved at the loss, so music that was muted before then stays muted.
void eMusicManager::focusRegained() {
    if (_hasFocus)
        return;
    _hasFocus = true;
    turnOn(_focusState);
}

// Returns 1 for a switch it takes. Everything else, "enum" included once the interface is
// declared, goes on to the base handler.
int eMusicManager::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareInterface(static_cast<eEnumMsg*>(msg));
    } else if (msg->name() == "parseOption") {
        eString option;
        if (optionText(msg, option)) {
            if (option == "-mute") {
                theMuteSwitch = true;
                return 1;
            }
            // "-music" clears the flag again, so the one handled last wins.
            if (option == "-nomusic" || option == "-music") {
                theNoMusic = option == "-nomusic";
                return 1;
            }
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// The flag keeps a repeated call from adding the gadget to the pool twice.
void initMusicManagerModule() {
    static bool done = false;
    if (done)
        return;
    done = true;
    theStaticPool.addGadget(&theMusicManager);
}

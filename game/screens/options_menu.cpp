/*
 * Ties the music and effects master volumes to two knobs the player can drag. One field,
 * _dragMode, says which knob is held, and heldGroup, slideTo and placeKnob read it to pick their
 * nodes. A press action sets the mode, update then passes the pointer to drag, and drag writes the
 * volume until the button is up. begin has to run first, since the geometry is measured on the
 * nodes it finds.
 */
#include "game/screens/options_menu.h"

#include "engine/anim/animate.h"
#include "engine/window/pads.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/gadgets/music_manager.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eUIOptionsMenu, eUIRoot, eCreate<eUIOptionsMenu>, eUIOptionsMenu::meta);

eUIOptionsMenu::eUIOptionsMenu() = default;
eUIOptionsMenu::~eUIOptionsMenu() = default;

Actor* eUIOptionsMenu::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // In the asset a "slidee" is the knob and a "slider" its track; the final M or S tells music
    // from sound.
    _musicKnob = getNode(eString("slideeM"));
    _soundKnob = getNode(eString("slideeS"));
    _soundTrack = getNode(eString("sliderS"));
    _musicTrack = getNode(eString("sliderM"));
    _musicButton = getNode(eString("music"));
    _soundButton = getNode(eString("sound"));
    _dragMode = NONE;
    return result;
}

eUINode* eUIOptionsMenu::knob(int mode) const noexcept {
    return mode == MUSIC ? _musicKnob.get() : mode == SOUND ? _soundKnob.get() : nullptr;
}

bool eUIOptionsMenu::heldGroup(eUINode*& knob, Geometry& geometry) const {
    // With no knob held, both output arguments stay untouched, so callers must test the result
    // before using them.
    if (_dragMode != MUSIC && _dragMode != SOUND)
        return false;
    const bool music = _dragMode == MUSIC;
    knob = music ? _musicKnob.get() : _soundKnob.get();
    const eUINode* track = music ? _musicTrack.get() : _soundTrack.get();
    const eUINode* button = music ? _musicButton.get() : _soundButton.get();
    const ePoint2 buttonAt = button->getWorldLeftTop();
    const ePoint2 trackAt = track->getWorldLeftTop();
    const ePoint2 trackSize = track->getMaxSpace();
    const ePoint2 knobSize = knob->getMaxSpace();
    geometry.knobY = ((trackAt.y - buttonAt.y) + trackSize.y) / 2.0f + knobSize.y / 2.0f;
    // The range is relative to the button's left-top and drawn in by half a knob at each end. A
    // track 200 wide starting 40 to the right of the button, with a knob 20 wide, gives lowest 50
    // and highest 230.
    geometry.lowest = trackAt.x - buttonAt.x + knobSize.x / 2.0f;
    geometry.highest = trackAt.x + trackSize.x - buttonAt.x - knobSize.x / 2.0f;
    return true;
}

float eUIOptionsMenu::slideTo(float pointerX) {
    eUINode* held = nullptr;
    Geometry g{};
    if (!heldGroup(held, g))
        return -1.0f;
    const eUINode* button = _dragMode == MUSIC ? _musicButton.get() : _soundButton.get();
    // The pointer is brought into the button's frame before it is pinned. Over a range of 50 to
    // 230, an offset of 140 gives (140 - 50) / 180 = 0.5, while 300 stops at 230 and gives 1.
    const float x = std::clamp(pointerX - button->getWorldLeftTop().x, g.lowest, g.highest);
    held->setLeftTop(ePoint2(x, g.knobY));
    // A track no wider than its knob leaves nothing to slide along.
    return g.highest > g.lowest ? (x - g.lowest) / (g.highest - g.lowest) : 0.0f;
}

void eUIOptionsMenu::placeKnob(float v) {
    eUINode* held = nullptr;
    Geometry g{};
    if (heldGroup(held, g))
        held->setLeftTop(ePoint2(g.lowest + (g.highest - g.lowest) * v, g.knobY));
}

void eUIOptionsMenu::playAsset(const char* effect, bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString(effect), forward, false);
}

void eUIOptionsMenu::show(bool open) {
    if (open) {
        // placeKnob acts on the held knob, so each mode is set just long enough to place its knob;
        // ending on NONE keeps update from taking this for a drag.
        _dragMode = MUSIC;
        placeKnob(theMusicManager.getMasterMusicVolume());
        _dragMode = SOUND;
        placeKnob(theMusicManager.getMasterSFXVolume());
        _dragMode = NONE;
    }
    playAsset("show", open);
    setCursorWanted(open);
}

void eUIOptionsMenu::processAction(const eString& action) {
    if (action == "soundPressed" && _dragMode == NONE) {
        _dragMode = SOUND;
        playAsset("sound_pressed", true);
    }
    if (action == "soundSelected" && _dragMode == NONE)
        playAsset("sound_selected", true);
    // Not held back by a drag, unlike the selected actions, so a highlight still goes out when the
    // pointer leaves the button while dragging.
    if (action == "soundDeselected")
        playAsset("sound_selected", false);
    if (action == "musicSelected" && _dragMode == NONE)
        playAsset("music_selected", true);
    if (action == "musicDeselected")
        playAsset("music_selected", false);
    if (action == "musicPressed" && _dragMode == NONE) {
        _dragMode = MUSIC;
        playAsset("music_pressed", true);
    }
    eUIRoot::processAction(action);
}

void eUIOptionsMenu::update(eAnimate* animation) {
    eUIRoot::update(animation);
    if (_dragMode == NONE)
        return;
    // The pad pointer is a fraction of the screen; 0.5 becomes half the UI width.
    drag(getPadPointer().x * uiScreenWidth(), isPadButtonDown(0));
}

void eUIOptionsMenu::drag(float pointerX, bool buttonDown) {
    if (_dragMode == NONE)
        return;
    if (buttonDown) {
        const float value = slideTo(pointerX);
        // Real values run from 0 to 1, so -1 cannot be mistaken for a volume.
        if (value != -1.0f) {
            if (_dragMode == MUSIC)
                theMusicManager.setMasterMusicVolume(value);
            else
                theMusicManager.setMasterSFXVolume(value);
        }
        return;
    }
    _dragMode = NONE;
    // The mode is already cleared, so both pressed effects are played back, whichever knob was
    // held.
    playAsset("sound_pressed", false);
    playAsset("music_pressed", false);
}

void eUIOptionsMenu::restart() {
    eUIRoot::restart();
    setCursorWanted(false);
}

int eUIOptionsMenu::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIOptionsMenu;
        enumNativeMethod<C>(static_cast<eEnumMsg*>(msg), "show", &C::show, ST_VOID, {ST_BOOL});
    }
    return eUIRoot::meta(object, msg);
}

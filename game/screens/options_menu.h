// eUIOptionsMenu: the in-game volume panel of its ".exui" asset: two buttons, "music" and "sound",
// each with a track and a knob the player drags with the pointer to set the music and the effects
// master volumes (0 to 1, pinned at the track's ends). Opened and closed by "show"; forwards
// every action. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUINode;

class eUIOptionsMenu : public eUIRoot {
    E_CLASS(eUIOptionsMenu)

    enum DragMode : std::int32_t { NONE, MUSIC, SOUND };

    eUIOptionsMenu();
    ~eUIOptionsMenu() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;

    void show(bool open);
    // The update's own work with the pointer in UI units.
    void drag(float pointerX, bool buttonDown);
    // The held knob slid to the pointer; its value 0 to 1, or -1 with no knob held.
    float slideTo(float pointerX);
    // The held knob placed at value v.
    void placeKnob(float v);

    int dragMode() const noexcept { return _dragMode; }
    eUINode* knob(int mode) const noexcept;

    static int meta(eObject* object, eMsg* msg);

private:
    struct Geometry {
        float knobY;
        float lowest;
        float highest;
    };
    // The held knob's group: its knob, track and button; false with no knob held.
    bool heldGroup(eUINode*& knob, Geometry& geometry) const;
    void playAsset(const char* effect, bool forward);

    eRef<eUINode> _musicKnob;
    eRef<eUINode> _soundKnob;
    eRef<eUINode> _soundTrack;
    eRef<eUINode> _musicTrack;
    eRef<eUINode> _musicButton;
    eRef<eUINode> _soundButton;
    std::int32_t _dragMode = NONE;
};

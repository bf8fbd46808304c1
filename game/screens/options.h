// eUIOptions: the options screen, built in code: sliders for the effects and the music master
// volumes (and, on the PS2, the screen position), vibration and autosave rows on the consoles
// that have them, the storage-device row on the Xbox, and an OK button. Each change takes effect
// at once on its owner (music manager, input, global settings, memory card) and is reported to the
// screen's owner; the screen stores nothing itself. Its "show" closes into "back" (or
// "afterDeviceSelector"). Consumes its actions. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIEffect;
class eUIImage;
class eUITextArea;

class eUIOptions : public eUIRoot {
    E_CLASS(eUIOptions)

    enum Slider : std::int32_t { SOUND, MUSIC, POS_X, POS_Y, SLIDERS };

    eUIOptions();
    ~eUIOptions() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;

    // The drag of the update with the pointer x in UI units and the accept button's state.
    void drag(float pointerX, bool buttonDown);
    // "left" (sign -1) or "right" (+1) on the row of that action.
    void stepSlider(const eString& row, float sign);
    // The knob shows value v (0 to 1).
    void setKnob(int slider, float v);
    float knobValue(int slider) const;

    int sliderCount() const noexcept { return _sliderCount; }
    int draggedSlider() const noexcept { return _dragged; }
    float trackLength() const noexcept { return _trackLength; }
    eUIImage* knob(int slider) const noexcept { return _knobs[slider].get(); }
    eUIImage* rowBackground(int slider) const noexcept { return _rowBackgrounds[slider].get(); }
    eUITextArea* vibrationText() const noexcept { return _vibrationText.get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    void refreshRowColours();
    void beginDrag(const eString& action);

    eRef<eUIImage> _knobs[SLIDERS];
    eRef<eUIImage> _rowBackgrounds[SLIDERS];
    int _sliderCount = 0;
    std::int32_t _dragged = -1;
    float _pressX = 0.0f;
    float _lastSound = 0.0f;
    float _lastMusic = 0.0f;
    float _trackLength = 0.0f;
    float _pressValue = 0.0f;
    eRef<eUITextArea> _vibrationText;
    eRef<eUITextArea> _autosaveText;
    eWString _onText;
    eWString _offText;
    eRef<eUIEffect> _vibrationHighlight;
    eRef<eUIEffect> _autosaveHighlight;
    // The OK button's select effect; nodes do not hold theirs.
    eRef<eUIEffect> _okPulse;
    bool _deviceSelectorUsed = false;
};

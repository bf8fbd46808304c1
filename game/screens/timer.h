// eUITimer: the heads-up clock of an activity, in the digital font, counting up or down to zero
// in frames of 1/30 s; scripts start, stop, set and read it and open it with the asset's "show".
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUITextArea;

// A time in frames of 1/30 s as minutes, seconds and hundredths ("01:00.50" for 1815). Each part
// is truncated as computed, so a negative time prints its negative parts and 100 minutes or more
// widen the minute field.
eWString formatUITime(float frames);

class eUITimer : public eUIRoot {
    E_CLASS(eUITimer)

    eUITimer();
    ~eUITimer() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // The frame's work with a step in frames of 1/30 s.
    void advance(float frames);

    void startTimer() noexcept { _running = true; }
    void stopTimer() noexcept { _running = false; }
    float getTime() const noexcept { return _time; }
    void setCountdown(bool countdown) noexcept { _countdown = countdown; }
    // The text follows at once, in the colour it had.
    void setTime(float time);
    void show(bool visible);
    bool isRunning() const noexcept { return _running; }

    static int meta(eObject* object, eMsg* msg);

private:
    void writeText();

    eRef<eUITextArea> _text;
    float _time = 0.0f;
    bool _running = false;
    bool _countdown = false;
};

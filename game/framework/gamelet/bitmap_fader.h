// eBitmapFader: shows one bitmap over the whole screen, fading in from a colour, holding, and
// fading out to a colour, in a loop of its own that draws and presents each step while the main
// loop waits (the logos, full-screen pictures sent by scripts). Pad button 11 skips a run once
// its minimum time has passed, but only after the button was seen released during the run.
// Its steps are paced as the main loop's frames are; without a display, or headless, the run
// still takes its time and draws nothing. Main thread only.
#pragma once

#include "lang/math/point.h"

class eBitmap;

struct eBitmapFader {
    static constexpr int SKIP_BUTTON = 11;

    // Seconds; the bitmap may be null (only the colour shows). True when the run was skipped.
    bool run(eBitmap* bitmap, float fadeIn, float hold, float fadeOut, float minTime, bool keepAspect);
    void reset();

    ePoint3 colorFrom{0.0f, 0.0f, 0.0f};
    ePoint3 colorTo{1.0f, 1.0f, 1.0f};
    // After a run the colour it faded out to is where the next fades in from.
    bool keepColor = false;
};

// The cover of the colour at time t of a run (before easing): 1 at the start, 0 while holding, 1
// again once faded out.
float fadeCover(float t, float fadeIn, float hold, float fadeOut);
// The shared easing of fades, 0 and 1 kept.
float easeFade(float f);

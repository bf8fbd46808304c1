// eAnimate: the animation part of a scene or an actor. Its frame step is the number of
// frames (30 a second) the current update advances; the application sets it every
// sub-step, and gadgets add it to their timers. Tracks are not built yet: an animation part
// has none, so playing one does nothing. Main thread only.
#pragma once

class eAnimate {
public:
    // Frames to advance in the current update.
    void setFrameStep(float frames) noexcept { _frameStep = frames; }
    float frameStep() const noexcept { return _frameStep; }

    int trackCount() const noexcept { return 0; }
    // Starts playing the track of that index; the three further arguments are 0 from the callers.
    void play(int track, int, int, int);

private:
    float _frameStep = 0.0f;
};

// eAnimate: the animation part of a scene or an actor. Its frame step is the number of
// frames (30 a second) the current update advances; the application sets it every
// sub-step, and gadgets add it to their timers. Its time is the seconds it has advanced
// since it was made or restarted: the clock of blended values. Tracks are not built yet: an
// animation part has none, so playing one does nothing. Main thread only.
#pragma once

class eAnimate {
public:
    static constexpr float FRAMES_PER_SECOND = 30.0f;

    // Frames to advance in the current update.
    void setFrameStep(float frames) noexcept { _frameStep = frames; }
    float frameStep() const noexcept { return _frameStep; }
    // Advances by frames: the frame step of this update, and the clock.
    void update(float frames) noexcept {
        _frameStep = frames;
        _time += frames / FRAMES_PER_SECOND;
    }
    // Seconds advanced so far.
    float time() const noexcept { return _time; }
    void restart() noexcept { _time = 0.0f; }

    int trackCount() const noexcept { return 0; }
    // Starts playing the track of that index; the three further arguments are 0 from the callers.
    void play(int track, int, int, int);

private:
    float _frameStep = 0.0f;
    float _time = 0.0f;
};

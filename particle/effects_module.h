// initEffectsModule: the effects' one-time start-up in the engine's module chain. It enters the
// full-screen sprite that lives for the whole run and the customisation asset manager into the
// static pool (so the pool begins, restarts and ends them), then fills the angle table. A second
// call does nothing. Main thread only.
#pragma once

class eFSSprite;

void initEffectsModule();

// The run's full-screen sprite; null before the start-up.
eFSSprite* staticFullScreenSprite() noexcept;

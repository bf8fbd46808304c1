// The sound device as the application shell uses it: one SDL audio device (44100 Hz, 16 bit,
// stereo, callback) opened for the engine window, the flags that switch sound off, the
// release of the loaded samples, and the per-frame update of the sound emitters. No samples
// or emitters exist yet: the device plays silence. Flags are read by the audio callback, so
// they are atomic. Main thread only, apart from the callback.
#pragma once

struct SDL_Window;

// No device and no sounds ("-nosound" sets it together with soundMuted).
bool soundDisabled();
void setSoundDisabled(bool disabled);
// Sounds play at volume 0.
bool soundMuted();
void setSoundMuted(bool muted);
// Set by initSoundDevice; the application's destructor releases the samples while it is set and
// clears it.
bool soundRunning();
void setSoundRunning(bool running);

// Sets soundRunning, clears soundMuted and, unless sound is disabled, opens the device. A
// device that cannot be opened is reported and the program goes on without sound.
void initSoundDevice(SDL_Window* window, int sampleRate, int bits, int channels);
// True while the audio device is open.
bool isSoundDeviceOpen();
// Closes the device (end of the run, tests).
void closeSoundDevice();

// Releases every loaded sound sample and frees the sample list.
void releaseSoundSamples();
// Marks every virtual sound for an emitter update at the end of the frame.
void markVirtualSoundsForUpdate();
// Updates the emitters of the marked sounds with the two values the scene keeps.
void updateSoundEmitters(float first, float second);

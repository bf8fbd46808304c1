// A stop signal (SIGTERM, SIGINT) reaches the program as a quit event that the frame loop reads
// between frames, so a frame that never ends would keep the process up until SIGKILL. When the
// loop starts, armStopWatchdog wraps the window layer's handlers: the quit event is still posted,
// and when the loop has not gone round (stopWatchdogBeat) for a second after the signal and has
// not taken the quit (stopSignalTaken), the process ends with code 1 and a line on standard error
// saying why. Where the signals keep their default action nothing is wrapped.
#pragma once

void armStopWatchdog();
// The frame loop goes round, or a frame makes progress (the file layer beats as it reads data).
void stopWatchdogBeat();
// The frame loop has taken the quit: the program ends on its own.
void stopSignalTaken();

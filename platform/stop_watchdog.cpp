/*
 * Puts a time limit on a stop: onStop first runs the handler it wrapped, then notes the beat count
 * and sets a one-second alarm. onAlarm grants another second while the count has moved and
 * otherwise ends the process. With 40 beats at the signal and 55 at the first alarm it waits
 * again; still 55 at the next, it exits. The counters and the flag are volatile sig_atomic_t
 * because handlers interrupt the loop that uses them.
 */
#include "platform/stop_watchdog.h"

#include <csignal>
#include <unistd.h>

namespace {

struct sigaction previousTerm;
struct sigaction previousInt;
volatile sig_atomic_t watching = 0;
volatile sig_atomic_t beats = 0;
volatile sig_atomic_t beatsAtSignal = 0;

void onAlarm(int) {
    // The loop went round since the signal: it is alive and reads the quit at its next turn.
    if (beats != beatsAtSignal) {
        beatsAtSignal = beats;
        alarm(1);
        return;
    }
    static const char text[] =
        "Stopped: the frame under way did not end within a second of the stop signal.\n";
    ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    _exit(1);
}

void callPrevious(const struct sigaction& previous, int number, siginfo_t* info, void* context) {
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(number, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(number);
}

void onStop(int number, siginfo_t* info, void* context) {
    callPrevious(number == SIGTERM ? previousTerm : previousInt, number, info, context);
    if (!watching) {
        watching = 1;
        beatsAtSignal = beats;
        alarm(1);
    }
}

bool isHandled(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void wrap(int number, struct sigaction& previous) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0 || !isHandled(current))
        return;
    // Already wrapped: a second start keeps the first wrapping.
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onStop)
        return;
    previous = current;
    struct sigaction action {};
    action.sa_sigaction = onStop;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

} // namespace

void armStopWatchdog() {
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
    // The handlers to be wrapped must be installed by now, since wrap leaves a default or ignored
    // signal alone.
    wrap(SIGTERM, previousTerm);
    wrap(SIGINT, previousInt);
}

void stopWatchdogBeat() {
    beats = beats + 1;
}

void stopSignalTaken() {
    // The alarm goes first. Were the flag cleared first, a signal in between would set both again,
    // and alarm(0) would then leave watching at 1 with no alarm, so later signals would arm
    // nothing.
    alarm(0);
    watching = 0;
}

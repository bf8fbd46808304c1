#include "platform/dialog.h"

#include "platform/unattended.h"

#include <SDL_messagebox.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t APPLICATION_NAME_SIZE = 256;
char applicationName[APPLICATION_NAME_SIZE] = "Quillmere";
SDL_Window* parentWindow = nullptr;
// A fatal error often unwinds past the window before it is reported: the person who saw the
// window still looks for the answer there.
bool windowShown = false;
bool commandLineAction = false;

// Dialogs are shown from inside failure reports, which read errno afterwards.
class ErrnoKeeper {
public:
    ErrnoKeeper() : _saved(errno) {}
    ~ErrnoKeeper() { errno = _saved; }

private:
    int _saved;
};

// SDL turns SIGTERM and SIGINT into a quit event that nobody reads while a dialog waits:
// for as long as one is up, both end the process as an Abort would.
class SignalsEndTheRun {
public:
    SignalsEndTheRun() {
        struct sigaction action = {};
        action.sa_handler = [](int) { _exit(1); };
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &_term);
        sigaction(SIGINT, &action, &_interrupt);
    }
    ~SignalsEndTheRun() {
        sigaction(SIGTERM, &_term, nullptr);
        sigaction(SIGINT, &_interrupt, nullptr);
    }
    SignalsEndTheRun(const SignalsEndTheRun&) = delete;
    SignalsEndTheRun& operator=(const SignalsEndTheRun&) = delete;

private:
    struct sigaction _term = {};
    struct sigaction _interrupt = {};
};

// A person started the run from a terminal and reads its reports there, not in a window.
bool startedFromTerminal() {
    return isatty(STDIN_FILENO) == 1 || isatty(STDERR_FILENO) == 1;
}

void printDialogText(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

} // namespace

void setApplicationName(const char* name) {
    std::strncpy(applicationName, name, APPLICATION_NAME_SIZE - 1);
    applicationName[APPLICATION_NAME_SIZE - 1] = '\0';
}

const char* getApplicationName() {
    return applicationName;
}

void setDialogParentWindow(SDL_Window* window) {
    parentWindow = window;
    windowShown = windowShown || window != nullptr;
}

void setCommandLineAction() {
    commandLineAction = true;
}

bool fatalReportWaitsForAPerson() {
    return !isUnattended() && windowShown && !commandLineAction && !startedFromTerminal();
}

int dialogAnswer(int mode, int button) {
    if (button == ERROR_DIALOG_RETRY || button == ERROR_DIALOG_ABORT || button == ERROR_DIALOG_DEBUG) {
        return button;
    }
    // The close box: a fatal report's window closed by hand is let go, as Abort lets it go.
    return mode == ERROR_DIALOG_FATAL ? ERROR_DIALOG_ABORT : ERROR_DIALOG_DEBUG;
}

int showErrorDialog(const char* message, int mode) {
    ErrnoKeeper keepErrno;
    bool fileWrite = mode == ERROR_DIALOG_FILE_WRITE;
    char caption[APPLICATION_NAME_SIZE + 32];
    std::snprintf(caption, sizeof caption, fileWrite ? "%s: creation error..." : "%s Error", applicationName);

    if (fileWrite ? !isUnattended() : fatalReportWaitsForAPerson()) {
        // Retry is offered only when asking about a failed write, Debug only for a fatal report.
        const SDL_MessageBoxButtonData fatalButtons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ERROR_DIALOG_ABORT, "Abort"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ERROR_DIALOG_DEBUG, "Debug"},
        };
        const SDL_MessageBoxButtonData fileWriteButtons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ERROR_DIALOG_RETRY, "Retry"},
            {0, ERROR_DIALOG_IGNORE, "Ignore"},
        };
        SDL_MessageBoxData data = {};
        data.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.window = parentWindow;
        data.title = caption;
        data.message = message;
        data.numbuttons = 2;
        data.buttons = fileWrite ? fileWriteButtons : fatalButtons;
        int button = -1;
        SignalsEndTheRun signalsEndTheRun;
        if (SDL_ShowMessageBox(&data, &button) == 0) {
            return dialogAnswer(mode, button);
        }
    }
    printDialogText(caption, message);
    return ERROR_DIALOG_ABORT;
}

void showMessageBox(MessageBoxKind kind, const char* caption, const char* text) {
    ErrnoKeeper keepErrno;
    if (!isUnattended()) {
        SignalsEndTheRun signalsEndTheRun;
        Uint32 flags = kind == MessageBoxKind::Warning       ? SDL_MESSAGEBOX_WARNING
                       : kind == MessageBoxKind::Information ? SDL_MESSAGEBOX_INFORMATION
                                                             : SDL_MESSAGEBOX_ERROR;
        if (SDL_ShowSimpleMessageBox(flags, caption, text, parentWindow) == 0) {
            return;
        }
    }
    printDialogText(caption, text);
}

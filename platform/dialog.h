// Modal dialogs: the error dialog of the fatal report and of the failed-write
// question, and simple message boxes. They appear (through SDL) only while a person
// can answer (see platform/unattended.h); otherwise their text goes to standard
// error and the unattended answer is returned at once. Main thread only.
#pragma once

struct SDL_Window;

// Prefix of every caption; starts as "Quillmere", replaced once the display is set up.
void setApplicationName(const char* name);
const char* getApplicationName();

// Window that owns the dialogs (null: none, the default before the window exists).
void setDialogParentWindow(SDL_Window* window);

// Modes of showErrorDialog and the ids of the buttons that close it.
constexpr int ERROR_DIALOG_FATAL = 0;      // Abort and Debug
constexpr int ERROR_DIALOG_FILE_WRITE = 2; // Retry and Ignore
constexpr int ERROR_DIALOG_RETRY = 4;
constexpr int ERROR_DIALOG_ABORT = 3;
constexpr int ERROR_DIALOG_IGNORE = 3;
constexpr int ERROR_DIALOG_DEBUG = 2; // also Escape and the close box, in both modes

// Runs the error dialog and returns the id of the button that closed it.
// Unattended it returns ERROR_DIALOG_ABORT (= ERROR_DIALOG_IGNORE).
int showErrorDialog(const char* message, int mode);

enum class MessageBoxKind { Warning, Information, Error };
// An OK box; returns when it is closed (at once when unattended).
void showMessageBox(MessageBoxKind kind, const char* caption, const char* text);

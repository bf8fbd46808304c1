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

// The run is a command-line action (the script tool and its kin): its fatal reports go to
// standard error, never to a dialog. For the rest of the run.
void setCommandLineAction();

// Whether a fatal report's dialog waits for a person: one can answer (see platform/unattended.h),
// a window has been up in this run, the run is no command-line action and was not started from a terminal
// (its standard input or standard error is one). Otherwise the report is printed and the run ends.
bool fatalReportWaitsForAPerson();

// Modes of showErrorDialog and the ids of the buttons that close it.
constexpr int ERROR_DIALOG_FATAL = 0;      // Abort and Debug
constexpr int ERROR_DIALOG_FILE_WRITE = 2; // Retry and Ignore
constexpr int ERROR_DIALOG_RETRY = 4;
constexpr int ERROR_DIALOG_ABORT = 3;
constexpr int ERROR_DIALOG_IGNORE = 3;
constexpr int ERROR_DIALOG_DEBUG = 2; // also Escape; the close box too, but for a fatal report (Abort)

// Runs the error dialog and returns the id of the button that closed it. While it is up,
// SIGTERM and SIGINT end the process with code 1. When nobody can answer it prints its text
// to standard error and returns ERROR_DIALOG_ABORT (= ERROR_DIALOG_IGNORE).
int showErrorDialog(const char* message, int mode);
// What a closed dialog of the mode answers for the id the message box returned (-1: the close box).
int dialogAnswer(int mode, int button);

enum class MessageBoxKind { Warning, Information, Error };
// An OK box; returns when it is closed (at once when unattended).
void showMessageBox(MessageBoxKind kind, const char* caption, const char* text);

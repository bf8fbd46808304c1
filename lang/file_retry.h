// The questions a writer asks when it cannot open a file. Writers call askRetryFileCreation in
// a loop around opening the file and try again while it answers true; in an unattended run the
// dialog answers Ignore at once, so such a loop never waits for a person. Main thread only.
#pragma once

// Shows the creation-error dialog for path: true for Retry or when the dialog is closed with
// Escape or its close box, false for Ignore.
bool askRetryFileCreation(const char* path);
// Asked by the file back end before it reports a file that cannot be opened; missing files are
// never retried, so it always answers false.
bool askRetryFileOpen(const char* path, const char* mode);

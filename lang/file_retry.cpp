#include "lang/file_retry.h"

#include "platform/dialog.h"

#include <cstdio>

bool askRetryFileCreation(const char* path) {
    // A path too long for the text is cut off rather than written past its end.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Can not open file '%s' for write...\r\n\r\nDid you forget to check out the file?", path);
    return showErrorDialog(text, ERROR_DIALOG_FILE_WRITE) != ERROR_DIALOG_IGNORE;
}

bool askRetryFileOpen(const char*, const char*) {
    return false;
}

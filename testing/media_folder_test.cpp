/*
 * Builds the expected dialog lines, final newline included, from the application name at the time
 * of the call.
 */
#include "testing/media_folder_test.h"

#include "platform/dialog.h"

std::string MediaFolderTest::warning(const std::string& text) {
    return std::string(getApplicationName()) + " Warning: " + text + "\n";
}

std::string MediaFolderTest::continuableError(const std::string& text) {
    return std::string(getApplicationName()) + " Continuable Error: " + text + "\n";
}

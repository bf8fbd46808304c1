// TextFileReader: logical lines of a text data file, one pass over one file. Comments are
// cut (from the first ';' and from the comment marker, "//" unless replaced), lines are
// trimmed, empty lines are skipped unless kept, and a line that is exactly "$" ends the file
// while the end line flag is set. error() and warning() name the file and the physical line
// last read. The file is read whole through the file layer (a missing one is its error).
#pragma once

#include "lang/string.h"

#include <cstdint>

class TextFileReader {
public:
    // Longest text error() and warning() format; longer messages are cut.
    static constexpr int MESSAGE_SIZE = 2048;

    TextFileReader(const char* fileName, bool keepEmptyLines);
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // The next logical line into buffer (maxSize bytes with the terminator); false at the end.
    // A physical line longer than maxSize - 1 characters is fatal.
    bool readLine(char* buffer, int maxSize);

    // Fatal "\n<name>(<line>): <text>".
    [[noreturn]] void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "<name>(<line>): <text>" in bright red on the console and in the log.
    void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void setCommentMarker(const char* marker) { _commentMarker = marker; }
    void setEndLineFlag(bool ends) { _endLineFlag = ends; }
    // The local common path followed by the file name.
    const eString& name() const noexcept { return _name; }
    int lineNumber() const noexcept { return _lineNumber; }

private:
    eString _name;
    int _lineNumber = 0;
    std::uint8_t* _data = nullptr;
    int _size = 0;
    int _position = 0;
    bool _keepEmptyLines;
    eString _commentMarker = "//";
    bool _endLineFlag = true;
};

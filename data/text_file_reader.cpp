/*
 * Loads a text file whole and hands out its cleaned lines one at a time from a moving position.
 * Each line is copied to the caller's buffer before it is cut and trimmed, so the loaded bytes
 * stay unchanged. The name and line counter kept along the way give every report its place in the
 * file.
 */
#include "data/text_file_reader.h"

#include "io/file_system.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

TextFileReader::TextFileReader(const char* fileName, bool keepEmptyLines)
    : _name(getLocalCommonPath() + fileName), _keepEmptyLines(keepEmptyLines) {
    _data = loadFile(fileName, &_size, 1);
    errno = 0; // the file was read: what the file layer's calls left is no cause of later reports
}

TextFileReader::~TextFileReader() {
    eFS::freeBuffer(_data);
}

bool TextFileReader::readLine(char* buffer, int maxSize) {
    for (;;) {
        if (_position >= _size)
            return false;
        ++_lineNumber;
        const char* start = reinterpret_cast<const char*>(_data) + _position;
        const void* feed = std::memchr(start, '\n', std::size_t(_size - _position));
        int length = feed ? int(static_cast<const char*>(feed) - start) : _size - _position;
        // Steps over the line feed as well. For "ab\ncd" the position goes to 3, then to 5, which
        // is the size, so the third call returns false.
        _position += length + (feed ? 1 : 0);
        // The raw line is measured, so a long comment can overflow even if the text before it is
        // short.
        if (length > maxSize - 1)
            eErrorf("\n%s(%i): buffer overflow (maxSize = %i)\n", _name.c_str(), _lineNumber, maxSize);
        std::memcpy(buffer, start, std::size_t(length));
        buffer[length] = '\0';

        if (char* semicolon = std::strchr(buffer, ';'))
            *semicolon = '\0';
        // An empty marker switches this cut off; strstr would find it at the start of the buffer
        // and blank every line.
        if (!_commentMarker.isEmpty())
            if (char* comment = std::strstr(buffer, _commentMarker.c_str()))
                *comment = '\0';
        char* text = trimSpaces(buffer);
        // Source and target overlap, which memcpy does not allow; the extra byte moves the
        // terminator.
        if (text != buffer)
            std::memmove(buffer, text, std::strlen(text) + 1);

        if (_endLineFlag && std::strcmp(buffer, "$") == 0) {
            _position = _size; // and stays ended
            return false;
        }
        if (buffer[0] != '\0' || _keepEmptyLines)
            return true;
    }
}

void TextFileReader::error(const char* format, ...) {
    char text[MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes in as an argument, so a '%' inside it is not read as a format again.
    eErrorf("\n%s(%i): %s", _name.c_str(), _lineNumber, text);
}

void TextFileReader::warning(const char* format, ...) {
    char text[MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::cout << colorRed << _name.c_str() << '(' << _lineNumber << "): " << text << '\n' << colorDefault;
    std::cout.flush();
    eLogf("%s(%i): %s\n", _name.c_str(), _lineNumber, text);
}

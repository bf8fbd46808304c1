// Reading one tag file of the localisation: UTF-16LE lines of the form tag, audioFlag, "text".

#include "data/lang.h"
#include "data/wide_text.h"

#include "io/file_system.h"
#include "platform/fatal_error.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int TAG_CAPACITY = 256;
constexpr int AUDIO_FLAG_CAPACITY = 64;

struct FreeBuffer {
    void operator()(std::uint8_t* buffer) const { eFS::freeBuffer(buffer); }
};

bool isLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// One line of a tag file with the reader's position in it; the fields are scanned in turn.
class TagLine {
public:
    TagLine(const char* fileName, int lineNumber, const char16_t* text, int length)
        : _fileName(fileName), _lineNumber(lineNumber), _text(text), _length(length) {}

    // The text up to the next comma (which is passed over), trimmed; one character at least,
    // capacity - 1 at most. Tags must have a narrow form, audio flags are decimal digits.
    std::string scanField(const char* what, int capacity, bool digits) {
        while (_position < _length && isWideBlank(_text[_position]))
            ++_position;
        if (_position >= _length)
            eErrorf("%s(%i): broken line while scanning '%s' (ltrim).", _fileName, _lineNumber, what);
        int first = _position;
        int meaningfulEnd = first; // the field without its trailing blanks ends here
        for (;; ++_position) {
            if (_position >= _length)
                eErrorf("%s(%i): broken line while scanning '%s' (process).", _fileName, _lineNumber, what);
            if (_text[_position] == u',')
                break;
            if (!isWideBlank(_text[_position]))
                meaningfulEnd = _position + 1;
            if (meaningfulEnd - first > capacity - 1)
                eErrorf("%s(%i): buffer overrun while scanning '%s' (buffer capacity = %i).", _fileName,
                        _lineNumber, what, capacity);
        }
        ++_position; // the comma
        if (meaningfulEnd == first)
            eErrorf("%s(%i): empty token while scanning '%s'.", _fileName, _lineNumber, what);
        std::string field;
        for (int i = first; i < meaningfulEnd; ++i) {
            char16_t c = _text[i];
            char narrow = 0;
            if (digits) {
                if (c < u'0' || c > u'9')
                    eErrorf("%s(%i): number expected while scanning '%s'.", _fileName, _lineNumber, what);
                narrow = char(c);
            } else if (!narrowTagCharacter(c, narrow)) {
                eErrorf("%s(%i): 0x%04X is invalid ansi character name.", _fileName, _lineNumber,
                        unsigned(c));
            }
            field += narrow;
        }
        return field;
    }

    // The rest of the line, trimmed, between its first and last character, which must be '"'.
    eWString scanText(const std::string& tag) {
        int first = _position;
        int last = _length;
        while (first < last && isWideBlank(_text[first]))
            ++first;
        while (last > first && isWideBlank(_text[last - 1]))
            --last;
        if (last - first < 2 || _text[first] != u'"' || _text[last - 1] != u'"')
            eErrorf("%s(%i): bad format for value - (\"text\" expected). Tag name %s", _fileName, _lineNumber,
                    tag.c_str());
        return eWString(_text + first + 1, last - first - 2);
    }

private:
    const char* _fileName;
    int _lineNumber;
    const char16_t* _text;
    int _length;
    int _position = 0;
};

} // namespace

void eLang::loadTagFile(const char* fileName) {
    int size = 0;
    std::unique_ptr<std::uint8_t, FreeBuffer> data(loadFile(fileName, &size, 0));
    errno = 0; // the file was read: what the file layer's calls left is no cause of later reports
    if (size % 2 != 0)
        eErrorf("%s: invalid unicode file (size = %i).", fileName, size);
    std::u16string text;
    text.reserve(std::size_t(size / 2) + 2);
    for (int i = 0; i + 1 < size; i += 2)
        text += char16_t(data.get()[i] | (data.get()[i + 1] << 8));
    text += u"\r\n";
    data.reset();

    std::size_t position = !text.empty() && text[0] == 0xFEFF ? 1 : 0;
    for (int lineNumber = 1; position < text.size(); ++lineNumber) {
        std::size_t end = position;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        const char16_t* line = text.data() + position;
        int length = int(end - position);
        position = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);

        int start = 0;
        while (start < length && isWideBlank(line[start]))
            ++start;
        if (start == length || (start + 1 < length && line[start] == u'/' && line[start + 1] == u'/'))
            continue;

        TagLine scanner(fileName, lineNumber, line, length);
        std::string tag = scanner.scanField("tag", TAG_CAPACITY, false);
        std::string audioFlag = scanner.scanField("audioFlag", AUDIO_FLAG_CAPACITY, true);
        eWString value = scanner.scanText(tag);
        substituteVariables(tag.c_str(), value);
        checkButtons(tag.c_str(), value);
        _tags.push(TagEntry{eString(tag.data(), int(tag.size())), value,
                            std::int16_t(std::strtol(audioFlag.c_str(), nullptr, 10)), 0});
    }
}

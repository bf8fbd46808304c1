/*
 * Turns the text of an image list into picture names with repeat counts. readIflFile loads the
 * file, passes its bytes to parseIflText and frees them on return. The parser takes one line at a
 * time: it cuts the comment, trims, splits off the count, then refuses nested lists and drops zero
 * counts.
 */
#include "io/image_list.h"

#include "io/file_system.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int MAX_LINE = 1023;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool endsWithIfl(const std::string& name) {
    return strEndsWithNoCase(name.c_str(), ".ifl");
}

} // namespace

std::vector<IflEntry> parseIflText(const char* listName, const char* readerName, const char* text, int size) {
    std::vector<IflEntry> entries;
    int lineNumber = 0;
    for (int start = 0; start < size;) {
        ++lineNumber;
        const void* found = std::memchr(text + start, '\n', std::size_t(size - start));
        // The last line may lack its newline; it then runs up to size.
        int end = found ? int(static_cast<const char*>(found) - text) : size;
        // The limit applies to the raw line, with comment and blanks still in it.
        if (end - start > MAX_LINE)
            eErrorf("\n%s(%i): buffer overflow (maxSize = %i)\n", readerName, lineNumber, MAX_LINE + 1);
        std::string line(text + start, std::size_t(end - start));
        start = end + 1;

        // A zero byte ends the line as it would end the text of a line buffer.
        line.resize(std::strlen(line.c_str()));
        std::size_t cut = line.find_first_of(";#");
        if (cut != std::string::npos)
            line.resize(cut);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        std::size_t last = line.size();
        while (last > first && isBlank(line[last - 1]))
            --last;
        line = line.substr(first, last - first);
        if (line.empty())
            continue;

        IflEntry entry;
        std::size_t digits = line.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1])))
            --digits;
        // "fire.tga 12" gives count 12 and picture "fire.tga"; with no trailing digits the count
        // stays 1.
        if (digits < line.size()) {
            long long count = 0;
            // Stopping once the value passes the int maximum keeps the long long from overflowing
            // on a long run of digits; the count is then clamped to 2147483647.
            for (std::size_t i = digits; i < line.size() && count <= 0x7FFFFFFF; ++i)
                count = count * 10 + (line[i] - '0');
            entry.count = count > 0x7FFFFFFF ? 0x7FFFFFFF : int(count);
            line.resize(digits > 0 ? digits - 1 : 0);
        }
        // Tested after the count is split off, so "a.ifl 3" is caught too.
        if (endsWithIfl(line)) {
            eContinuableErrorf("%s: .ifl in .ifl not allowed.", listName);
            continue;
        }
        if (entry.count <= 0)
            continue;
        entry.picture = eString(line.c_str(), int(line.size()));
        entries.push_back(entry);
    }
    return entries;
}

std::vector<IflEntry> readIflFile(const char* fileName) {
    int size = 0;
    std::unique_ptr<std::uint8_t, void (*)(void*)> data(loadFile(fileName, &size, 1), eFS::freeBuffer);
    eString readerName = getLocalCommonPath() + fileName;
    return parseIflText(fileName, readerName.c_str(), reinterpret_cast<const char*>(data.get()), size);
}

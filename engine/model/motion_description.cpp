/*
 * Turns the line-based text of a motion description into an eMotionDescription. parsePvaFile
 * either makes one clip straight from a '?' path or loads the file and hands its bytes to
 * parsePvaText, which cuts comments and outer blanks from a line and sends it to parseAttribute
 * when it holds '=' and to parsePvaClipLine otherwise. One ePvaReader accompanies the parse, and
 * its line must be set before a line is examined, because reports take their position from it. The
 * helpers work on string_view slices and copy where a terminated string is needed.
 */
#include "engine/model/motion_description.h"

#include "io/file_system.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool iEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

eString toString(std::string_view text) {
    return eString(text.data(), int(text.size()));
}

// A frame number: blanks, then a signed decimal integer (0 when no digit follows), then the
// digits and blanks after it; the end of the text means "not given".
float readFrameNumber(std::string_view& text, const ePvaReader& reader) {
    // Consumes what it reads from text, so two calls in a row yield start and end: "10 20" gives
    // 10 and leaves "20", the next call gives 20, and a third would give PVA_NOT_GIVEN.
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size()) {
        text = {};
        return PVA_NOT_GIVEN;
    }
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits are skipped once value has nine of them, so it stays at most 999999999 and fits
        // the int in the report below.
        if (value < 100000000)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative)
        value = -value;
    if (value < 0)
        reader.error("Negative number (%i) impossible here. Use numbers from [0..range].", int(value));
    while (i < text.size() && isBlank(text[i]))
        ++i;
    text.remove_prefix(i);
    return float(value);
}

void parseAttribute(eMotionDescription& description, std::string_view line, std::size_t equals,
                    const ePvaReader& reader) {
    std::string_view key = trim(line.substr(0, equals));
    std::string_view value = trim(line.substr(equals + 1));
    if (iEquals(key, "scale")) {
        // strtof needs a terminated string, which a slice of the line is not.
        std::string number(value);
        description.scale = std::strtof(number.c_str(), nullptr);
    } else if (iEquals(key, "models")) {
        // A later list replaces an earlier one. The pieces between commas are not trimmed: "a,b"
        // gives "a" and "b", and an empty value gives one empty name.
        description.models.clear();
        for (;;) {
            std::size_t comma = value.find(',');
            description.models.push(toString(value.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    } else {
        std::string text(key);
        reader.error("Unrecognized attribute '%s' in pva file.", text.c_str());
    }
}

} // namespace

void ePvaReader::error(const char* fmt, ...) const {
    // vsnprintf cuts a message that passes 2047 characters. The declaration is [[noreturn]], so
    // the parsers carry on after a call as if the fault were excluded, and eErrorf must not come
    // back.
    char message[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    eErrorf("\n%s(%i): %s", _file, _line, message);
}

// In "trot | horse_idle 5 20 zero" the motion is "trot", the clip name runs to the first space
// after it, and options are taken off the end until "5 20" remains for the two frame numbers.
void parsePvaClipLine(const char* text, ePvaClip& clip, const ePvaReader& reader) {
    std::string_view line(text);
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos)
        reader.error("'|' expected in clip line \"%s\".", text);
    std::string_view motion = line.substr(0, bar);
    while (!motion.empty() && isBlank(motion.back()))
        motion.remove_suffix(1);
    std::string_view rest = line.substr(bar + 1);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty())
        reader.error("clip name expected after '|' in \"%s\".", text);
    std::size_t blank = rest.find(' ');
    std::string_view clipName = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);

    // Options are the words of letters that end the line; anything else stops them.
    for (;;) {
        while (!rest.empty() && isBlank(rest.back()))
            rest.remove_suffix(1);
        std::size_t start = rest.size();
        while (start > 0 && isLetter(rest[start - 1]))
            --start;
        // The last word has no letters: the text is used up or ends in something like a digit,
        // which belongs to the frame numbers.
        if (start == rest.size())
            break;
        std::string_view word = rest.substr(start);
        if (!iEquals(word, "zerox") && !iEquals(word, "zeroy") && !iEquals(word, "zeroz") &&
            !iEquals(word, "zero")) {
            std::string option(word);
            reader.error("unknown option \"%s\".", option.c_str());
        }
        rest = rest.substr(0, start);
    }

    clip.clipName = toString(clipName);
    // A line that starts with '|' gives no motion name, so the clip is played by its clip name.
    clip.motionName = motion.empty() ? clip.clipName : toString(motion);
    clip.startFrame = readFrameNumber(rest, reader);
    clip.endFrame = readFrameNumber(rest, reader);
}

void parsePvaText(eMotionDescription& description, const char* file, const char* text, int size) {
    description.clips.clear();
    description.scale = 1.0f;
    std::string_view all(text, std::size_t(size));
    // One record per line at most: reserved once rather than regrown line by line.
    description.clips.reserve(std::size_t(std::count(all.begin(), all.end(), '\n')) + 1);
    ePvaReader reader(file, 0);
    int lineNumber = 0;
    while (!all.empty()) {
        std::size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        // Counted before any line is skipped, so blank and comment lines keep later numbers right;
        // the first line is 1.
        ++lineNumber;
        reader.setLine(lineNumber);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Measured before comments are cut, so they count towards the limit.
        if (line.size() > std::size_t(PVA_MAX_LINE))
            reader.error("line longer than %i characters.", PVA_MAX_LINE);
        line = line.substr(0, line.find(';'));
        line = line.substr(0, line.find("//"));
        line = trim(line);
        if (line.empty())
            continue;
        // Looked for before '|', so a line holding both is an attribute.
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            parseAttribute(description, line, equals, reader);
            continue;
        }
        std::string clipText(line);
        ePvaClip clip;
        parsePvaClipLine(clipText.c_str(), clip, reader);
        // Motion names must differ by more than case, including those taken over from a clip name.
        for (const ePvaClip& known : description.clips)
            if (iEquals(known.motionName.c_str(), clip.motionName.c_str()))
                reader.error("motion name \"%s\" already defined.", clip.motionName.c_str());
        description.clips.push_back(std::move(clip));
    }
}

void parsePvaFile(eMotionDescription& description, const char* path) {
    // "?horse_idle" becomes motion "default" of clip "horse_idle", with both frame numbers left at
    // PVA_NOT_GIVEN.
    if (path[0] == '?') {
        description.clips.clear();
        description.scale = 1.0f;
        ePvaClip clip;
        clip.motionName = eString("default");
        clip.clipName = eString(path + 1);
        description.clips.push_back(clip);
        return;
    }
    int size = 0;
    std::uint8_t* data = loadFile(path, &size, 1);
    // The buffer goes back through eFS::freeBuffer; without this deleter unique_ptr would use
    // delete.
    struct Free {
        void operator()(std::uint8_t* p) const { eFS::freeBuffer(p); }
    };
    std::unique_ptr<std::uint8_t, Free> owned(data);
    parsePvaText(description, path, reinterpret_cast<const char*>(data), size);
}

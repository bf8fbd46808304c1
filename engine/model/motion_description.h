// Motion descriptions (".pva" text): which clip file each motion of an actor model comes from,
// the name scripts play it by, the frames it covers and the model variants it exists for. A
// path beginning with '?' is no file but one motion "default" of the clip it names. Every format
// fault is a fatal report "\n<file>(<line>): <what>"; nothing of a faulty description is used.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

#include <vector>

// A frame number the line did not give.
inline constexpr float PVA_NOT_GIVEN = 444444.0f;
// Longer lines are refused, not cut.
inline constexpr int PVA_MAX_LINE = 1024;

struct ePvaClip {
    eString motionName;
    // The clip file name without extension; it may hold "$(Model)".
    eString clipName;
    float startFrame = PVA_NOT_GIVEN;
    float endFrame = PVA_NOT_GIVEN;
};

struct eMotionDescription {
    float scale = 1.0f;
    eArray<eString> models;
    std::vector<ePvaClip> clips;
};

// Where a line comes from, for the reports.
class ePvaReader {
public:
    ePvaReader(const char* file, int line) : _file(file), _line(line) {}
    [[noreturn]] void error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void setLine(int line) noexcept { _line = line; }

private:
    const char* _file;
    int _line;
};

void parsePvaFile(eMotionDescription& description, const char* path);
// The same over text in memory; file names it in reports.
void parsePvaText(eMotionDescription& description, const char* file, const char* text, int size);
// One clip line, already trimmed.
void parsePvaClipLine(const char* line, ePvaClip& clip, const ePvaReader& reader);

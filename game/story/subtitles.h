// Subtitles of a cutscene: "movies\<cutscene>.txt" holds one entry a line, "<seconds>:<frames>
// <tag>" (30 frames a second, "-1" clears the subtitle), with strictly increasing start frames.
// Each entry becomes pages of at most three lines that fit the 4:3 middle of the UI screen; a
// text that needs three lines is split at sentence ends, each page starting at its proportional
// frame. Every problem in the file is fatal, naming the file and line; a sentence that does not
// fit into three lines is fatal naming the tag. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

class eFont;
class TextFileReader;

struct eSubtitleEntry {
    eString tag;
    int start = 0;
};

struct eSubtitlePage {
    eWString lines[3];
    int start = 0;
};
template <>
struct eRelocatable<eSubtitleEntry> : std::true_type {};
template <>
struct eRelocatable<eSubtitlePage> : std::true_type {};

constexpr int SUBTITLE_FRAMES_PER_SECOND = 30;

// One line "%d:%d %s"; false when a field is missing, a number is negative or the start does not
// fit in 32 bits.
bool parseSubtitleLine(const char* line, eSubtitleEntry& entry);
// The entries of an open file; checks tags against theLang and the order of the starts.
eArray<eSubtitleEntry> readSubtitleEntries(TextFileReader& reader);
// "movies\<cutscene>.txt".
eString subtitleFileName(const eString& cutscene);

// The pages of all entries for a UI screen of uiWidth x uiHeight; debugInfo prints the pages that
// needed three lines.
eArray<eSubtitlePage> pageSubtitles(const eArray<eSubtitleEntry>& entries, const eFont& font, float textSize,
                                    float margin, float uiWidth, float uiHeight, const eString& cutscene,
                                    bool debugInfo);

/*
 * Turns a cutscene's subtitle file into timed pages of wrapped text. readSubtitleEntries parses
 * and checks the lines, and pageSubtitles then looks up each tag's text and wraps it. Text that
 * leaves the third line empty becomes one page; longer text goes to splitEntry, which packs whole
 * sentences into pages and spreads their starts over the entry's time. The paging relies on the
 * strictly increasing starts that the reader enforces, because the gap to the next entry is the
 * time to share out.
 */
#include "game/story/subtitles.h"

#include "data/lang.h"
#include "data/text_file_reader.h"

#include "platform/fatal_error.h"
#include "ui/font.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr eErrorSite SUBTITLE_TOO_LONG{"eMovie", 243};
constexpr int LINE_BUFFER = 1024;
// The last entry's split lasts this many frames per code unit of its text.
constexpr double LAST_ENTRY_FRAMES_PER_UNIT = 1.7;

// '\r' counts as blank, so a carriage return at the end of a line does not become part of the tag.
// The terminating zero does not count, so loops that skip blanks stop at the end of the string.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// An optionally signed decimal, leading blanks skipped; false without digits, when negative or
// beyond 32 bits.
bool readCount(const char*& p, std::int64_t& value) {
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however many digits follow.
        if (value > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    // "-0" passes as zero; other negative numbers fail.
    return !negative || value == 0;
}

struct Wrapped {
    eWString lines[3];
    bool fits = false;
    bool isShort = false;
};

// Each wrapText call takes one line off the front of rest, so text left over after three calls did
// not fit. isShort means that two lines were enough.
Wrapped wrapThree(const eFont& font, const eWString& text, float side, float textSize) {
    Wrapped w;
    eWString rest = text;
    for (eWString& line : w.lines)
        line = font.wrapText(rest, side, side, textSize, false, nullptr);
    w.fits = rest.isEmpty();
    w.isShort = w.fits && w.lines[2].isEmpty();
    return w;
}

bool isSentenceMark(char16_t c) {
    return c == u'.' || c == u'?' || c == u'!';
}

// The end of the sentence that runs from `from`: its mark with the run of the same mark and the
// spaces after it; the text's end when no mark follows.
int sentenceEnd(const eWString& text, int from) {
    const int n = text.length();
    int i = from;
    while (i < n && !isSentenceMark(text[i]))
        ++i;
    if (i == n)
        return n;
    char16_t mark = text[i];
    while (i < n && text[i] == mark)
        ++i;
    while (i < n && text[i] == u' ')
        ++i;
    return i;
}

void appendPage(eArray<eSubtitlePage>& pages, const eWString (&lines)[3], int start) {
    eSubtitlePage page;
    for (int i = 0; i < 3; ++i)
        page.lines[i] = lines[i];
    page.start = start;
    pages.push(page);
}

// Pages of one entry whose text needs three lines: whole sentences, as many as two lines take.
void splitEntry(eArray<eSubtitlePage>& pages, const eSubtitleEntry& entry, const eWString& text,
                std::int64_t duration, const eFont& font, float side, float textSize, const eString& cutscene,
                bool debugInfo) {
    const int length = text.length();
    // The arithmetic is unsigned 64-bit, so no product overflows.
    auto startAt = [&](int pieceStart) {
        // A piece starts as far into the duration as its first character lies in the text: with
        // start 300, duration 90 and 60 units, a piece at unit 20 starts at 300 + 20 * 90 / 60 =
        // 330. The length is not zero, as only text that fills three lines gets here.
        std::uint64_t offset = std::uint64_t(pieceStart) * std::uint64_t(duration) / std::uint64_t(length);
        return int(std::int64_t(entry.start) + std::int64_t(offset));
    };
    int pieceStart = 0;
    int search = 0;
    bool pending = false;
    Wrapped pendingPage;
    int pendingEnd = 0;
    // The piece grows by one sentence a round while it fits two lines. If A and A+B fit but A+B+C
    // does not, the page A+B is added and C is tried again alone.
    while (search < length) {
        int end = sentenceEnd(text, search);
        eWString piece = text.mid(pieceStart, end - pieceStart);
        Wrapped w = wrapThree(font, piece, side, textSize);
        if (w.isShort) {
            pending = true;
            pendingPage = w;
            pendingEnd = end;
            search = end;
            if (end == length) {
                appendPage(pages, pendingPage.lines, startAt(pieceStart));
                return;
            }
            continue;
        }
        // The longer piece failed, so the last one that fitted is stored. Its start must be
        // computed before pieceStart moves on.
        if (pending) {
            appendPage(pages, pendingPage.lines, startAt(pieceStart));
            pieceStart = search = pendingEnd;
            pending = false;
            continue;
        }
        // With nothing pending the piece is a single sentence, which cannot be divided further:
        // three lines are accepted, more are fatal.
        if (!w.fits)
            eErrorfAt(SUBTITLE_TOO_LONG,
                      "ERROR: Subtitle tag '%s' can't fit into 3 lines.\n        - file '%s'\n        - text "
                      "'%s'\n        - subtext '%s'",
                      entry.tag.c_str(), cutscene.c_str(), text.toNarrow().c_str(), piece.toNarrow().c_str());
        if (debugInfo)
            std::printf(
                "\x1b[33mINFO: Subtitle tag '%s' can't fit into 2 lines.\n       - file '%s'\n       - "
                "text '%s'\n       - subtext '%s'\n\x1b[0m",
                entry.tag.c_str(), cutscene.c_str(), text.toNarrow().c_str(), piece.toNarrow().c_str());
        appendPage(pages, w.lines, startAt(pieceStart));
        pieceStart = search = end;
    }
}

} // namespace

bool parseSubtitleLine(const char* line, eSubtitleEntry& entry) {
    const char* p = line;
    std::int64_t seconds = 0;
    std::int64_t frames = 0;
    if (!readCount(p, seconds) || *p++ != ':' || !readCount(p, frames))
        return false;
    // A blank must follow the frames, so "1:5x" fails, as does a line that ends after the numbers.
    if (!isBlank(*p))
        return false;
    while (isBlank(*p))
        ++p;
    const char* tagEnd = p;
    while (*tagEnd && !isBlank(*tagEnd))
        ++tagEnd;
    if (tagEnd == p)
        return false;
    // "12:15" gives 12 * 30 + 15 = 375. Frames may exceed 29: "1:45" gives 75. Both counts fit in
    // 32 bits, so the 64-bit sum cannot overflow before the check.
    std::int64_t start = seconds * SUBTITLE_FRAMES_PER_SECOND + frames;
    if (start > std::numeric_limits<std::int32_t>::max())
        return false;
    entry.tag = eString(p, int(tagEnd - p));
    entry.start = int(start);
    return true;
}

eString subtitleFileName(const eString& cutscene) {
    return eString("movies\\") + cutscene + ".txt";
}

eArray<eSubtitleEntry> readSubtitleEntries(TextFileReader& reader) {
    eArray<eSubtitleEntry> entries;
    char line[LINE_BUFFER];
    while (reader.readLine(line, LINE_BUFFER)) {
        eSubtitleEntry entry;
        if (!parseSubtitleLine(line, entry))
            reader.error("parse error <%s>.", line);
        if (!(entry.tag == "-1") && !theLang.hasTag(entry.tag.c_str()))
            reader.error("tag not found <%s>.", entry.tag.c_str());
        // Equal starts are refused too, as they would leave the earlier entry no time to share
        // among its pages.
        if (entries.count() > 0 && entry.start <= entries[entries.count() - 1].start)
            reader.error("Time of tag %s not sorted correctly!", entry.tag.c_str());
        entries.push(entry);
    }
    return entries;
}

eArray<eSubtitlePage> pageSubtitles(const eArray<eSubtitleEntry>& entries, const eFont& font, float textSize,
                                    float margin, float uiWidth, float uiHeight, const eString& cutscene,
                                    bool debugInfo) {
    eArray<eSubtitlePage> pages;
    const float boxWidth = uiHeight * 1.3333334f;
    // The margin is added to the strip beside the 4:3 box: a 1280 x 480 screen has a box about 640
    // wide, so with margin 10 the side is about 330.
    const float side = (uiWidth - boxWidth) / 2.0f + margin;
    for (int i = 0; i < entries.count(); ++i) {
        const eSubtitleEntry& entry = entries[i];
        // "-1" becomes an empty text and so a page of empty lines, which replaces the previous
        // subtitle.
        eWString text = entry.tag == "-1" ? eWString() : theLang.convert(entry.tag.c_str());
        Wrapped whole = wrapThree(font, text, side, textSize);
        if (whole.lines[2].isEmpty()) {
            appendPage(pages, whole.lines, entry.start);
            continue;
        }
        // The last entry has no successor to end it, so its length is estimated from the text: 100
        // units give 170 frames.
        std::int64_t duration = i + 1 < entries.count()
                                    ? std::int64_t(entries[i + 1].start) - entry.start
                                    : std::int64_t(double(text.length()) * LAST_ENTRY_FRAMES_PER_UNIT);
        splitEntry(pages, entry, text, duration, font, side, textSize, cutscene, debugInfo);
    }
    return pages;
}

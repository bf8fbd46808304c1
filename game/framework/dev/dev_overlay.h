// The developer overlays and printouts of the game application: the font chart ("-debugfont"),
// the hero position of the SHOW_HERO_POS cheat, the load test's FPSINFO line, the live-instance
// table ("-dic"), the camera kept across a reload while '*' was pressed, and the two per-frame
// draw counters. Text is laid out on a virtual screen (640 wide) and handed to a text sink, which
// the gamelet points at the renderer's screen text. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/string.h"

#include <cstdint>
#include <functional>

class Actor;
class eObserver;

// One entry of a font's glyph table; a code of 0 ends the table after the first entry.
struct eGlyphInfo {
    std::uint32_t code = 0;
    float width = 0.0f;
    float height = 0.0f;
    float widthFactor = 1.0f;
    float heightFactor = 1.0f;
};

// The debug font's table: codes 32 to 126 in cells of 8 x 14, then a terminating 0.
const eArray<eGlyphInfo>& debugFontGlyphs();

// Text placed on a virtual screen of the given size, with its scale.
struct eOverlayText {
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
    float screenWidth = 640.0f;
    float screenHeight = 480.0f;
    eString text;
};
using eOverlayTextSink = std::function<void(const eOverlayText&)>;

// The frame-time shares of the load test's line, each in seconds of the last frame.
struct eFrameTimes {
    float gpuWait = 0.0f;
    float update = 0.0f;
    float draw = 0.0f;
    float animation = 0.0f;
    float k = 0.0f;
    float c = 0.0f;
};

// The developer-key counter of '*', the observer's place and view, kept across a reload.
struct CameraKeep {
    void saveCamera(eObserver* observer);
    // Only after a save that saw '*' pressed; otherwise the '*' counter goes back to 0.
    void restoreCamera(eObserver* observer);

    int starCount = 0;
    ePoint3 position;
    ePoint3 direction;
    ePoint3 up;
    float view = 0.0f;
};

struct FontChartOverlay {
    // The glyphs of the table as the chart places them: from (40, 40) at scale 0.5, a new row past
    // x 580; then the "text_debug_string" line at (40, 350). Prints the codes once while
    // printCodes is on.
    void drawFontChart(const eArray<eGlyphInfo>& glyphs, const eString& debugText,
                       const eOverlayTextSink& sink);

    void* font = nullptr;
    bool enabled = true;
    bool chart = false;
    bool printCodes = true;
};

class eDevOverlay {
public:
    void resetFrameCounters() noexcept {
        frameCounters[0] = 0;
        frameCounters[1] = 0;
    }
    // "Hero at x, y, z   text" at (80, 5), scale 0.6, on a 640 x 480 screen; nothing without a hero.
    void drawHeroPosition(Actor* hero, const eString& text, const eOverlayTextSink& sink);

    FontChartOverlay fontChart;
    CameraKeep cameraKeep;
    std::int32_t frameCounters[2] = {};
    // The draw context's draw calls (indexed, non-indexed and immediate, every pass) when the
    // last level finished loading: what the loading screen's last frame cost.
    std::int32_t loadDrawCount = 0;
};

// "FPSINFO: ..." through the log; times as per cent of the frame budget at the desired rate.
eString formatFpsInfo(const char* label, float fps, float desiredRate, const eFrameTimes& times);
void printFpsInfo(const char* label, float fps, float desiredRate, const eFrameTimes& times);
// One line per counted class: name, live instances, object size and their product.
void printInstanceCounts();

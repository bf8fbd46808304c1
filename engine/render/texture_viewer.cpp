/*
 * Draws a full-screen table of the listed bitmaps: a row for each name category, thumbnails
 * ordered by estimated memory, and text for the totals and the bitmap under the pointer. Each
 * frame drawViewer reads the keys, sorts the bitmaps into rows, works out layout and page, draws
 * the cells in a 2D space of its own units, and last writes the screen text. The sums behind it
 * are plain functions that take all their input as arguments. Page, key states and animation time
 * last between frames in one file-wide object.
 */
#include "engine/render/texture_viewer.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_text.h"
#include "engine/render/texture_manager.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/texture_actions.h"
#include "engine/window/pads.h"
#include "io/image_data.h"
#include "io/path.h"
#include "lang/text_utils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

// viewerCategory takes the first entry that the name starts with, and its index is also the row on
// screen. The last entry is the catch-all: it is never compared, so it has to stay last.
const char* const VIEWER_CATEGORY_NAMES[VIEWER_CATEGORIES] = {
    "characters\\", "RenderToBitmap", "Customization", "levels\\",  "particle\\", "objects\\",
    "fx\\",         "gpobjects\\",    "powerup\\",     "bullets\\", "ui\\",       "OTHER",
};

namespace {

// DirectInput scan codes of the keys the viewer reads.
constexpr int KEY_A = 0x1E;
constexpr int KEY_D = 0x20;
constexpr int KEY_LEFT_CONTROL = 0x1D;
constexpr int KEY_RIGHT_CONTROL = 0x9D;
constexpr int KEY_LEFT_ALT = 0x38;
constexpr int KEY_RIGHT_ALT = 0xB8;
constexpr int KEY_LEFT_SHIFT = 0x2A;
constexpr int KEY_RIGHT_SHIFT = 0x36;

// Cells are squares of 128 units and the view is 1920 units high, which makes 15 rows;
// viewerLayout's factor of 15 comes from this.
constexpr float CELL = 128.0f;
// One unit less than the cell, which leaves a gap between neighbours.
constexpr float THUMB = 127.0f;
// Room for the row labels, exactly 5 cells wide: the 5 columns that viewerLayout takes off. Change
// them together.
constexpr float LABELS = 640.0f;
constexpr float HEIGHT_UNITS = 1920.0f;

// The high bit of a key's state is set while the key is down.
bool held(int key) {
    return (keyboardState(key) & 0x80) != 0;
}

struct Entry {
    eBitmap* bitmap;
    std::int64_t estimate;
};

// Viewer state that lasts between frames.
struct ViewerState {
    // Counted from 0; the screen text adds 1. The two flags below hold last frame's key states, so
    // that a held key turns one page only.
    int page = 0;
    bool lastNext = false;
    bool lastPrevious = false;
    float phase = 0.0f;
    eBitmap* hovered = nullptr;
    std::chrono::steady_clock::time_point lastFrame{};
};
ViewerState viewer;

// Which nodes of the current scene show the hovered bitmap: the count and the first three names.
void drawNodesUsing(const eBitmap* hovered) {
    std::vector<eNode*> nodes = nodesUsingBitmap(eScene::current(), hovered);
    setScreenTextColor3f(1.0f, 1.0f, 0.0f);
    drawScreenTextf(230, 110, "%i node(s) found", int(nodes.size()));
    for (int i = 0; i < int(nodes.size()) && i < 3; ++i)
        drawScreenTextf(230, 93 - 17 * i, "#%i - %s", i + 1, nodes[std::size_t(i)]->getFullName().c_str());
}

} // namespace

int viewerCategory(const char* name) {
    eString normal = normalizePath(name, PATH_KEEP);
    for (int i = 0; i < VIEWER_CATEGORIES - 1; ++i)
        if (strStartsWithNoCase(normal.c_str(), VIEWER_CATEGORY_NAMES[i]))
            return i;
    return VIEWER_CATEGORIES - 1;
}

std::int64_t viewerMemoryEstimate(const eBitmap& bitmap, bool control, bool alt) {
    std::int64_t value = bitmap.getMemorySize();
    if (control) {
        const std::int64_t pixels = std::int64_t(bitmap.getWidth()) * bitmap.getHeight();
        if (strStartsWithNoCase(normalizePath(bitmap.getName(), PATH_KEEP).c_str(), "ui\\"))
            value = std::min(value, pixels + 1024);
        else
            value = pixels / 2 * (ImageFormat::hasAlpha(bitmap.getFormat()) ? 2 : 1);
    }
    if (alt)
        value = value * 4 / 3;
    return value;
}

// At 1920 x 1080 there are 28800 / 1080 = 26 columns, 21 of them for thumbnails, and a largest row
// of 50 needs (50 + 20) / 21 = 3 pages. A height of zero gives no columns, and perPage is held at
// 1 or more so that the division for the pages stays valid.
ViewerLayout viewerLayout(int screenWidth, int screenHeight, int largestRow) {
    ViewerLayout layout;
    layout.columns = screenHeight > 0 ? screenWidth * 15 / screenHeight : 0;
    layout.perPage = std::max(layout.columns - 5, 1);
    layout.pages = (largestRow + layout.perPage - 1) / layout.perPage;
    return layout;
}

// Stops at both ends instead of wrapping: with 3 pages, page 2 stays 2. With no pages at all the
// inner max keeps the result at 0 rather than -1.
int viewerPage(int page, int pages, bool nextPressed, bool previousPressed) {
    if (nextPressed)
        page = std::min(page + 1, std::max(pages - 1, 0));
    if (previousPressed)
        page = std::max(page - 1, 0);
    return page;
}

// Rises from 0 to 1 and falls back over a period of 2. Even whole parts rise and odd ones fall, so
// 0.25 gives 0.25 and 1.25 gives 0.75.
float viewerTriangle(float t) {
    float whole = std::floor(t);
    float part = t - whole;
    return (std::int64_t(whole) % 2 == 0) ? part : 1.0f - part;
}

void eTextureManager::drawViewer(eDrawContext* drawContext) {
    if (!drawContext)
        return;
    const bool control = held(KEY_LEFT_CONTROL) || held(KEY_RIGHT_CONTROL);
    const bool alt = held(KEY_LEFT_ALT) || held(KEY_RIGHT_ALT);
    const bool shift = held(KEY_LEFT_SHIFT) || held(KEY_RIGHT_SHIFT);

    // In unit coordinates a rectangle of 1 by 1 covers the whole screen, whatever its size.
    drawContext->begin2D(0.0f, 1.0f, 1.0f, 0.0f);
    drawContext->setDefaultMaterial(1);
    drawColoredRect(ePoint3(0.0f, 0.0f, 0.0f), 0.9f, 0.0f, 0.0f, 1.0f, 1.0f);
    drawContext->end2D();

    eRef<eBitmap> board(new eCheckerboard(16, 16, 8, 8, eBitmap::RGBX8, 0xFFFFFFFFu, 0x000000FFu));
    eRef<eMaterial> checker(new eMaterial(board.get()));
    // One texture and material serve all thumbnails; the loop below swaps the bitmap inside.
    eRef<eTexture> shown(new eTexture(nullptr));
    eRef<eMaterial> display(new eMaterial(shown.get()));
    display->flags |= eMaterial::TWO_SIDED;
    display->setTranspMode(shift ? eMaterial::TM_OPAQUE : eMaterial::TM_BLEND);

    auto now = std::chrono::steady_clock::now();
    // A zero time stamp means no frame was drawn yet; without this test the first step would be
    // the clock's whole running time.
    if (viewer.lastFrame.time_since_epoch().count() != 0)
        viewer.phase += std::chrono::duration<float>(now - viewer.lastFrame).count();
    viewer.lastFrame = now;

    std::vector<Entry> rows[VIEWER_CATEGORIES];
    std::int64_t totals[VIEWER_CATEGORIES] = {};
    for (int i = 0; i < _bitmaps.count(); ++i) {
        eBitmap* bitmap = _bitmaps[i];
        int row = viewerCategory(bitmap->getName().c_str());
        std::int64_t estimate = viewerMemoryEstimate(*bitmap, control, alt);
        rows[row].push_back({bitmap, estimate});
        totals[row] += estimate;
    }
    std::size_t largest = 0;
    for (std::vector<Entry>& row : rows) {
        // The fullest row sets the number of pages, since all rows turn their pages together.
        largest = std::max(largest, row.size());
        // Largest first; equal estimates by name, then address, both descending.
        std::sort(row.begin(), row.end(), [](const Entry& a, const Entry& b) {
            if (a.estimate != b.estimate)
                return a.estimate > b.estimate;
            int order = std::strcmp(a.bitmap->getName().c_str(), b.bitmap->getName().c_str());
            if (order != 0)
                return order > 0;
            // The address settles the last tie, so bitmaps with the same size and name do not
            // change places from frame to frame.
            return a.bitmap > b.bitmap;
        });
    }

    const gfx::PresentParameters& present = DXRDR->presentParameters;
    const int screenWidth = int(present.backBufferWidth);
    const int screenHeight = int(present.backBufferHeight);
    ViewerLayout layout = viewerLayout(screenWidth, screenHeight, int(largest));
    const bool next = held(KEY_D);
    const bool previous = held(KEY_A);
    // A page turns only on the frame a key goes down, so the old key states must be compared here
    // before they are overwritten below.
    viewer.page =
        viewerPage(viewer.page, layout.pages, next && !viewer.lastNext, previous && !viewer.lastPrevious);
    viewer.lastNext = next;
    viewer.lastPrevious = previous;

    // The width follows the column count, which keeps cells close to square: 26 columns give 3328
    // units across against 1920 down. The pointer is scaled to the same units so that it can be
    // compared with the thumbnails.
    const float width = float(layout.columns) * CELL;
    ePoint2 pointer = getPadPointer();
    pointer.x *= width;
    pointer.y *= HEIGHT_UNITS;

    drawContext->begin2D(0.0f, width, HEIGHT_UNITS, 0.0f);
    eBitmap* hovered = nullptr;
    char text[128];
    for (int r = 0; r < VIEWER_CATEGORIES; ++r) {
        const float y = float(r) * CELL;
        const std::size_t first = std::size_t(viewer.page) * std::size_t(layout.perPage);
        // With 21 per page, page 1 starts at entry 21. The loop runs on to the end of the row:
        // when there are more than 5 columns, entries beyond the page start at x = width, past the
        // right edge.
        for (std::size_t i = first; i < rows[r].size(); ++i) {
            const Entry& entry = rows[r][i];
            const float x = LABELS + float(i - first) * CELL;
            drawContext->setMaterial(checker, 0);
            // The bitmap has to be in place before the material is set for this thumbnail.
            shown->bitmap = entry.bitmap;
            drawContext->setMaterial(display, 0);
            drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, x, y, THUMB, THUMB);
            if (pointer.x > x && pointer.y > y && pointer.x <= x + THUMB && pointer.y <= y + THUMB) {
                hovered = entry.bitmap;
                // The phase counts seconds, so the outline pulses once in 2/3 of a second.
                // Squaring makes it fade quickly: w of 0 gives full alpha, 0.5 gives 0.25.
                float w = viewerTriangle(3.0f * viewer.phase);
                drawContext->setMaterial(nullptr, 0);
                glColor4f(0.0f, 1.0f, 0.0f, (1.0f - w) * (1.0f - w));
                // Four outlines, each one unit further in, make a thick frame inside the
                // thumbnail, from 125 units wide down to 119.
                for (int inset = 1; inset <= 4; ++inset)
                    drawRectOutline(x + float(inset), y + float(inset), THUMB - 2.0f * float(inset),
                                    THUMB - 2.0f * float(inset));
            }
            std::snprintf(text, sizeof text, "%lldk",
                          static_cast<long long>(viewerKilobytes(entry.estimate)));
            setTextAlign(2);
            const int cx = int(x + THUMB / 2.0f);
            const int cy = int(y + THUMB / 2.0f);
            glColor3f(0.0f, 0.0f, 0.0f);
            // Four black copies, shifted 3 units along the diagonals, give the white text an edge
            // that can be read over any texture. They must come before the white one, which lies
            // on top.
            for (int dx : {-3, 3})
                for (int dy : {-3, 3})
                    drawString(cx + dx, cy + dy, text);
            glColor3f(1.0f, 1.0f, 1.0f);
            drawString(cx, cy, text);
            // The setter answers the mode it was given, not the one before, so left alignment
            // (the labels' and every other caller's) is set again by name.
            setTextAlign(0);
        }
        shown->bitmap = nullptr;
        drawContext->setMaterial(nullptr, 0);
        glColor3f(1.0f, 1.0f, 0.0f);
        // The totals count the whole category, not just the page on show.
        std::snprintf(text, sizeof text, "%6.1f MB / %i", double(totals[r]) / double(1 << 20),
                      int(rows[r].size()));
        drawString(0, int(y) + 79, text);
        drawString(273, int(y) + 79, VIEWER_CATEGORY_NAMES[r]);
    }
    // Drawn last in this pass, so that the pointer's mark lies over the thumbnails.
    drawColoredRect(ePoint3(1.0f, 0.0f, 1.0f), 1.0f, pointer.x - 2.0f, pointer.y - 2.0f, 5.0f, 5.0f);
    drawContext->end2D();

    // Summed from the rows' estimates, so it changes with Control and Alt as they do.
    std::int64_t total = 0;
    for (std::int64_t rowTotal : totals)
        total += rowTotal;
    setScreenTextColor3f(0.0f, 1.0f, 1.0f);
    drawScreenTextf(0, 5, "%6.1f MB / %i - %s", double(total) / double(1 << 20), _bitmaps.count(), "TOTAL");
    setScreenTextColor3f(1.0f, 1.0f, 1.0f);
    drawScreenTextf(0, 35, "[A/D] Page: %i/%i     [SHIFT] %s     [ALT] MipsMem     [CONTROL] WiiMem",
                    viewer.page + 1, layout.pages, transpModeName(display->getTranspMode()));
    if (hovered) {
        setScreenTextColor3f(0.0f, 1.0f, 0.0f);
        // Worked out again with the same key states, so the figure agrees with the one on the
        // thumbnail.
        drawScreenTextf(230, 5, "%lldk - %s",
                        static_cast<long long>(viewerKilobytes(viewerMemoryEstimate(*hovered, control, alt))),
                        hovered->getName().c_str());
        drawNodesUsing(hovered);
    }
    viewer.hovered = hovered;
    // Text colour and material are put back so that later drawing does not inherit the viewer's.
    resetScreenTextColor();
    drawContext->setMaterial(nullptr, 0);
}

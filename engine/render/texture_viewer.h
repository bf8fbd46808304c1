// The texture-memory viewer, a developer overlay over the whole screen (eTextureManager::
// drawViewer): every bitmap with a texture as a thumbnail, in one row per category sorted by
// memory, with row and overall totals, paging with A and D, the blend mode switched by Shift and
// memory estimates for mip levels (Alt) and the console layout (Control). The pieces below are
// its arithmetic; the keys are read from the shell's keyboard state. Main thread only.
#pragma once

#include <cstdint>

class eBitmap;

inline constexpr int VIEWER_CATEGORIES = 12;
// Row labels, the last ("OTHER") taking every name no other prefix starts.
extern const char* const VIEWER_CATEGORY_NAMES[VIEWER_CATEGORIES];

// The first category whose text the normalised name starts with, without regard to case.
int viewerCategory(const char* name);
// Bytes shown for a bitmap: its memory size, or with control the console layout's estimate
// ("ui\" names min(size, w x h + 1024), others half a byte a pixel, doubled with alpha); with
// alt four thirds of that for the mip levels.
std::int64_t viewerMemoryEstimate(const eBitmap& bitmap, bool control, bool alt);
inline std::int64_t viewerKilobytes(std::int64_t bytes) {
    return (bytes + 1023) / 1024;
}

struct ViewerLayout {
    int columns = 0; // of 128 units, the first five holding the labels
    int perPage = 0; // thumbnails a row shows on a page
    int pages = 0;
};
ViewerLayout viewerLayout(int screenWidth, int screenHeight, int largestRow);
// The page after the keys of this frame: D turns forward, A back, within 0..pages-1.
int viewerPage(int page, int pages, bool nextPressed, bool previousPressed);
// Rises from 0 to 1 while the integer part of t is even, falls back while it is odd.
float viewerTriangle(float t);

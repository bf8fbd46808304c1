// eTrash "theTrash": the collection of debug shapes. Shapes go to a per-frame list, or to
// the persistent list when their category is in the persistence mask; only shown categories
// draw, and the collection is enabled while any category is shown. Lines are the only shape
// kind kept yet. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>
#include <vector>

// A debug shape's colour (alpha 1) and category bit mask.
struct eTrashShape {
    eTrashShape(float r, float g, float b, std::uint32_t category_)
        : color(r, g, b, 1.0f), category(category_) {}
    ePoint4 color;
    std::int32_t reserved = 0;
    std::uint32_t category;
};

struct eTrashLine : eTrashShape {
    eTrashLine(const ePoint3& start_, const ePoint3& end_, float r, float g, float b, std::uint32_t category_)
        : eTrashShape(r, g, b, category_), start(start_), end(end_) {}
    ePoint3 start;
    ePoint3 end;
};

class eTrash {
public:
    // Enabled = some category shown; then the per-frame shapes are dropped.
    void newFrame();
    void clearFrame();
    // Drops both lists.
    void clear();
    // Shows a category and enables the collection.
    void showCategory(int bit);
    void toggleCategory(int bit);
    void hideAll() noexcept { _shown = 0; }
    // New shapes of every category stay until cleared.
    void persistAll() noexcept { _persistent = ~0u; }
    // New shapes last one frame.
    void persistNone() noexcept { _persistent = 0; }
    // Into the persistent list when its category is in the persistence mask, else the frame's.
    void add(const eTrashLine& line);
    const std::vector<eTrashLine>& frameLines() const noexcept { return _frameLines; }

    std::uint32_t shownMask() const noexcept { return _shown; }
    std::uint32_t persistenceMask() const noexcept { return _persistent; }
    bool isEnabled() const noexcept { return _enabled; }
    bool isShown(int bit) const noexcept { return (_shown >> bit) & 1u; }
    int frameShapeCount() const noexcept { return _frameShapes; }
    int persistentShapeCount() const noexcept { return _persistentShapes; }

private:
    std::uint32_t _shown = 0;
    std::uint32_t _persistent = 0;
    bool _enabled = false;
    int _frameShapes = 0;
    int _persistentShapes = 0;
    std::vector<eTrashLine> _frameLines;
    std::vector<eTrashLine> _persistentLines;
};

extern eTrash theTrash;

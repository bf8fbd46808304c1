// eTrash "theTrash": the collection of debug shapes. Shapes go to a per-frame list, or to
// the persistent list when their category is in the persistence mask; only shown categories
// draw, and the collection is enabled while any category is shown. No shape kinds exist
// yet, so the lists hold only their counts. Main thread only.
#pragma once

#include <cstdint>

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
};

extern eTrash theTrash;

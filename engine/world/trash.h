// eTrash "theTrash": the collection of debug shapes. Any code drops simple shapes (lines) of one of
// ten categories into the world; a shape added while its category is persistent stays until the
// collection is cleared, the others live until the frame ends. Only shown categories draw, each
// shape in its colour and blend mode, through the drawer the caller hands in (the draw layer is
// above this library); the status line tells the shown categories. The lists hold one reference
// per shape. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

// What draws the shapes: the GL-style draw layer, seen from here.
class eTrashDrawer {
public:
    virtual ~eTrashDrawer();
    // The layer's debug state, set once before the shapes.
    virtual void beginDebug() = 0;
    virtual void setColour(const ePoint4& colour, bool blend) = 0;
    // 1: colour writes off; 2, 3: the layer's two other debug states; 0: back to normal.
    virtual void setBlendMode(int mode) = 0;
    virtual void drawLine(const ePoint3& from, const ePoint3& to) = 0;
    // The status line, printed on the screen.
    virtual void printStatus(const char* text) = 0;
};

class eTrashShape : public eRefCounter {
    E_CLASS(eTrashShape)

    // category: 0 to 9.
    eTrashShape(float r, float g, float b, std::int32_t category_)
        : colour(r, g, b, 1.0f), category(category_) {}

    virtual void draw(eTrashDrawer& drawer) = 0;

    // r, g, b, a.
    ePoint4 colour;
    std::int32_t blendMode = 0;
    std::int32_t category;
};

class eTrashLine : public eTrashShape {
public:
    eTrashLine(const ePoint3& from_, const ePoint3& to_, float r, float g, float b, std::int32_t category_)
        : eTrashShape(r, g, b, category_), from(from_), to(to_) {}

    void draw(eTrashDrawer& drawer) override;

    ePoint3 from;
    ePoint3 to;
};

class eTrash {
public:
    // Takes a reference: kept when the shape's category is persistent, else until the frame ends.
    void add(eTrashShape* shape);
    // Takes a reference and keeps the shape until clear.
    void addKept(eTrashShape* shape);
    // Refreshes whether any category is shown, then drops the frame's shapes.
    void newFrame();
    void clearFrame();
    // Drops both lists.
    void clear();
    // Shows a category and enables the collection.
    void showCategory(int category);
    void hideCategory(int category);
    void toggleCategory(int category);
    void hideAll() noexcept { _shown = 0; }
    void persist(int category);
    void unpersist(int category);
    // New shapes of every category stay until cleared.
    void persistAll() noexcept { _persistent = ~0u; }
    // New shapes last one frame.
    void persistNone() noexcept { _persistent = 0; }
    // The frame's shapes, then the kept ones, of the shown categories; while debug key Z is toggled,
    // the status line after them.
    void draw(eTrashDrawer& drawer);
    // "theTrash: [..........]": position k shows digit k + 1 while category k + 1 is shown (k = 0
    // to 8), position 9 shows "0" while category 0 is.
    eString statusLine() const;

    std::uint32_t shownMask() const noexcept { return _shown; }
    std::uint32_t persistenceMask() const noexcept { return _persistent; }
    bool isEnabled() const noexcept { return _enabled; }
    bool isShown(int category) const noexcept {
        return category >= 0 && category < 32 && ((_shown >> category) & 1u);
    }
    int frameShapeCount() const noexcept { return _frameShapes.count(); }
    int persistentShapeCount() const noexcept { return _keptShapes.count(); }
    const eArray<eRef<eTrashShape>>& frameShapes() const noexcept { return _frameShapes; }
    const eArray<eRef<eTrashShape>>& keptShapes() const noexcept { return _keptShapes; }

private:
    eArray<eRef<eTrashShape>> _frameShapes;
    eArray<eRef<eTrashShape>> _keptShapes;
    std::uint32_t _shown = 0;
    std::uint32_t _persistent = 0;
    bool _enabled = false;
};

extern eTrash theTrash;

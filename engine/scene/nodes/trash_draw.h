// The debug shapes of theTrash drawn through the scene's draw interface, in world space. Colour
// writes off (blend mode 1) leave a shape unseen; the draw layer's two other debug states (modes 2
// and 3) are not distinguished here. The status line is kept for the caller, who prints it on the
// screen. Main thread only.
#pragma once

#include "engine/world/trash.h"
#include "lang/string.h"

class eSceneDraw;

class eSceneTrashDrawer final : public eTrashDrawer {
public:
    explicit eSceneTrashDrawer(eSceneDraw& context) : _context(context) {}

    void beginDebug() override;
    void setColour(const ePoint4& colour, bool blend) override;
    void setBlendMode(int mode) override;
    void drawLine(const ePoint3& from, const ePoint3& to) override;
    void printStatus(const char* text) override;

    // The last status line, empty when none was printed.
    const eString& status() const noexcept { return _status; }

private:
    eSceneDraw& _context;
    ePoint4 _colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool _colourWrites = true;
    eString _status;
};

// Draws theTrash when a category is shown or its status display is on; the status line, if any.
eString drawTrash(eSceneDraw& context);

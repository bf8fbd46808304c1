/*
 * Draws the debug shapes of theTrash as lines: drawTrash passes it a drawer, and the colour and
 * write state set by one callback hold for the lines that follow.
 */
#include "engine/scene/nodes/trash_draw.h"

#include "engine/scene/core/scene_draw.h"
#include "platform/debug_keys.h"

void eSceneTrashDrawer::beginDebug() {
    _colourWrites = true;
}

void eSceneTrashDrawer::setColour(const ePoint4& colour, bool) {
    // The draw interface blends by the colour's alpha.
    _colour = colour;
}

void eSceneTrashDrawer::setBlendMode(int mode) {
    _colourWrites = mode != 1;
}

void eSceneTrashDrawer::drawLine(const ePoint3& from, const ePoint3& to) {
    if (!_colourWrites)
        return;
    const ePoint3 ends[2] = {from, to};
    _context.drawPrimitives(eSceneDraw::LINES, ends, 2, _colour);
}

void eSceneTrashDrawer::printStatus(const char* text) {
    _status = eString(text);
}

eString drawTrash(eSceneDraw& context) {
    if (theTrash.shownMask() == 0 && !isDebugKeyToggled('Z'))
        return eString();
    // Shapes are kept in world space.
    context.pushMatrix();
    // The bottom matrix replaces the current node's and is synced before any line is drawn;
    // popMatrix gives the caller its own back.
    context.loadBottomMatrix();
    context.syncWorldMatrix();
    eSceneTrashDrawer drawer(context);
    theTrash.draw(drawer);
    context.popMatrix();
    return drawer.status();
}

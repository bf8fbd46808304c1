/*
 * Holds debug shapes in a frame list and a kept list, and draws those whose category bit is in the
 * shown mask. The persistence mask picks the list once, on adding; the shown mask filters at draw
 * time, so hiding loses nothing. Drawing empties neither list: newFrame has to run between frames,
 * or the frame's shapes draw again.
 */
#include "engine/world/trash.h"

#include "lang/registration.h"
#include "platform/debug_keys.h"

E_TABLE_CLASS_RECORD(eTrashShape, eRefCounter, nullptr, noMsgHandler);

eTrash theTrash;

namespace {

// The category's bit; none for a category outside the masks.
std::uint32_t bitOf(int category) {
    // The range check keeps the shift defined for 32 bits. Category 3 gives 8; 40 gives 0, which
    // leaves a mask unchanged when set, cleared or toggled.
    return category >= 0 && category < 32 ? 1u << category : 0u;
}

} // namespace

eTrashDrawer::~eTrashDrawer() = default;

void eTrashLine::draw(eTrashDrawer& drawer) {
    drawer.drawLine(from, to);
}

void eTrash::add(eTrashShape* shape) {
    if (!shape)
        return;
    if (bitOf(shape->category) & _persistent)
        _keptShapes.push(eRef<eTrashShape>(shape));
    else
        _frameShapes.push(eRef<eTrashShape>(shape));
}

void eTrash::addKept(eTrashShape* shape) {
    if (shape)
        _keptShapes.push(eRef<eTrashShape>(shape));
}

void eTrash::newFrame() {
    // Hiding and toggling change only the mask, so the flag is worked out again here and in draw.
    _enabled = _shown != 0;
    clearFrame();
}

void eTrash::clearFrame() {
    _frameShapes.clear();
}

void eTrash::clear() {
    _frameShapes.clear();
    _keptShapes.clear();
}

void eTrash::showCategory(int category) {
    _shown |= bitOf(category);
    _enabled = true;
}

void eTrash::hideCategory(int category) {
    _shown &= ~bitOf(category);
}

void eTrash::toggleCategory(int category) {
    _shown ^= bitOf(category);
}

void eTrash::persist(int category) {
    _persistent |= bitOf(category);
}

void eTrash::unpersist(int category) {
    _persistent &= ~bitOf(category);
}

eString eTrash::statusLine() const {
    char shown[11];
    for (int k = 0; k < 9; ++k)
        shown[k] = isShown(k + 1) ? char('1' + k) : ' ';
    shown[9] = isShown(0) ? '0' : ' ';
    shown[10] = '\0';
    return eString("theTrash: [") + shown + "]";
}

void eTrash::draw(eTrashDrawer& drawer) {
    _enabled = _shown != 0;
    drawer.beginDebug();
    for (const eArray<eRef<eTrashShape>>* list : {&_frameShapes, &_keptShapes})
        for (const eRef<eTrashShape>& shape : *list) {
            if (!(bitOf(shape->category) & _shown))
                continue;
            drawer.setColour(shape->colour, shape->colour.w < 1.0f);
            if (shape->blendMode != 0)
                drawer.setBlendMode(shape->blendMode);
            shape->draw(drawer);
            // A shape with mode 0 sets no mode itself and would otherwise inherit this one.
            if (shape->blendMode != 0)
                drawer.setBlendMode(0);
        }
    if (isDebugKeyToggled('Z'))
        drawer.printStatus(statusLine().c_str());
}

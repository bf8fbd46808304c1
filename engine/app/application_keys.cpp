/*
 * Turns typed characters, mouse drags and the wheel into debugging actions on the running
 * application: time scale, overlays, scene dumps, debug shapes and the view. A key press is
 * counted first and then dispatched, so a key without a case of its own can still act as a toggle
 * that other code asks about. Drags and the wheel take their speed from the modifier keys and move
 * the players' observers, or the default camera when there are none. Drags are relative to the
 * position stored by the previous motion call.
 */
#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/app/scene_dump_link.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/window/pads.h"
#include "engine/world/trash.h"
#include "io/file_system.h"
#include "platform/log.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr char SCENE_DUMP_FILE[] = "c:/scene_dump.esd";

// DirectInput scan codes of the modifier keys.
constexpr int KEY_LEFT_CTRL = 0x1D;
constexpr int KEY_RIGHT_CTRL = 0x9D;
constexpr int KEY_LEFT_SHIFT = 0x2A;
constexpr int KEY_RIGHT_SHIFT = 0x36;

bool isHeld(int scanCode) {
    return keyboardState(scanCode) != 0;
}

// 10 with Ctrl alone, 0.1 with Shift alone, 1 otherwise.
float mouseSpeedFactor() {
    // Either side of the keyboard counts. Ctrl and Shift together cancel out and give 1, as if
    // neither were held.
    bool ctrl = isHeld(KEY_LEFT_CTRL) || isHeld(KEY_RIGHT_CTRL);
    bool shift = isHeld(KEY_LEFT_SHIFT) || isHeld(KEY_RIGHT_SHIFT);
    if (ctrl && !shift)
        return 10.0f;
    if (shift && !ctrl)
        return 0.1f;
    return 1.0f;
}

// Starts the animation of an index on every animated node that has more animations.
class ChangeAnim : public eTraverseAction {
public:
    explicit ChangeAnim(int index) : _index(index) {}

    int visit(eNode* node) override {
        if (node->isKindOf(&ePivot::typeInfo)) {
            eAnimate* animation = static_cast<ePivot*>(node)->animation();
            // The index counts from zero, so index 3 needs at least four tracks; a node with fewer
            // is left as it is.
            if (animation->trackCount() > _index)
                animation->play(_index, 0.0f, 0.0f, 0.0f);
        }
        return TRAVERSE_CONTINUE;
    }

private:
    int _index;
};

// Lists the actors of the scene with their scripts. No actor node exists yet.
class DumpScripts : public eTraverseAction {
public:
    int visit(eNode*) override { return TRAVERSE_CONTINUE; }
};

// Null selects the built-in dumpScene.
eSceneDumpWriter sceneDumpWriter = nullptr;

// The scene dump of the 'j' key, written to its fixed file.
void writeSceneDump(eScene* scene) {
    std::ostringstream text;
    writeSceneDumpText(scene, text);
    // The named copy keeps the bytes alive while writeFile reads them through a plain pointer.
    std::string bytes = text.str();
    writeFile(SCENE_DUMP_FILE, bytes.data(), std::uint32_t(bytes.size()));
}

} // namespace

void setSceneDumpWriter(eSceneDumpWriter writer) noexcept {
    sceneDumpWriter = writer;
}

// The writer is looked up on every call, so a writer set later also serves the 'j' key from then
// on.
void writeSceneDumpText(eNode* root, std::ostream& os) {
    if (sceneDumpWriter)
        sceneDumpWriter(root, os);
    else
        dumpScene(root, os);
}

namespace {

// The observers the mouse camera moves: every player's, or the default camera when the
// multiplayer game has none.
template <class Action>
void forEachPlayerObserver(eApplication* application, Action&& action) {
    int count = mpGame().observerCount();
    if (count == 0) {
        if (eObserver* observer = application->getObserver())
            action(observer);
        return;
    }
    // A player without an observer is skipped; the default camera does not stand in for a single
    // missing one.
    for (int i = 0; i < count; ++i)
        if (eObserver* observer = mpGame().observer(i))
            action(observer);
}

} // namespace

void eApplication::onKey(int key) {
    // Counting comes before the switch because keys such as 'r' have no case here: their count is
    // what isDebugKeyToggled reads when a digit arrives later.
    countDebugKey(key);
    switch (key) {
    case 13:
        toggleFreeze();
        break;
    case ' ':
        singleStep();
        break;
    case '+':
        _timeScale = _timeScale * 2.0f;
        if (_timeScale > getMaxTimeScale())
            _timeScale = getMaxTimeScale();
        break;
    case '-':
        _timeScale = _timeScale * 0.5f;
        break;
    case '=':
        _timeScale = _timeScale + 0.1f;
        break;
    case '_':
        // The test keeps the scale above zero: 0.25 goes to 0.15, then to 0.05, and further
        // presses change nothing.
        if (_timeScale > 0.1f)
            _timeScale = _timeScale - 0.1f;
        break;
    case 'B':
        _showBuild = !_showBuild;
        break;
    case 'F':
        toggleStatsMode(STATS_GRAPH_X4);
        break;
    case 'f':
        toggleStatsMode(STATS_GRAPH);
        break;
    case 'Y':
        toggleDrawStats();
        break;
    case 'U': {
        DumpScripts dump;
        if (scene)
            scene->traverse(dump);
        reopenLogFile();
        break;
    }
    case 'u':
        if (scene)
            scene->dump(std::cerr, 0);
        reopenLogFile();
        break;
    case 'j':
        writeSceneDump(scene);
        break;
    case 'e':
        restartLevel();
        break;
    case 'm':
        if (observer)
            observer->set(1);
        break;
    case 'n':
        if (observer)
            observer->set(0);
        break;
    case 'o':
        if (observer)
            setOrthoView();
        break;
    case 'p':
        setPerspectiveView();
        break;
    case 'x':
        resetView();
        break;
    case 'q':
        requestQuit();
        break;
    case 'z':
        theTrash.clear();
        theTrash.hideAll();
        theTrash.persistNone();
        // 'Z' has a press count of its own, which is cleared along with the shapes.
        clearDebugKeyCount('Z');
        break;
    case SPECIAL_KEY + 2:
        saveObserver();
        break;
    case SPECIAL_KEY + 3:
        loadObserver();
        break;
    default:
        if (key >= '0' && key <= '9') {
            // Digits have two meanings: with 'r' toggled on, '3' starts animation 3 across the
            // scene, otherwise it toggles debug-shape category 3.
            int digit = key - '0';
            if (isDebugKeyToggled('r')) {
                ChangeAnim change(digit);
                if (scene)
                    scene->traverse(change);
            } else {
                theTrash.toggleCategory(digit);
            }
        }
        break;
    }
}

void eApplication::motion(int x, int y) {
    eObserver* own = getObserver();
    // A camera controller on the application's own observer blocks the drag for all players'
    // observers.
    if (!own || own->getCameraCtrl())
        return;
    // Old position minus new one, so a move to the right gives a negative dx.
    float dx = float(_dragX - x);
    float dy = float(_dragY - y);
    float factor = mouseSpeedFactor();
    // The buttons are separate bits, so with two of them held both movements are applied in the
    // same call.
    if (_heldButtons & 1) {
        // Capped at 1, so Ctrl speeds up the moves below but not the turning. A drag of 20 pixels
        // turns by 18 degrees, or by 1.8 with Shift.
        float turn = factor < 1.0f ? factor : 1.0f;
        float degreesPerPixel = 180.0f / 200.0f;
        forEachPlayerObserver(this, [&](eObserver* observer) {
            observer->rotateBy(-turn * dy * degreesPerPixel, -turn * dx * degreesPerPixel);
        });
    }
    if (_heldButtons & 4) {
        forEachPlayerObserver(this, [&](eObserver* observer) {
            ePoint3 position = observer->getPosition();
            // Moves along the world's x and z axes, whatever way the view faces: 5 pixels to the
            // right change x by -50 at factor 1.
            position.x += 10.0f * factor * dx;
            position.z += -10.0f * factor * dy;
            observer->setPosition(position);
        });
    }
    if (_heldButtons & 2) {
        // Without ground picking the views move along the two horizontal axes.
        forEachPlayerObserver(this, [&](eObserver* observer) {
            ePoint3 position = observer->getPosition();
            position.x += 10.0f * factor * dx;
            position.y += -10.0f * factor * dy;
            observer->setPosition(position);
        });
    }
    _dragX = x;
    _dragY = y;
}

void eApplication::mouseWheel(int notches) {
    float factor = mouseSpeedFactor();
    // With the orbit anchor set the wheel works at a twentieth of its speed: 0.05 instead of 1, or
    // 0.5 with Ctrl.
    if (_orbitAnchorSet)
        factor = factor / 20.0f;
    forEachPlayerObserver(this, [&](eObserver* observer) {
        // Checked for each observer, unlike in motion. The return only leaves the lambda, so the
        // remaining observers are still handled.
        if (observer->getCameraCtrl())
            return;
        if (observer->isOrtho()) {
            const float box[4] = {observer->getOrthoLeft(), observer->getOrthoRight(),
                                  observer->getOrthoBottom(), observer->getOrthoTop()};
            float shrink = float(notches) * factor * 50.0f;
            float halfWidth = (box[1] - box[0]) * 0.5f - shrink;
            float halfHeight = (box[3] - box[2]) * 0.5f - shrink;
            // The lower limit keeps the box from collapsing or turning inside out. A half width of
            // 100 becomes 50 after one notch at factor 1; two notches would make it 0, so it stays
            // at 10.
            if (halfWidth < 10.0f)
                halfWidth = 10.0f;
            if (halfHeight < 10.0f)
                halfHeight = 10.0f;
            // The centre comes from the old box, so zooming does not shift the view.
            float centreX = (box[0] + box[1]) * 0.5f;
            float centreY = (box[2] + box[3]) * 0.5f;
            observer->setOrtho(centreX - halfWidth, centreX + halfWidth, centreY - halfHeight,
                               centreY + halfHeight);
        } else if (SDL_GetModState() & KMOD_ALT) {
            // Half a degree per notch at factor 1, kept between 5 and 175: two notches take 60 to
            // 61.
            float fov = observer->getFov() + float(notches) * 0.5f * factor;
            if (fov < 5.0f)
                fov = 5.0f;
            if (fov > 175.0f)
                fov = 175.0f;
            observer->setFov(fov);
        } else {
            ePoint3 position = observer->getPosition();
            const ePoint3& direction = observer->getForward();
            // 300 times the forward vector per notch at factor 1; negative notches move backwards.
            float distance = float(notches) * factor * 300.0f;
            position.x += direction.x * distance;
            position.y += direction.y * distance;
            position.z += direction.z * distance;
            observer->setPosition(position);
        }
    });
}

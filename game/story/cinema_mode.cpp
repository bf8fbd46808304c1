/*
 * Slides two dark bars over the UI and keeps count of the gadgets that have them on. begin builds
 * the bars once and registers a callback after the application's update; enable, disable and hint
 * set directions alone, and the callback then moves each bar through its angle. A bar has to be
 * enabled to move, and one that has slid out disables itself. _active records whether this gadget
 * is in the shared count, so each change of the count is tied to it.
 */
#include "game/story/cinema_mode.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/mesh_actions.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/ortho_2d.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

E_TABLE_CLASS_RECORD(eCinemaMode, Gadget, eCreate<eCinemaMode>, eCinemaMode::meta);

namespace {

// Shared by all instances. A gadget adds itself while its _active is false and sets it, so
// repeated calls count once.
int theActiveCount = 0;

constexpr float DEGREES = 3.14159265f / 180.0f;
constexpr std::uint32_t FIRST_PASS = 0x10000000;
constexpr std::uint32_t SECOND_PASS = 0x20000000;

// Without a scene or its animation the step is 0 and the curtains stand still.
float sceneFrameStep() {
    eScene* scene = eScene::current();
    return scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
}

eRef<eTransform> curtainAt(float y) {
    eRef<eTransform> curtain(new eTransform);
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(0.0f, y, 0.0f);
    srp.scale = -1.0f;
    curtain->setSRP(srp);
    return curtain;
}

// The plane is centred on its origin, and the curtain's scale of -1 mirrors it: shifted by half
// the screen's width, it spans the screen from x 0, and shifted by half its height away from the
// screen's middle, the curtain's travel is the height of bar that shows.
eRef<eTransform> planeHolder(float dy) {
    eRef<eTransform> holder(new eTransform);
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(-uiScreenWidth() / 2.0f, dy, 0.0f);
    holder->setSRP(srp);
    return holder;
}

// Nodes of the first pass are switched to the second. A group is searched whatever its own flags
// are, since its children can differ from it.
void moveToSecondPass(eNode* node) {
    if (node->hasFlags(FIRST_PASS))
        node->setDrawPassFlags(SECOND_PASS);
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            moveToSecondPass(group->child(i));
    }
}

} // namespace

eCinemaMode::eCinemaMode() = default;

eCinemaMode::~eCinemaMode() {
    // A gadget destroyed without end is still registered, and the application would call an object
    // that is gone.
    if (_callbackAdded && theApplication)
        theApplication->removePostUpdateCallback(this);
    // The UI tree has the curtains as children, so they are taken out of it and don't outlast the
    // gadget there.
    for (eRef<eTransform>* curtain : {&_top, &_bottom})
        if (*curtain)
            (*curtain)->detach();
}

int eCinemaMode::activeCount() {
    return theActiveCount;
}

Actor* eCinemaMode::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    _uiNode = scene ? findNode(scene, eString("UserInterfaceGadget")) : nullptr;
    auto* uiRoot = static_cast<eGroup*>(scene ? findNode(scene, &eOrtho2D::typeInfo) : nullptr);
    // The curtains are built on the first begin and used again by later ones.
    if (!_top) {
        eRef<eBitmap> black(new eBitmap(4, 4, eBitmap::RGBA8));
        std::uint8_t* pixels = black->getPixels();
        // Sixteen opaque black pixels of four bytes. The bars get their translucency from the
        // alpha of 0.6 in the vertex colours below.
        for (int i = 0; i < 16; ++i) {
            pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0;
            pixels[i * 4 + 3] = 255;
        }
        eRef<eMaterial> material(new eMaterial(black.get()));
        material->flags = (material->flags & ~0x4u) | 0x2u;
        // At rest the upper bar lies just above the screen: the curtain is at -64, and its
        // mirrored holder puts the plane's middle at -64 + 32 = -32, so the bar reaches from -64
        // to 0.
        _top = curtainAt(-CURTAIN_HEIGHT);
        // The plane is two units wider than the screen, so it reaches one unit past the left and
        // right edges.
        eRef<egeo::Plane> plane(new egeo::Plane(eString("cinema courtin"), nullptr, material.get(),
                                                (uiScreenWidth() + 2.0f) / 2.0f, CURTAIN_HEIGHT / 2.0f, true,
                                                1, 2));
        plane->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
        setConstantVertexColors(plane.get(), ePoint4(0.0f, 0.0f, 0.0f, 0.6f));
        eRef<eTransform> upper = planeHolder(-CURTAIN_HEIGHT / 2.0f);
        upper->attachChild(plane.get());
        _top->attachChild(upper.get());
        // The lower bar mirrors this: on a screen 600 high the curtain is at 664 and the plane's
        // middle at 632, so the bar starts at the lower edge.
        _bottom = curtainAt(uiScreenHeight() + CURTAIN_HEIGHT);
        eCloner cloner;
        // Copied after the collision flags and vertex colours are set, so that the lower bar
        // starts from the finished plane.
        eRef<eNode> copy(static_cast<eNode*>(plane->clone(cloner)));
        eRef<eTransform> lower = planeHolder(CURTAIN_HEIGHT / 2.0f);
        lower->attachChild(copy.get());
        _bottom->attachChild(lower.get());
        // Done before the curtains are attached, and on them alone, so the other nodes of the UI
        // keep their pass.
        moveToSecondPass(_top.get());
        moveToSecondPass(_bottom.get());
        if (uiRoot) {
            uiRoot->attachChild(_top.get(), 0);
            uiRoot->attachChild(_bottom.get(), 0);
            stripify(uiRoot);
            deindexGeometry(uiRoot);
        }
    }
    // end takes the gadget off the count but leaves _active set. Clearing it before restart keeps
    // restart from subtracting a second time.
    _active = false;
    restart();
    if (theApplication && !_callbackAdded) {
        theApplication->addPostUpdateCallback(this);
        _callbackAdded = true;
    }
    return result;
}

// The line goes into the error's site and tells which caller brought the count below zero.
void eCinemaMode::changeActiveCount(int delta, int line) {
    theActiveCount += delta;
    if (theActiveCount < 0) {
        theActiveCount = 0;
        eErrorfAt(eErrorSite{"CinemaMode", line}, "Cinema mode _ActiveCount  < 0");
    }
}

void eCinemaMode::end(Actor* owner, State* state) {
    if (theApplication && _callbackAdded)
        theApplication->removePostUpdateCallback(this);
    _callbackAdded = false;
    if (_active)
        changeActiveCount(-1, 401);
    Gadget::end(owner, state);
}

void eCinemaMode::restart() {
    // A restart in the middle of a scene gives back this gadget's place in the count before the
    // flag is cleared.
    if (_active)
        changeActiveCount(-1, 371);
    _active = false;
    for (eRef<eTransform>* curtain : {&_top, &_bottom})
        if (*curtain)
            (*curtain)->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    _topAngle = _bottomAngle = 0.0f;
    _topIn = _topOut = _bottomIn = _bottomOut = false;
}

void eCinemaMode::enableCinemaMode() {
    std::printf(" enableCinemaMode\n");
    // The angles are kept, so a curtain that was sliding out turns round from where it is.
    _topIn = _bottomIn = true;
    _topOut = _bottomOut = false;
    // moveCurtain skips a disabled curtain, so both are enabled before they can slide in.
    if (_top)
        _top->setEnabled(true);
    if (_bottom)
        _bottom->setEnabled(true);
    if (!_active) {
        changeActiveCount(1, 0);
        _active = true;
    }
    if (_uiNode) {
        std::printf(" hideUI\n");
        sendMsg(_uiNode, "uihideUI");
        sendMsg(_uiNode, "disableUI");
    }
}

void eCinemaMode::disableCinemaMode() {
    std::printf(" disableCinemaMode\n");
    _topIn = _bottomIn = false;
    _topOut = _bottomOut = true;
    if (_top)
        _top->setEnabled(true);
    if (_bottom)
        _bottom->setEnabled(true);
    // The count drops at once, while the curtains are still on their way out; until they disable
    // themselves, isAnyActive stays true through them.
    if (_active)
        changeActiveCount(-1, 171);
    _active = false;
    if (_uiNode)
        sendMsg(_uiNode, "enableUI");
}

// An upper curtain that is showing slides out, and one that is disabled stays so, as it isn't
// enabled here. The HUD gets no message.
void eCinemaMode::enableHint() {
    std::printf(" enableHint\n");
    _topIn = false;
    _topOut = true;
    _bottomIn = true;
    _bottomOut = false;
    if (_bottom)
        _bottom->setEnabled(true);
    if (!_active) {
        changeActiveCount(1, 0);
        _active = true;
    }
}

void eCinemaMode::onPostUpdate() {
    moveCurtains(sceneFrameStep());
}

void eCinemaMode::moveCurtains(float s) {
    moveCurtain(_top.get(), _topAngle, _topIn, _topOut, s, true);
    moveCurtain(_bottom.get(), _bottomAngle, _bottomIn, _bottomOut, s, false);
}

void eCinemaMode::moveCurtain(eTransform* curtain, float& angle, bool in, bool out, float s, bool upper) {
    if (!curtain || !curtain->isEnabled())
        return;
    if (in && angle < 90.0f) {
        // With a speed of 3 and a step of 1 the curtain is fully in after 30 frames. A step that
        // goes past 90 is cut by the clamp below.
        angle += s * inSpeed;
    } else if (out && angle > 0.0f) {
        angle -= s * outSpeed;
        // The position is still written after this, so the curtain is back at its resting place
        // when it is next enabled.
        if (angle <= 0.0f)
            curtain->setEnabled(false);
    }
    angle = std::clamp(angle, 0.0f, 90.0f);
    eSRP srp = curtain->getLocalSRP();
    // At 30 degrees the sine is 0.5, and with a height of 60 the travel is 30: the upper curtain
    // stands at 30 - 64 = -34, and 30 units of the bar show. The sine makes the bar slow down as
    // it nears 90 degrees.
    float travel = std::sin(angle * DEGREES);
    srp.position.y = upper ? travel * curtainUpHeight - CURTAIN_HEIGHT
                           : uiScreenHeight() + CURTAIN_HEIGHT - travel * curtainDownHeight;
    curtain->setSRP(srp);
}

// The curtains cover this gadget's slide out, the count covers the other instances.
bool eCinemaMode::isAnyActive() const {
    return (_top && _top->isEnabled()) || (_bottom && _bottom->isEnabled()) || theActiveCount != 0;
}

bool eCinemaMode::status(const eString& name, eObject* argument) {
    if (name == "isAnyActive")
        return isAnyActive();
    return Gadget::status(name, argument);
}

int eCinemaMode::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Null for a missing object or one of another class; the three commands then go on to the base
    // handler.
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eCinemaMode*>(object) : nullptr;
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        // These defaults repeat the members' initial values in the header, so a change has to be
        // made in both places.
        e->enumFloatProp("inSpeed", propertyOffset(&eCinemaMode::inSpeed), 3.0f);
        e->enumFloatProp("outSpeed", propertyOffset(&eCinemaMode::outSpeed), 3.0f);
        e->enumFloatProp("curtainDownHeight", propertyOffset(&eCinemaMode::curtainDownHeight), 60.0f);
        e->enumFloatProp("curtainUpHeight", propertyOffset(&eCinemaMode::curtainUpHeight), 60.0f);
        e->enumMessage("enableCinemaMode", nullptr);
        e->enumMessage("disableCinemaMode", nullptr);
        e->enumMessage("enableHint", nullptr);
        e->enumStatus("isAnyActive", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self && name == "enableCinemaMode") {
        self->enableCinemaMode();
        return 1;
    }
    if (self && name == "disableCinemaMode") {
        self->disableCinemaMode();
        return 1;
    }
    if (self && name == "enableHint") {
        self->enableHint();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

/*
 * Tests the pointer against a sphere as it appears on the screen. isSphereSelected takes the eye
 * position from the current observer, has screenCircle turn the sphere into a circle on the
 * virtual screen, and compares the pointer with that circle. begin settles which node counts as
 * the parent, and meta declares the properties and methods to scripts when an "enum" message
 * arrives.
 */
#include "game/rules/mouse_selection_gadget.h"

#include "engine/render/screen_text.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eMouseSelectionGadget, Gadget, eCreate<eMouseSelectionGadget>,
                     eMouseSelectionGadget::meta);

namespace {

using M = eMouseSelectionGadget;

void declare(eEnumMsg* e) {
    // The defaults given here repeat the member initializer and the constructor; a change to one
    // belongs in the other as well.
    e->enumFloatProp("extensionAfterSelected", propertyOffset(&M::extensionAfterSelected), 1.0f);
    e->enumStringProp("selectionMeshName", propertyOffset(&M::selectionMeshName), "+selectionMesh");
    e->enumStringProp("parentName", propertyOffset(&M::parentName), "");
    e->enumEvent("selected", nullptr);
    e->enumEvent("deselected", nullptr);
    enumNativeMethod<M>(e, "isSelected", &M::isSelected, ST_BOOL, {});
    enumNativeMethod<M>(e, "isSphereSelected", &M::isSphereSelected, ST_BOOL, {ST_PT3F, ST_FLOAT});
}

} // namespace

eMouseSelectionGadget::eMouseSelectionGadget() : selectionMeshName("+selectionMesh") {}

int eMouseSelectionGadget::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    // The message goes on to Gadget in either case, so the inherited declarations follow this
    // class's own.
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eMouseSelectionGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _parent = owner;
    // An empty parentName leaves the owner as parent. A name replaces it, and without a current
    // scene the parent is then null.
    if (parentName.length() > 0) {
        eScene* scene = eScene::current();
        _parent = scene ? scene->findNode(parentName) : nullptr;
    }
    return result;
}

void eMouseSelectionGadget::restart() {
    Gadget::restart();
    _selected = false;
}

bool eMouseSelectionGadget::screenCircle(const ePoint3& eye, const ePoint3& centre, float radius,
                                         ePoint3& screen, float& screenRadius) {
    // projectToScreen works in place, so it gets a copy; the rim points below still need the
    // centre in world space.
    screen = centre;
    if (!projectToScreen(screen, 2.0f))
        return false;
    // Any direction across the line of sight gives a rim point; u is one, w the other.
    const ePoint3 d = eye - centre;
    // v is d crossed with (d.z, d.x, d.y), hence at right angles to d: d = (1, 2, 3) gives (1, 7,
    // -5), and 1 + 14 - 15 = 0.
    ePoint3 v(d.y * d.y - d.x * d.z, d.z * d.z - d.x * d.y, d.x * d.x - d.y * d.z);
    // With three equal components that product is zero and has no direction; d = (2, 2, 2) takes
    // (0, 2, -2) instead.
    if (d.x == d.y && d.y == d.z)
        v = ePoint3(0.0f, d.z, -d.y);
    const ePoint3 u = v.normalized();
    const ePoint3 w = d.cross(u).normalized();
    const ePoint3 rims[] = {centre + u * radius, centre - u * radius, centre + w * radius,
                            centre - w * radius};
    // The first rim point that projects sets the radius; the others serve only when those before
    // it fail.
    for (const ePoint3& rim : rims) {
        ePoint3 p = rim;
        if (projectToScreen(p, 1.0f)) {
            const float dx = p.x - screen.x;
            const float dy = p.y - screen.y;
            screenRadius = std::sqrt(dx * dx + dy * dy);
            return true;
        }
    }
    return false;
}

bool eMouseSelectionGadget::isSphereSelected(ePoint3 centre, float radius) {
    eObserver* observer = currentObserver();
    if (!observer)
        return false;
    ePoint3 screen;
    float screenRadius = 0.0f;
    if (!screenCircle(observer->getWorldSRP().position, centre, radius, screen, screenRadius))
        return false;
    // The pointer is scaled by the virtual screen size to share units with the projected circle.
    const ePoint2 pointer = getPadPointer();
    const float dx = pointer.x * virtualScreenWidth() - screen.x;
    const float dy = pointer.y * virtualScreenHeight() - screen.y;
    // Squares are compared, which saves a root, and the edge counts as inside: offsets 3 and 4
    // with radius 5 give 25 <= 25.
    return dx * dx + dy * dy <= screenRadius * screenRadius;
}

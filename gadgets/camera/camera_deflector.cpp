/*
 * Holds the camera under roof zones around actors and swings it sideways past their centres. A
 * deflector enters the observer's list in begin and leaves it in end or on destruction; list and
 * deflector point at one another, so both sides are updated together. Per camera step
 * applyCameraDeflectors walks the list, starts or stops each deflection by the target's horizontal
 * distance, and limits the camera height to the roof plus what getDeflection still grants. `time`
 * carries the state between steps: INACTIVE means stopped, other values count frames.
 */
#include "gadgets/camera/camera_deflector.h"

#include "engine/app/application.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "gadgets/camera/camera_isect.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

namespace {

// The "enum" branch does not return: Gadget's handler gets the message as well and can add its own
// properties.
int deflectorMeta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using D = eCameraDeflector;
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("r1", propertyOffset(&D::r1), 470.0f);
        e->enumFloatProp("h1", propertyOffset(&D::h1), 180.0f);
        e->enumFloatProp("h12", propertyOffset(&D::h12), -30.0f);
        e->enumFloatProp("r2", propertyOffset(&D::r2), 750.0f);
        e->enumFloatProp("h2", propertyOffset(&D::h2), 500.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eCameraDeflector, Gadget, eCreate<eCameraDeflector>, deflectorMeta);

namespace {

constexpr eClassRegistration DEFLECTOR_CLASSES[] = {eRegistrationOf<eCameraDeflector>()};
constexpr std::uint16_t NO_CAMERA_ST = eNode::NO_COLLIDE_STATIC_CAMERA;

// The first node of that name strictly below group.
eNode* findBelow(eGroup* group, const char* name) {
    if (!group)
        return nullptr;
    const eString wanted(name);
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (!child)
            continue;
        // Depth first, own name before descendants: an outer match hides an inner one of the same
        // name.
        if (child->getName() == wanted)
            return child;
        if (auto* inner = dynamic_cast<eGroup*>(child))
            if (eNode* found = findBelow(inner, name))
                return found;
    }
    return nullptr;
}

} // namespace

std::span<const eClassRegistration> cameraDeflectorClassRegistrations() {
    return DEFLECTOR_CLASSES;
}

eCameraDeflectorList::~eCameraDeflectorList() {
    // forgetList clears the back pointer and leaves `_items` alone; calling remove here would
    // erase entries under the running loop.
    for (eCameraDeflector* deflector : _items)
        deflector->forgetList(this);
}

void eCameraDeflectorList::add(eCameraDeflector* deflector) {
    // Leaving the former list first keeps a deflector out of two lists at once. That remove clears
    // `_list`, hence the assignment after it.
    if (deflector->_list && deflector->_list != this)
        deflector->_list->remove(deflector);
    deflector->_list = this;
    _items.push_back(deflector);
}

void eCameraDeflectorList::remove(eCameraDeflector* deflector) {
    _items.erase(std::remove(_items.begin(), _items.end(), deflector), _items.end());
    if (deflector->_list == this)
        deflector->_list = nullptr;
}

eCameraDeflector::~eCameraDeflector() {
    if (_list)
        _list->remove(this);
}

void eCameraDeflector::forgetList(const eCameraDeflectorList* list) noexcept {
    if (_list == list)
        _list = nullptr;
}

Actor* eCameraDeflector::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (auto* host = dynamic_cast<eDeflectorHost*>(observer))
        host->deflectorList().add(this);
    // The group and one of its children can share the name "!invisibleface". findBelow does not
    // test its starting node, so the last search yields the child. A missing group passes on as
    // null and leaves both faces null.
    eNode* group = findBelow(owner ? owner->getParent() : nullptr, "!invisibleface");
    auto* faces = dynamic_cast<eGroup*>(group);
    _faces[0] = findBelow(faces, "!invisibleface_wood");
    _faces[1] = findBelow(faces, "!invisibleface");
    return result;
}

void eCameraDeflector::end(Actor* owner, State* state) {
    // The follow camera must not step over a deflector whose gadget is gone.
    if (_list)
        _list->remove(this);
    Gadget::end(owner, state);
}

void eCameraDeflector::restart() {
    Gadget::restart();
    strength = 0.0f;
    time = 0.0f;
    // Must come last: it sets `time` to INACTIVE, whereas the 0 above would count as a running
    // deflection.
    stopDeflection(true);
}

void eCameraDeflector::setFacesSkipped(bool skipped) {
    for (eNode* face : _faces)
        if (face)
            face->setNoCollideFlags(skipped ? std::uint16_t(face->getNoCollideFlags() | NO_CAMERA_ST)
                                            : std::uint16_t(face->getNoCollideFlags() & ~NO_CAMERA_ST));
}

void eCameraDeflector::startDeflection(float dt, float newStrength) {
    // While a deflection runs, newStrength is ignored and the time just advances. The ease lasts a
    // tenth of the strength, at most 30 frames, plus 15: strength 100 gives 25 frames, 400 gives
    // 45.
    if (!isActive()) {
        strength = newStrength;
        easeTime = std::fmin(newStrength / 10.0f, 30.0f) + 15.0f;
        time = 0.0f;
        setFacesSkipped(true);
    }
    time += dt;
}

float eCameraDeflector::getDeflection() const {
    // The strength test stands before the division because a strength of -150 gives an ease time
    // of 0.
    if (!isActive() || strength <= 0.0f || time / easeTime >= 1.0f)
        return 0.0f;
    return (1.0f - easeInOut(time / easeTime, 0.5f, 0.5f)) * strength;
}

void eCameraDeflector::stopDeflection(bool restoreFaces) {
    time = INACTIVE;
    if (restoreFaces)
        setFacesSkipped(false);
}

ePoint3 applyCameraDeflectors(const eCameraDeflectorList& list, const ePoint3& s, float heightOffset,
                              const ePoint3& p, float dt) {
    constexpr float R = CAMERA_SPHERE_RADIUS;
    const ePoint3 s0 = s + ePoint3(0.0f, 0.0f, heightOffset);
    const ePoint3 offset = p - s0;
    ePoint3 out = p;
    for (int i = 0; i < list.count(); ++i) {
        eCameraDeflector* deflector = list.at(i);
        Actor* owner = deflector->owner();
        if (!owner)
            continue;
        const ePoint3 o = owner->getWorldSRP().position;
        const ePoint3 t = o - s0;
        // True when the lower end of the view line is more than R below the roof's lowest height,
        // which is 150 above the owner with the default values. Otherwise the faces stay out of
        // the query even when the deflection stops.
        const bool restore =
            o.z + std::fmin(deflector->h1, deflector->h1 + deflector->h12) > std::fmin(s0.z, p.z) + R;
        const float f = t.x * t.x + t.y * t.y;
        if (f > (deflector->r2 + R) * (deflector->r2 + R)) {
            deflector->stopDeflection(restore);
            continue;
        }
        // The camera on the deflector's side swings round it, keeping at least 150 from the target.
        if (t.x * offset.x + t.y * offset.y >= 0.0f) {
            // t turned by +90 degrees about z (taken on a tie) and by -90 degrees.
            const ePoint3 plus(t.y, -t.x, 0.0f);
            const ePoint3 minus(-t.y, t.x, 0.0f);
            // Of the two directions square to the target-deflector line, the one nearer to the
            // camera's present side is taken.
            const ePoint3 n = (minus.dot(offset) > plus.dot(offset) ? minus : plus).normalized();
            const float reach = std::fmax(length2D(offset), 150.0f);
            const ePoint3 goal(s.x + reach * n.x, s.y + reach * n.y, p.z);
            ePoint3 move = goal - p;
            const float length = move.length();
            // At most a third of R per call, whatever dt is, so the swing is spread over several
            // calls. The height is untouched since goal keeps p.z.
            if (length > R / 3.0f)
                move = move * (R / 3.0f / length);
            out = p + move;
        }
        const ePoint3 fromOwner = out - o;
        const float g = fromOwner.x * fromOwner.x + fromOwner.y * fromOwner.y;
        const float r2Squared = deflector->r2 * deflector->r2;
        // The target's distance decides here, not the camera's. The strength is the camera's
        // height above the limit at the rim, so the descent starts without a jump: with o.z at 0
        // and default values the limit is 121, and a camera at 221 gets strength 100.
        if (r2Squared >= f)
            deflector->startDeflection(dt, out.z - (o.z - R + deflector->h1 + deflector->h12));
        else
            deflector->stopDeflection(restore);
        float cap;
        // The roof is flat up to r1 and then linear to h1 + h12 at r2. With the defaults a camera
        // at 610 is halfway: 180 - 30 * 140 / 280 = 165.
        if (r2Squared >= g) {
            const float distance = std::sqrt(g);
            cap = distance < deflector->r1 ? deflector->h1
                                           : deflector->h1 + deflector->h12 * (distance - deflector->r1) /
                                                                 (deflector->r2 - deflector->r1);
        } else if (r2Squared >= f) {
            // The target is under the roof but the camera is still outside: the rim height already
            // applies.
            cap = deflector->h1 + deflector->h12;
        } else {
            continue;
        }
        out.z = std::fmin(out.z, o.z - R + cap + deflector->getDeflection());
    }
    return out;
}

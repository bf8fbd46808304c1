/*
 * Fires action tables when actors enter or leave a shape. Box overlaps reach the sensor through
 * addCollider and removeCollider, which maintain a list of candidate actors. Each updateFrame
 * tests the candidates against the exact shape and compares the outcome with _inside, the record
 * of who was in the zone before: a newcomer runs the enter table, and one no longer found runs the
 * leave table. The installed eZoneActorLink decides which nodes count as actors, both when adding
 * and when removing, so the sensor's class must not change while actors are recorded.
 */
#include "engine/scene/nodes/zone.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cstdio>

E_TABLE_CLASS_RECORD(eALZoneSensor, eALBox, eCreate<eALZoneSensor>, nullptr);
E_TABLE_CLASS_RECORD(eZone, eNode, eCreateNothing, eZone::meta);
E_TABLE_CLASS_RECORD(eBoxZone, eZone, eCreate<eBoxZone>, eBoxZone::meta);

namespace {

std::int32_t liveZones = 0;

} // namespace

std::int32_t eZone::instanceCount() noexcept {
    return liveZones;
}

namespace {

// Stands in while no link is installed, so callers of zoneActorLink need no null test.
eZoneActorLink theNullZoneActorLink;
eZoneActorLink* theInstalledZoneActorLink = nullptr;

constexpr eErrorSite COLLIDERS_IN_STREAM{"Zone", 87};

// Written for the class of the recorded actors; not read back.
constexpr std::uint32_t ACTOR_CLASS_ID = 0x7EA0000;
// The test point stands this far above an actor's position.
constexpr float TEST_POINT_RAISE = 50.0f;

// Null for a box whose owner is not a node, or whose node the link does not accept for this class.
eNode* recordedActor(eALBox* other, const eString& actorClass) {
    eALBoxOwner* owner = other->owner();
    auto* node = dynamic_cast<eNode*>(owner);
    if (!node || !zoneActorLink().isActorOfClass(node, actorClass))
        return nullptr;
    return node;
}

} // namespace

eALZoneSensor::eALZoneSensor() = default;

eALZoneSensor::eALZoneSensor(eALBoxOwner* zone) {
    // The zone's own addCollider records actors whatever the box's group.
    const float unit[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    // These bounds are a placeholder until the zone's updateBox fits them to its shape.
    init(zone, unit);
}

// The recorded actors are not copied: the new sensor starts with an empty list and the same
// filter.
eALZoneSensor::eALZoneSensor(const eALZoneSensor& source, eCloner& cloner)
    : eALBox(source, cloner), _actorClass(source._actorClass) {}

void eALZoneSensor::serialize(Archive& archive) {
    eALBox::serialize(archive);
    std::uint32_t classId = ACTOR_CLASS_ID;
    archive.serialize(classId);
    // Written as 0 always, so the check below can fire only on reading; a positive count would
    // announce entries that this code does not load.
    std::int32_t colliders = 0;
    archive.serialize(colliders);
    if (colliders > 0)
        eErrorfAt(COLLIDERS_IN_STREAM, "eALZoneSensor: nonzero number of colliders in stream.");
    // Streams before version 117 hold no class name: version 116 yields "Hero" without reading
    // anything, 117 reads the string.
    if (archive.isReading() && archive.version() < 117)
        _actorClass = eString("Hero");
    else
        archive.serializeString(_actorClass);
}

// An actor is recorded once however often it is reported, so removeCollider has one entry to
// erase.
void eALZoneSensor::addCollider(eALBox* other) {
    eNode* actor = recordedActor(other, _actorClass);
    if (actor && std::find(_actors.begin(), _actors.end(), actor) == _actors.end())
        _actors.push_back(actor);
}

void eALZoneSensor::removeCollider(eALBox* other) {
    eNode* actor = recordedActor(other, _actorClass);
    if (!actor)
        return;
    auto at = std::find(_actors.begin(), _actors.end(), actor);
    if (at == _actors.end()) {
        std::printf("collider not found: %s in %s \n", actor->getName().c_str(),
                    owner() ? owner()->ownerName() : "");
        return;
    }
    *at = _actors.back();
    // The last entry has just been copied into the freed slot, so the list does not keep its
    // order.
    _actors.pop_back();
}

eZone::eZone() {
    ++liveZones;
    setName(eString("Zone"));
    setFlags(DRAW_PASS_3, true);
    // The pointer is not stored here: the sensor receives the zone as its owner, and sensor()
    // reaches it through getALBox.
    new eALZoneSensor(this);
}

// Who is inside and the last invoker start empty, so a copy runs its enter actions for actors
// already standing in it.
eZone::eZone(const eZone& source, eCloner& cloner) : eNode(source, cloner) {
    ++liveZones;
    _enter.copyFrom(source._enter, cloner);
    _leave.copyFrom(source._leave, cloner);
}

eZone::~eZone() {
    --liveZones;
}

// Null when the zone has no box or one of another type; callers must check.
eALZoneSensor* eZone::sensor() const {
    return dynamic_cast<eALZoneSensor*>(getALBox());
}

void eZone::serialize(Archive& archive) {
    eNode::serialize(archive);
    std::uint8_t version = 1;
    archive.serialize(version);
    std::int32_t count = std::int32_t(_inside.size());
    // An object tag and the seen byte.
    archive.serializeCount(count, 5);
    // Sized before the loop, so that the same loop serves reading and writing.
    if (archive.isReading())
        _inside.assign(std::size_t(count), Inside{});
    for (Inside& entry : _inside) {
        archive.serializeObject(entry.actor);
        archive.serialize(entry.seen);
    }
    _enter.serializeList(archive);
    _leave.serializeList(archive);
    // Makes the next updateFrame fit the collision box to the loaded shape even if the parent has
    // not moved.
    if (archive.isReading())
        setFlags(WORLD_MOVED, true);
}

// Marks and sweeps _inside: each seen mark is cleared, set again for actors still in the shape,
// and entries left at 0 are departures. Example: with A and B inside and B and C now found in the
// shape, B is marked, C is added and enters, and A leaves.
void eZone::updateFrame(eAnimate*, float, float, const eSRP* parentWorld, bool parentMoved) {
    const eSRP world = parentWorld ? *parentWorld : eSRP::identity();
    if (parentMoved || hasFlags(WORLD_MOVED)) {
        updateBox(world);
        setFlags(WORLD_MOVED, false);
    }
    eALZoneSensor* box = sensor();
    // Both must be empty to stop here: with no candidates left, actors still in _inside have yet
    // to get their leave actions.
    bool anyCollider = box && !box->actors().empty();
    if (!anyCollider && _inside.empty())
        return;
    // Actions run below may release the zone; this reference keeps it alive until the function
    // returns.
    eRef<eZone> keep(this);
    for (Inside& entry : _inside)
        entry.seen = 0;
    if (box) {
        const eSRP toLocal = world.inverse();
        // A copy: enter actions may move actors in and out of the sensor.
        const std::vector<eNode*> actors = box->actors();
        for (eNode* actor : actors) {
            auto* placed = dynamic_cast<eTransform*>(actor);
            if (!placed)
                continue;
            ePoint3 point = placed->getWorldSRP().position;
            // Raised in world space, before the change of frame, so a tilted zone does not tilt
            // the offset. An actor at z = 0 is tested at z = 50: an unrotated box spanning 0 to 40
            // misses it, one spanning 45 to 100 can hold it.
            point.z += TEST_POINT_RAISE;
            if (!contains(toLocal.transformPoint(point)))
                continue;
            auto known = std::find_if(_inside.begin(), _inside.end(),
                                      [actor](const Inside& entry) { return entry.actor == actor; });
            if (known != _inside.end()) {
                known->seen = 1;
                continue;
            }
            _lastInvoker = actor;
            // Recorded as seen before the actions run, so they find the actor already inside and
            // the sweep below does not take it for a departure.
            _inside.push_back({actor, 1});
            _enter.triggerAll(this, actor);
        }
    }
    // The index moves on only past a seen entry, because a removal brings the last entry into the
    // same slot, and that one needs checking too. The size is read anew each time since leave
    // actions may empty the list.
    for (std::size_t i = 0; i < _inside.size();) {
        if (_inside[i].seen) {
            ++i;
            continue;
        }
        // Taken out before the slot is overwritten; the entry is gone by the time the leave
        // actions run.
        eNode* actor = _inside[i].actor;
        _inside[i] = _inside.back();
        _inside.pop_back();
        _lastInvoker = actor;
        _leave.triggerAll(this, actor);
    }
}

void eZone::unregisterObject() {
    _enter.clear();
    _leave.clear();
    eNode::unregisterObject();
}

void eZone::restoreInitialState(eAnimate* animation) {
    _lastInvoker = nullptr;
    // Leave actions do not run here; an actor still standing in the zone enters again at a later
    // update.
    _inside.clear();
    eNode::restoreInitialState(animation);
    _enter.rearm();
    _leave.rearm();
    eTransform* parent = getParentTransform();
    updateBox(parent ? parent->getWorldSRP() : eSRP::identity());
}

void eZone::changeActorClass(const eString& name) {
    eALZoneSensor* zoneSensor = sensor();
    eGroup* parent = getParent();
    int index = -1;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i) == this)
            index = i;
    // Without a parent the loop never runs and index stays -1; there is nothing to detach from, so
    // the filter alone changes.
    if (index < 0) {
        if (zoneSensor)
            zoneSensor->setActorClass(name);
        return;
    }
    // The box leaves the lists under the old filter, so that the actors it recorded are dropped
    // (under the new one they would stay, each leaving a "collider not found" line), and enters
    // them again under the new one.
    eRef<eNode> keep(this);
    // The local reference carries the zone across the gap between detaching and attaching, in case
    // the parent held the last one.
    parent->detachChild(this);
    if (zoneSensor)
        zoneSensor->setActorClass(name);
    parent->attachChild(this, index);
}

void eZone::scriptAddEnterAction(eRefCounter* target, eString message) {
    _enter.add(eAction(target, message, nullptr, 0.0f, false));
}

void eZone::scriptAddLeaveAction(eRefCounter* target, eString message) {
    _leave.add(eAction(target, message, nullptr, 0.0f, false));
}

// A last invoker that is not an ePivot gives null, the same as having none.
ePivot* eZone::scriptGetLastActionInvoker() {
    return _lastInvoker && _lastInvoker->isKindOf(&ePivot::typeInfo) ? static_cast<ePivot*>(_lastInvoker)
                                                                     : nullptr;
}

// An "enum" message lists the zone's messages and natives, then goes on to eNode::meta for the
// inherited ones. Other messages need an object; those handled here return 1, and the rest go to
// eNode::meta.
int eZone::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("execEnterActions", nullptr);
        e->enumMessage("execLeaveActions", nullptr);
        e->enumMessage("emptyInsideInfo", nullptr);
        e->enumMessage("setActorClass", &eString2::typeInfo);
        enumNativeMethod<eZone>(e, "addEnterAction", &eZone::scriptAddEnterAction, ST_VOID,
                                {ST_OBJECT, ST_STR});
        enumNativeMethod<eZone>(e, "addLeaveAction", &eZone::scriptAddLeaveAction, ST_VOID,
                                {ST_OBJECT, ST_STR});
        enumNativeMethod<eZone>(e, "getLastActionInvoker", &eZone::scriptGetLastActionInvoker,
                                scriptTypeWord(&ePivot::typeInfo), {});
    } else if (object) {
        auto* zone = static_cast<eZone*>(object);
        if (msg->name() == "setActorClass") {
            // A message without an eString2 object changes nothing but still counts as handled.
            if (msg->isKindOf(&eRefMsg::typeInfo)) {
                eRefCounter* text = static_cast<eRefMsg*>(msg)->object();
                if (text && text->isKindOf(&eString2::typeInfo))
                    zone->changeActorClass(static_cast<eString2*>(text)->getValue());
            }
            return 1;
        }
        if (msg->name() == "execEnterActions") {
            // Run by message, the actions get a null invoker, and _lastInvoker keeps its value.
            zone->_enter.triggerAll(zone, nullptr);
            return 1;
        }
        if (msg->name() == "execLeaveActions") {
            zone->_leave.triggerAll(zone, nullptr);
            return 1;
        }
        if (msg->name() == "emptyInsideInfo") {
            zone->emptyInsideInfo();
            return 1;
        }
    }
    return eNode::meta(object, msg);
}

void eBoxZone::serialize(Archive& archive) {
    eZone::serialize(archive);
    // The order of these six floats is the stream layout, so changing it would misread existing
    // data.
    archive.serialize(box.minimum.x);
    archive.serialize(box.minimum.y);
    archive.serialize(box.minimum.z);
    archive.serialize(box.maximum.x);
    archive.serialize(box.maximum.y);
    archive.serialize(box.maximum.z);
}

// The collision box is given just a minimum and a maximum, so for a turned zone it is coarser than
// the shape; contains makes the exact test.
void eBoxZone::updateBox(const eSRP& world) {
    if (eALBox* collision = getALBox()) {
        eBox3 placed = world.transformBox(box);
        collision->setBounds(placed.minimum, placed.maximum);
    }
}

// Points on a face count as inside. If a minimum exceeds its maximum, the box contains nothing.
bool eBoxZone::contains(const ePoint3& p) {
    return p.x >= box.minimum.x && p.x <= box.maximum.x && p.y >= box.minimum.y && p.y <= box.maximum.y &&
           p.z >= box.minimum.z && p.z <= box.maximum.z;
}

void eBoxZone::debugDraw(eSceneDraw& context) {
    eZone::debugDraw(context);
    if (!(drawSwitches() & DRAW_SWITCH_BOX_ZONES))
        return;
    const std::uint32_t mask = std::uint32_t(getLayerMask()) & 0xFFFFFFu;
    ePoint4 colour(0.0f, 1.0f, 0.0f, 1.0f);
    // Low bits 0xFF8000, for example, give red 1, green about 0.5 and blue 0.
    if (mask != 0xFFFFFFu)
        colour = ePoint4(float((mask >> 16) & 0xFF) / 255.0f, float((mask >> 8) & 0xFF) / 255.0f,
                         float(mask & 0xFF) / 255.0f, 1.0f);
    // The twelve edges: from each corner along each axis its index bit does not yet have.
    ePoint3 lines[24];
    // Eight corners with three bits each make 24 pairs, of which the half with the bit clear are
    // drawn: 12 edges, 24 points, exactly filling the array. Corner 0 starts three edges, corner 5
    // one (to 7), corner 7 none.
    int n = 0;
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit)) {
                lines[n++] = box.corner(a);
                lines[n++] = box.corner(a | bit);
            }
    // The box is in the frame of the transform above the zone, the context's top matrix.
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    context.drawPrimitives(eSceneDraw::LINES, lines, n, colour);
    context.drawAxes(60.0f, 1.0f);
    const ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    context.drawText(centre, getName().c_str(), ePoint3(1.0f, 1.0f, 1.0f));
    context.resetStateCache();
}

eZoneActorLink::~eZoneActorLink() = default;

bool eZoneActorLink::isActorOfClass(eNode*, const eString&) {
    return false;
}

eZoneActorLink& zoneActorLink() {
    return theInstalledZoneActorLink ? *theInstalledZoneActorLink : theNullZoneActorLink;
}

void setZoneActorLink(eZoneActorLink* link) {
    theInstalledZoneActorLink = link;
}

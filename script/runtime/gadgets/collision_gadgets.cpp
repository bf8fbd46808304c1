/*
 * Gives actors collision shapes and tells their scripts about contacts. Hits are gathered by
 * markHit between updates; update compares them with the round before, sends touch or untouch to
 * the owner and starts a new round. Intersection queries reach a shape through acceptIsect:
 * primitives answer with a sphere or cylinder placed at a bone, the mesh gadget with a triangle
 * mesh of its owner. Bone and mesh are looked up in begin, which has to run before either can
 * answer. The last two gadgets only change the owner's boxes or flags when they begin.
 */
#include "script/runtime/gadgets/collision_gadgets.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/world/al_box.h"
#include "lang/boxes.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstring>
#include <iostream>

E_TABLE_CLASS_RECORD(eCollision, Gadget, nullptr, eCollision::meta);
E_TABLE_CLASS_RECORD(eCollisionPrimitive, eCollision, nullptr, eCollisionPrimitive::meta);
E_TABLE_CLASS_RECORD(eCollisionSphere, eCollisionPrimitive, eCreate<eCollisionSphere>,
                     eCollisionSphere::meta);
E_TABLE_CLASS_RECORD(eCollisionCylinder, eCollisionPrimitive, eCreate<eCollisionCylinder>,
                     eCollisionCylinder::meta);
E_TABLE_CLASS_RECORD(eCollisionMesh, eCollision, eCreate<eCollisionMesh>, eCollisionMesh::meta);
E_TABLE_CLASS_RECORD(eTurnCollisionOff, Gadget, eCreate<eTurnCollisionOff>, eTurnCollisionOff::meta);
E_TABLE_CLASS_RECORD(eSetCollisionFlags, Gadget, eCreate<eSetCollisionFlags>, eSetCollisionFlags::meta);

namespace {

constexpr const char* DEFAULT_BONE = "Kolizja";

template <class Gadget>
Gadget* as(eObject* object) {
    // Gives null both for a null object and for one of another type, so callers need a single
    // test.
    return object && object->isKindOf(&Gadget::typeInfo) ? static_cast<Gadget*>(object) : nullptr;
}

void sendTo(eObject* from, eObject* to, eMsg* msg) {
    // Holds the message for the length of the send, which lets callers pass a freshly created one
    // without keeping it.
    eRef<eMsg> keep(msg);
    from->send(to, msg);
}

} // namespace

Actor* eCollision::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    if (owner) {
        owner->addCollisionGadget(this);
        if (!owner->isCollidable())
            owner->setNoCollideFlags(0);
    }
    // The gadget starts inactive even when begin is given its state; only onStateEnter for that
    // same state switches it on.
    _active = 0;
    _state = state;
    return owner;
}

void eCollision::onStateEnter(State* entered) {
    if (entered == _state)
        _active = 1;
}

void eCollision::onStateLeave(State* left) {
    if (left == _state)
        _active = 0;
}

void eCollision::update(eAnimate*) {
    // Messages follow changes of the whole mask. Going from nothing to a normal hit sends
    // heroTouch, adding an attack hit later sends it again, and repeating the same mask sends
    // nothing.
    if (_hitKinds != _previousHitKinds && owner()) {
        if (_hitKinds == 0) {
            sendTo(this, owner(), new eMsg("heroUntouch"));
            // Forgotten only after heroUntouch is sent, so a handler of that message can still act
            // on the last hitter.
            _hitter = nullptr;
        } else {
            sendTo(this, owner(), new eMsg("heroTouch"));
        }
    }
    // The finished round becomes the previous one, which must wait until the comparison above is
    // done.
    _previousHitKinds = _hitKinds;
    _hitKinds = 0;
    // Runs after the reset, so a hit marked during this test belongs to the new round and is
    // reported by the next update.
    if (isectAlways) {
        requireBox("isectAlways: alBox required.");
        isect();
    }
}

void eCollision::restart() {
    // Clearing both masks together means a contact cut off by the restart sends no heroUntouch.
    // The declaring state is kept, so entering it activates the gadget again.
    _hitKinds = 0;
    _previousHitKinds = 0;
    _enabled = 1;
    _active = 0;
    _hitter = nullptr;
}

bool eCollision::status(const eString& name, eObject* argument) {
    std::uint8_t kind = name == "isNormalCollision"   ? HIT_NORMAL
                        : name == "isAttackCollision" ? HIT_ATTACK
                                                      : 0;
    // Both rounds are consulted because the current mask is empty right after an update. A hit
    // thus stays visible until an update passes without it, provided the gadget is active and
    // enabled.
    if (kind)
        return _active && _enabled && ((_hitKinds | _previousHitKinds) & kind) != 0;
    return Gadget::status(name, argument);
}

ePoint3 eCollision::getPosition() {
    return owner() ? owner()->getWorldSRP().position : ePoint3();
}

// The base has no shape and answers 0; primitives and meshes override this.
int eCollision::acceptIsect(eIsectAction&) {
    return 0;
}

void eCollision::isect() {}

void eCollision::markHit(std::uint8_t kinds, eObject* hitter) {
    // Kinds add up within a round, while only the latest hitter is remembered.
    _hitKinds |= kinds;
    _hitter = hitter;
}

void eCollision::requireBox(const char* text) {
    if (!owner() || !owner()->getALBox())
        errorf("%s", text);
}

void eCollision::hitHero(float energy) {
    Actor* from = owner();
    // With no recorded hitter the current hero takes the hit; if there is none either, nothing is
    // sent.
    eObject* to = _hitter ? _hitter : runtimeLink().currentHero();
    if (!from || !to)
        return;
    // Keeps a reference-counted target alive across all three sends, since handling one message
    // could release it.
    eRef<eRefCounter> keep(to->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(to) : nullptr);
    sendTo(from, to, new eIntMsg("death_type", 0));
    sendTo(from, to, new ePoint3Msg("decrease_energy_position", getPosition()));
    // The fraction is cut off, so an energy of 12.9 arrives as 12. Type and position are sent
    // first, so they are there when the loss arrives.
    sendTo(from, to, new eIntMsg("decrease_energy", std::int32_t(energy)));
}

int eCollision::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumBoolProp("heroResponse", propertyOffset(&eCollision::heroResponse), false);
        visitor->enumBoolProp("canStandOn", propertyOffset(&eCollision::canStandOn), false);
        visitor->enumBoolProp("isectAlways", propertyOffset(&eCollision::isectAlways), false);
        visitor->enumBoolProp("canShowEffect", propertyOffset(&eCollision::canShowEffect), false);
        visitor->enumEvent("heroTouch", nullptr);
        visitor->enumEvent("heroUntouch", nullptr);
        visitor->enumStatus("isNormalCollision", nullptr);
        visitor->enumStatus("isAttackCollision", nullptr);
        visitor->enumMessage("hitHero", &eFloat::typeInfo);
        visitor->enumMessage("setDisabled", nullptr);
        visitor->enumMessage("setEnabled", nullptr);
        visitor->enumMessage("isect", nullptr);
        // The base handler runs as well, so the visitor also receives the properties and messages
        // of Gadget.
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (auto* gadget = as<eCollision>(object)) {
        float value = 0.0f;
        // Without a numeric argument the message is not taken here and goes on to the base
        // handler.
        if (name == "hitHero" && numberArgument(messageObject(msg), value)) {
            gadget->hitHero(value);
            return 1;
        }
        if (name == "setDisabled") {
            gadget->_enabled = 0;
            // Drops the hits of the running round but not the previous mask, so if contact had
            // been reported and no new hit comes in, the next update still sends heroUntouch.
            gadget->_hitKinds = 0;
            return 1;
        }
        if (name == "setEnabled") {
            gadget->_enabled = 1;
            return 1;
        }
        if (name == "isect") {
            gadget->requireBox(".isect(): alBox required.");
            gadget->isect();
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eCollisionPrimitive::begin(Actor* owner, State* state) {
    eCollision::begin(owner, state);
    if (!owner)
        return owner;
    // The property is read from the declaring state, or from the owner's script when begin was
    // given no state.
    const State* declaring = state ? state : owner->script();
    eString bone = declaring ? declaring->getGadgetProperty(owner, this, "bone", eString(DEFAULT_BONE))
                             : eString(DEFAULT_BONE);
    _bone = owner->findNode(bone);
    if (!_bone) {
        // Only a bone the script named itself is an error when missing; an actor without the
        // default bone simply uses its own transform.
        if (bone != DEFAULT_BONE)
            errorf("no bone or dummy named '%s'.", bone.c_str());
        _bone = owner;
    }
    return owner;
}

ePoint3 eCollisionPrimitive::getPosition() {
    auto* bone = dynamic_cast<eTransform*>(_bone);
    // A node that is no transform has no place of its own, so the owner's position is used and the
    // offset is left out.
    if (!bone)
        return eCollision::getPosition();
    const eSRP& world = bone->getWorldSRP();
    ePoint3 shift = offset;
    if (useScaling)
        shift = shift * world.scale;
    // Without this flag the offset keeps to the world axes and does not turn with the bone. With
    // useScaling, scale 2 and offset (0, 0, 5), the shape sits 10 above the bone.
    if (offsetInLocal)
        shift = world.rotation.rotate(shift);
    return world.position + shift;
}

float eCollisionPrimitive::scaled(float value) const {
    if (!useScaling)
        return value;
    auto* bone = dynamic_cast<eTransform*>(_bone);
    // The absolute value keeps a mirrored bone from flipping the sign: 10 at scale -2 gives 20. A
    // negative input stays negative.
    return bone ? value * std::fabs(bone->getWorldSRP().scale) : value;
}

int eCollisionPrimitive::acceptIsect(eIsectAction& action) {
    return action.visitCollisionShape(owner(), getPosition(), radius(), height());
}

void eCollisionPrimitive::isect() {
    Actor* actor = owner();
    if (!actor)
        return;
    ePoint3 position = getPosition();
    // A negative height marks a shape without one, which is tested as a sphere.
    if (height() < 0.0f) {
        eSphereIsectAction action(position, radius());
        action.setTouchListener(actor);
        action.iterateColliders(actor->getALBox());
        _worldHit = action.hasHit() ? 1 : 0;
    } else {
        // The cylinder test takes the middle, while getPosition gives the foot: a height of 10
        // standing at z 0 is tested around z 5.
        eCylinderIsectAction action(radius(), height(), position.x, position.y, position.z + height() / 2.0f);
        action.setTouchListener(actor);
        action.iterateColliders(actor->getALBox());
        _worldHit = action.hasHit() ? 1 : 0;
    }
}

bool eCollisionPrimitive::status(const eString& name, eObject* argument) {
    // Answers from the last isect call; without isectAlways or an "isect" message the value does
    // not change.
    if (name == "anyWorldCollision")
        return _worldHit != 0;
    return eCollision::status(name, argument);
}

int eCollisionPrimitive::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        // Offset -1 ties the property to no member; begin reads it by name instead.
        visitor->enumStringProp("bone", -1, DEFAULT_BONE);
        visitor->enumFloatProp("offsetX", propertyOffset(&eCollisionPrimitive::offset), 0.0f);
        // The added 4 and 8 bytes reach y and z, which relies on ePoint3 holding three adjacent
        // 4-byte floats.
        visitor->enumFloatProp("offsetY", propertyOffset(&eCollisionPrimitive::offset) + 4, 0.0f);
        visitor->enumFloatProp("offsetZ", propertyOffset(&eCollisionPrimitive::offset) + 8, 0.0f);
        visitor->enumBoolProp("offsetInLocal", propertyOffset(&eCollisionPrimitive::offsetInLocal), false);
        visitor->enumBoolProp("useScaling", propertyOffset(&eCollisionPrimitive::useScaling), false);
        visitor->enumStatus("anyWorldCollision", nullptr);
    }
    return eCollision::typeInfo.handler()(object, msg);
}

int eCollisionSphere::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFloatProp("r", propertyOffset(&eCollisionSphere::r), 10.0f);
        visitor->enumMessage("setR", &eFloat::typeInfo);
        visitor->enumMessage("increase", &eFloat::typeInfo);
        visitor->enumMessage("decrease", &eFloat::typeInfo);
    } else if (auto* sphere = as<eCollisionSphere>(object)) {
        float value = 0.0f;
        // Without a number none of the three messages applies, and the base handlers get their
        // turn.
        if (numberArgument(messageObject(msg), value)) {
            if (name == "setR") {
                sphere->r = value;
                return 1;
            }
            if (name == "increase") {
                sphere->r += value;
                return 1;
            }
            if (name == "decrease") {
                // The radius stops at zero: 10 decreased by 15 gives 0.
                sphere->r = std::max(0.0f, sphere->r - value);
                return 1;
            }
        }
    }
    return eCollisionPrimitive::typeInfo.handler()(object, msg);
}

int eCollisionCylinder::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFloatProp("r", propertyOffset(&eCollisionCylinder::r), 10.0f);
        visitor->enumFloatProp("h", propertyOffset(&eCollisionCylinder::h), 10.0f);
        visitor->enumMessage("setR", &eFloat::typeInfo);
    } else if (auto* cylinder = as<eCollisionCylinder>(object)) {
        float value = 0.0f;
        // Only the radius can be changed by message here; the height is offered as a property
        // alone.
        if (msg->name() == "setR" && numberArgument(messageObject(msg), value)) {
            cylinder->r = value;
            return 1;
        }
    }
    return eCollisionPrimitive::typeInfo.handler()(object, msg);
}

namespace {

// The triangle meshes below root whose name starts with prefix, in visiting order, split by
// whether their set has an AABB tree.
struct MeshSearch final : eTraverseAction {
    explicit MeshSearch(const eString& prefix) : prefix(prefix) {}

    int visit(eNode* node) override {
        auto* mesh = dynamic_cast<eTriMesh*>(node);
        // The comparison covers just the prefix length, so an empty prefix matches every mesh.
        // Case matters.
        if (!mesh || std::strncmp(mesh->getName().c_str(), prefix.c_str(), prefix.length()) != 0)
            return TRAVERSE_CONTINUE;
        // Only meshes with a tree can become the result; the others are counted so that begin can
        // word its error.
        if (mesh->getGeoSet() && getAABBTree(*mesh->getGeoSet())) {
            ++withTree;
            last = mesh;
        } else {
            ++withoutTree;
        }
        return TRAVERSE_CONTINUE;
    }

    // Refers to the caller's string, which must outlive the search.
    const eString& prefix;
    int withTree = 0;
    int withoutTree = 0;
    eTriMesh* last = nullptr;
};

} // namespace

Actor* eCollisionMesh::begin(Actor* owner, State* state) {
    eCollision::begin(owner, state);
    if (!owner)
        return owner;
    MeshSearch search(meshNameStartsWith);
    owner->traverse(search);
    // The scene is dumped before the error so that the names of the existing nodes can be looked
    // up. The count of meshes without a tree then separates a prefix that matched nothing from
    // matching meshes that lack their tree.
    if (!search.last) {
        if (eScene* scene = eScene::current())
            dumpScene(scene, std::cout);
        if (search.withoutTree == 0)
            errorf("Nie znaleziono żadnych meshów, które mają AbbTree (meshNameStartsWith='%s').\nUżyj "
                   "InvisibleMaterial, aby stworzyć AbbTree.",
                   meshNameStartsWith.c_str());
        errorf(
            "Nie znaleziono żadnych meshów, które mają AbbTree.\nZnaleziono %i mesh(a/ów), które zaczynają "
            "się od (meshNameStartsWith='%s').Użyj InvisibleMaterial, aby stworzyć AbbTree.",
            search.withoutTree, meshNameStartsWith.c_str());
    }
    // More than one candidate is allowed, but the last one visited is used, so the choice depends
    // on the order of nodes.
    if (search.withTree > 1)
        warningf(
            "Found %i collision meshes (meshNameStartsWith='%s').\nPlease specify 'prop meshNameStartsWith'.",
            search.withTree, meshNameStartsWith.c_str());
    _mesh = search.last;
    // Takes the mesh out of ordinary intersection tests; from now on it is reached through
    // acceptIsect.
    _mesh->setNoIsect(true);
    takeOverBox(owner);
    return owner;
}

// The owner answers the broad phase for the mesh: its box moves to the owner, grown (when the
// owner had none) by the distance to the owner so it still covers the mesh as the owner turns.
void eCollisionMesh::takeOverBox(Actor* owner) {
    eALBox* meshBox = _mesh->getALBox();
    if (!meshBox)
        return;
    eBox3 box = meshBox->getBox();
    ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    ePoint3 half = (box.maximum - box.minimum) * 0.5f;
    // The bounds were copied above because the mesh gives up its box here.
    _mesh->setALBox(nullptr);
    if (eALBox* ownerBox = owner->getALBox()) {
        // An existing box of the owner is only moved to the mesh's centre and keeps its size.
        ownerBox->setCenter(centre);
        return;
    }
    float reach = (centre - owner->getWorldSRP().position).length();
    const float bounds[6] = {centre.x - half.x - reach, centre.y - half.y - reach, centre.z - half.z - reach,
                             centre.x + half.x + reach, centre.y + half.y + reach, centre.z + half.z + reach};
    eALBox::setUp(owner, bounds, eALBox::DYNAMIC);
}

void eCollisionMesh::end(Actor* owner, State* state) {
    // Undoes the exclusion made in begin, so the mesh takes part in ordinary tests again.
    if (_mesh)
        _mesh->setNoIsect(false);
    eCollision::end(owner, state);
}

void eCollisionMesh::restart() {
    eCollision::restart();
    // Shuts the mesh off again, for the case that end opened it before this restart.
    if (_mesh)
        _mesh->setNoIsect(true);
}

int eCollisionMesh::acceptIsect(eIsectAction& action) {
    if (!_mesh)
        return 0;
    // The mesh is opened only for this one visit and must be closed again before returning,
    // otherwise ordinary tests would meet it a second time beside the gadget.
    _mesh->setNoIsect(false);
    int answer = action.visitCollisionMesh(owner(), _mesh);
    _mesh->setNoIsect(true);
    return answer;
}

int eCollisionMesh::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum")
        static_cast<eEnumMsg*>(msg)->enumStringProp(
            "meshNameStartsWith", propertyOffset(&eCollisionMesh::meshNameStartsWith), nullptr);
    return eCollision::typeInfo.handler()(object, msg);
}

Actor* eTurnCollisionOff::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    // The work is done once, at begin; entering or leaving states later has no part in it.
    if (owner)
        removeALBoxes(owner, true);
    return owner;
}

int eTurnCollisionOff::meta(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eSetCollisionFlags::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    // Only the low 16 bits of the property reach the actor.
    if (owner)
        owner->setNoCollideFlags(std::uint16_t(flags));
    return owner;
}

int eSetCollisionFlags::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumIntProp("flags", propertyOffset(&eSetCollisionFlags::flags), 0);
        // The values are single bits that a script can add up: NO_HERO with NO_CAMERA makes 48.
        // NO_COLLIDE sets the low eight bits together, and ALL sets none.
        visitor->enumIntConst("NO_HERO", 32);
        visitor->enumIntConst("NO_CAMERA", 16);
        visitor->enumIntConst("NO_CAMERA_ST", 8);
        visitor->enumIntConst("NO_ENEMY", 64);
        visitor->enumIntConst("NO_OTHERS", 128);
        visitor->enumIntConst("NO_COLLIDE", 255);
        visitor->enumIntConst("ALL", 0);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

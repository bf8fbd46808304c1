/*
 * Finds the pre-cut parts of a model, moves them under a transform of their own and simulates
 * their flight part by part. begin gathers the parts and meshes into lists and creates that
 * transform disabled; its enabled flag then serves as the running state. activate launches the
 * waiting parts and detachXform a single one, after which the post-update callback drives step
 * until no part is active. Each part keeps its parent, controller and local pose, and restart
 * rebuilds the hierarchy from them. Until begin has run with an owner there are no parts and no
 * transform, so the other calls have nothing to move.
 */
#include "gadgets/actor/transform_explosion.h"

#include "engine/anim/ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/anim.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eTransformExplosion, Gadget, eCreate<eTransformExplosion>, eTransformExplosion::meta);

namespace {

constexpr float PI = 3.14159265f;
constexpr int PART_KIND = 192;
// activate gives end points to the first six strips and step advances the first ten, so each
// connected strip is also advanced. Keep this count at or below the next one.
constexpr int CONNECTED_SHAFTS = 6;
constexpr int UPDATED_SHAFTS = 10;

// Not owned: nothing here deletes it, so whoever installs a link must keep it alive until it is
// replaced or set to null.
eExplosionShaftLink* theShaftLink = nullptr;

// A zero vector stays zero instead of dividing by zero. launch relies on this for a part straight
// above the hero, and step for a part without speed.
ePoint3 unit(const ePoint3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

// Accepts null and returns null, which restart uses to recognise a gadget without an owner.
eNode* rootOf(eNode* node) {
    while (node && node->getParent())
        node = node->getParent();
    return node;
}

} // namespace

void setExplosionShaftLink(eExplosionShaftLink* link) {
    theShaftLink = link;
}

eExplosionShaftLink* explosionShaftLink() {
    return theShaftLink;
}

// Three separate statements fix the order of the random draws; as constructor arguments their
// order would be unspecified in C++. The axis serves until the first bounce, when step replaces
// it.
ePhysicInfo::ePhysicInfo() {
    const float r1 = randFloat();
    const float r2 = randFloat();
    const float r3 = randFloat();
    spinAxis = unit(ePoint3(r3, r2, r1));
}

eTransformExplosion::eTransformExplosion() = default;

// Covers a gadget destroyed without end having run: the application would otherwise keep calling a
// freed object. theApplication may already be gone at shutdown.
eTransformExplosion::~eTransformExplosion() {
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
}

// The transform's enabled flag is the whole running state. activate and detachXform set it; step
// and restartHierarchy clear it.
bool eTransformExplosion::isRunning() const {
    return detachTransform && detachTransform->isEnabled();
}

Actor* eTransformExplosion::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    // The prefix of the actor's Anim gadget goes in front of both names: with prefix "crate_" and
    // partsPrefix "part", nodes starting with "crate_part" are taken. Without an Anim gadget the
    // names are used as they are.
    eString animPrefix;
    if (Gadget* anim = owner->findGadget(&Anim::typeInfo))
        animPrefix = static_cast<Anim*>(anim)->prefix;
    const eString partsFull = animPrefix + partsPrefix;
    const eString skinFull = animPrefix + skinName;
    eNode* root = owner;
    if (!hierarchyRoot.isEmpty()) {
        root = findNode(owner, hierarchyRoot);
        if (!root)
            errorf("Cannot find %s node in actor %s", hierarchyRoot.c_str(), owner->getName().c_str());
    }
    // A repeated begin starts from empty lists, so no part or mesh is listed twice.
    parts.clear();
    partMeshes.clear();
    skinMeshes.clear();
    collect(root, partsFull, skinFull);

    eScene* scene = eScene::current();
    eGroup* sceneRoot = scene ? static_cast<eGroup*>(scene) : nullptr;
    // Without a scene (a model viewed alone) the detach transform hangs under the owner's root.
    if (!sceneRoot) {
        eNode* top = rootOf(owner);
        sceneRoot = top && top->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(top) : owner;
    }
    // Looked up by name first, so that all explosions under the same root share one group; only
    // the first of them creates it.
    eNode* found = findNode(sceneRoot, eString("_detachedGroupEnv"));
    detachedGroup = found && found->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(found) : nullptr;
    if (!detachedGroup) {
        detachedGroup = new eEnvironment;
        detachedGroup->setName(eString("_detachedGroupEnv"));
        sceneRoot->attachChild(detachedGroup);
    }
    // Each gadget has its own transform inside the shared group, so one explosion can go idle
    // while another is still flying. Disabled at first, it keeps step from doing anything until a
    // part is launched.
    detachTransform = new eTransform(eString("_detachXformForActor") + owner->getName());
    detachedGroup->attachChild(detachTransform.get());
    detachTransform->setEnabled(false);
    // Must come after detachedGroup is set, because buildShafts falls back on that group when
    // there is no scene.
    if (useShaft)
        buildShafts();
    // The flag keeps a second begin without an end from registering the callback twice, which
    // would run two steps per frame.
    if (theApplication && !_registered) {
        theApplication->addPostUpdateCallback(this);
        _registered = true;
    }
    if (verboseMode) {
        const char* dashes =
            "// ----------------------------------------------------------------------------";
        std::cout << dashes << "\n";
        std::cout << "\x1b[1;37meTransformExplosion: \x1b[1;32m" << name().c_str() << "\x1b[0m\n";
        std::cout << "        xforms: \n";
        for (const ePhysicInfo& part : parts)
            std::cout << "            " << part.node->getFullName().c_str() << "\n";
        std::cout << "        meshes: \n";
        for (eNode* mesh : partMeshes)
            std::cout << "            " << mesh->getFullName().c_str() << "\n";
        std::cout << dashes << "\n";
    }
    return result;
}

// Handles the direct children first and then descends into every child that is a group. Types are
// compared exactly, so a class derived from eTransform or eTriMesh is not taken as a part, though
// its children are still searched if it is a group. A mesh matching both prefixes counts as a
// part, since that test comes first.
void eTransformExplosion::collect(eNode* node, const eString& partsFull, const eString& skinFull) {
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (child->getTypeInfo() == &eTransform::typeInfo && child->getName().startsWith(partsFull)) {
            auto* transform = static_cast<eTransform*>(child);
            ePhysicInfo& part = parts.emplace_back();
            part.node = transform;
            part.parent = group;
            part.savedCtrl = transform->getSRPCtrl();
            part.savedLocalSRP = transform->getLocalSRP();
        } else if (child->getTypeInfo() == &eTriMesh::typeInfo) {
            if (child->getName().startsWith(partsFull)) {
                // The descent below also enters the wrappers made here and meets the same mesh
                // again. Without this check it would be wrapped again at each level and the
                // recursion would not end.
                if (autoBuildXforms &&
                    std::find(partMeshes.begin(), partMeshes.end(), child) != partMeshes.end())
                    continue;
                partMeshes.push_back(child);
                if (autoBuildXforms) {
                    // The counted reference keeps the mesh alive between leaving the group and
                    // joining the wrapper. The wrapper goes in at the same index, so the sibling
                    // order and the loop over i stay valid.
                    eRef<eNode> keep(child);
                    eRef<eTransform> wrapper(new eTransform(eString("#auto")));
                    child->detach();
                    wrapper->attachChild(child);
                    group->attachChild(wrapper.get(), i);
                    ePhysicInfo& part = parts.emplace_back();
                    part.node = wrapper;
                    part.parent = group;
                    part.savedLocalSRP = wrapper->getLocalSRP();
                }
            } else if (child->getName().startsWith(skinFull)) {
                skinMeshes.push_back(child);
            }
        }
    }
    for (int i = 0; i < group->childCount(); ++i)
        collect(group->child(i), partsFull, skinFull);
}

// Without a link the shafts array stays empty and the strip loops in activate and step do nothing;
// the explosion itself still works. The group is found by name, so several explosions share it.
void eTransformExplosion::buildShafts() {
    eExplosionShaftLink* link = explosionShaftLink();
    if (!link) {
        std::cout << "WARNING: eTransformExplosion '" << name().c_str()
                  << "': useShaft without electric strips\n";
        return;
    }
    eScene* scene = eScene::current();
    eGroup* root = scene ? static_cast<eGroup*>(scene) : detachedGroup;
    eNode* found = findNode(root, eString("shaftsGroup"));
    shaftsGroup = found && found->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(found) : nullptr;
    if (!shaftsGroup) {
        shaftsGroup = new eGroup(eString("shaftsGroup"));
        root->attachChild(shaftsGroup);
    }
    link->buildShafts(shaftsGroup, SHAFT_COUNT, shafts);
}

// Only stops the stepping. Parts in flight are not put back here; that is the work of restart.
void eTransformExplosion::end(Actor* owner, State* state) {
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
    _registered = false;
    Gadget::end(owner, state);
}

void eTransformExplosion::activate() {
    if (!detachTransform)
        return;
    detachTransform->setEnabled(true);
    for (eNode* mesh : partMeshes)
        mesh->setEnabled(true);
    if (canHideSkin)
        for (eNode* mesh : skinMeshes)
            mesh->setEnabled(false);
    if (useShaft) {
        if (!runtimeLink().currentHero())
            return;
        // Pairs are drawn before the launch loop, because a launched part is refused as an end
        // point. A draw that gives the same part twice leaves that strip unconnected. The min
        // guards against a random value of exactly 1: with n = 4, int(1.0 * 4) would be index 4,
        // one past the end.
        const int n = int(parts.size());
        for (int i = 0; i < CONNECTED_SHAFTS && i < shafts.count() && n >= 2; ++i) {
            ePhysicInfo& a = parts[std::min(n - 1, int(randFloat() * float(n)))];
            ePhysicInfo& b = parts[std::min(n - 1, int(randFloat() * float(n)))];
            if (a.launched || b.launched || a.node == b.node)
                continue;
            eExplosionShaft* shaft = shafts[i].get();
            shaft->setSource(a.node.get());
            shaft->setTarget(b.node.get());
            shaft->setLifeTime(5.0f + 10.0f * randFloat());
            if (eTransform* effect = shaft->effectTransform()) {
                eSRP local = effect->getLocalSRP();
                local.scale = 0.4f;
                effect->setSRP(local);
                effect->markBoundDirty();
            }
        }
    }
    // Parts already thrown off by detachXform or an earlier activate keep their flight; only the
    // waiting ones start.
    for (ePhysicInfo& part : parts)
        if (!part.moving && !part.launched)
            launch(part);
}

// Launches one part without showing the part meshes or hiding the skin. For a null or unknown node
// nothing is launched, and the next step disables the transform again unless other parts are
// active.
void eTransformExplosion::detachXform(eTransform* node) {
    if (!detachTransform)
        return;
    detachTransform->setEnabled(true);
    for (ePhysicInfo& part : parts) {
        if (part.node.get() == node && !part.moving && !part.launched) {
            launch(part);
            return;
        }
    }
}

// Takes a world pose, keeps the part's scale and converts to a local pose under detachTransform.
// The world pose is stored as well, because the next step reads its starting position from
// getWorldSRP.
void eTransformExplosion::moveTo(ePhysicInfo& part, const eQuat& rotation, const ePoint3& position) {
    const eSRP world(part.node->getWorldSRP().scale, rotation, position);
    const eSRP local = world.mulInverse(detachTransform->getWorldSRP());
    part.node->setSRP(local);
    part.node->setWorldSRP(world);
    part.node->markBoundDirty();
}

void eTransformExplosion::launch(ePhysicInfo& part) {
    if (part.launched)
        return;
    eTransform* node = part.node.get();
    // The world pose has to be read before the node changes parents, as it is what keeps the part
    // in place during the move. The local pose saved here replaces the one from collect, so
    // restart returns an animated part to its pose at launch.
    const eSRP world = node->getWorldSRP();
    part.baseRotation = world.rotation;
    part.savedLocalSRP = node->getLocalSRP();
    // The controller is taken off so that it does not drive the part in flight; restart puts back
    // the one saved by collect. part.node holds a reference, so the node survives the detach.
    node->setSRPCtrl(nullptr);
    node->detach();
    detachTransform->attachChild(node);
    node->setSRP(world.mulInverse(detachTransform->getWorldSRP()));
    node->setWorldSRP(world);
    node->markBoundDirty();
    if (explodeOnCircle) {
        // Spreads the parts evenly by launch order: with 8 parts the third one, circleIndex 2,
        // starts from 90 degrees before the random share. Upward speed is at least 3 times power
        // when the random value is not negative, so 105 at power 35.
        const float n = float(std::max<size_t>(parts.size(), 1));
        const float theta = float(circleIndex) * 2.0f * PI / n + randFloat() * PI / 4.0f;
        const float r2 = randFloat();
        const float r3 = randFloat();
        const float r4 = randFloat();
        part.velocity = ePoint3(std::cos(theta) * 0.4f + r2 * 0.4f, std::sin(theta) * 0.4f + r3 * 0.4f,
                                r4 * 0.5f + 3.0f) *
                        power;
        ++circleIndex;
    } else {
        // Away from the hero; without one, away from the owner's own position.
        Actor* hero = runtimeLink().currentHero();
        const ePoint3 from = hero ? hero->getWorldSRP().position
                                  : (owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f));
        // The direction is flattened first, so the height difference to the hero has no influence,
        // then lifted and normalised again to make the speed equal to power. A part directly above
        // or below the hero has no flat direction and goes straight up.
        ePoint3 d = unit(ePoint3(world.position.x - from.x, world.position.y - from.y, 0.0f));
        d.z = 0.5f + 0.2f * randFloat();
        d = unit(d);
        if (menhirParamters) {
            // Here power works along the vertical, scaled by the z of the owner's turned -y axis,
            // with a third of the strength when that points down. The sideways share is random and
            // the direction away from the hero adds only a tenth of a unit.
            ePoint3 f = owner() ? owner()->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f))
                                : ePoint3(0.0f, -1.0f, 0.0f);
            if (f.z < 0.0f)
                f = f * 0.333f;
            const float j1 = 0.6f * randFloat() - 0.3f;
            const float j2 = 0.6f * randFloat() - 0.3f;
            part.velocity = ePoint3(power * j1, power * j2, power * f.z) + d * 0.1f;
        } else {
            part.velocity = d * power;
        }
    }
    part.fade = 1.0f;
    part.moving = part.launched = true;
    part.hit = false;
    node->setAlpha(1.0f);
}

// Without a scene there is no clock, so each call counts as one whole frame.
void eTransformExplosion::onPostUpdate() {
    eScene* scene = eScene::current();
    step(scene ? scene->animation()->frameStep() : 1.0f);
}

void eTransformExplosion::step(float dt) {
    if (!isRunning())
        return;
    for (int i = 0; i < UPDATED_SHAFTS && i < shafts.count(); ++i)
        shafts[i]->update(dt);
    Actor* actor = owner();
    bool anyActive = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        ePhysicInfo& part = parts[i];
        // Skips parts not launched and parts both stopped and faded out. A stopped part that is
        // still visible goes on being stepped so that its fade can finish.
        if (!part.launched || (!part.moving && part.fade < 0.001f))
            continue;
        anyActive = true;
        if (explodeOnCircle) {
            // Drag grows with the square of the speed: at speed 20 it takes 0.0025 * 400 = 1 off
            // per time unit. Parts with an odd index get nine tenths of that, so the flights drift
            // apart.
            const float s = part.velocity.length();
            const float c = i % 2 == 1 ? 0.9f : 1.0f;
            part.velocity =
                part.velocity +
                (unit(part.velocity) * (-c * 0.0025f * s * s) + ePoint3(0.0f, 0.0f, -gravityFactor)) * dt;
        } else {
            part.velocity.z -= dt * gravityFactor;
        }
        ePoint3 p = part.node->getWorldSRP().position + part.velocity * dt;
        // Tests a sphere at the position the part wants to reach and shifts it by the push-out.
        // The part's own node is ignored, or it would collide with itself.
        eSphereResponseIA query;
        query.setSphere(partSize, p);
        query.setTouchListener(actor);
        query.setCollisionKind(PART_KIND);
        query.ignoredNode = part.node.get();
        query.iterateColliders(actor ? actor->getALBox() : nullptr);
        query.resolve();
        const ePoint3 push = query.getPushOut();
        p = p + push;
        if (push.length() > 0.0001f) {
            part.hit = true;
            const ePoint3 n = unit(push);
            const ePoint3 u = unit(part.velocity);
            // The part now rolls around the axis across its motion and the surface normal. Taking
            // the current rotation as the new base and the angle back to zero avoids a visible
            // jump when the axis changes.
            part.spinAxis = unit(u.cross(n));
            part.baseRotation = part.node->getWorldSRP().rotation;
            part.spinAngle = 0.0f;
            // Mirrors the velocity at the surface, then damps it by the angle. Falling at (0, 0,
            // -10) on flat ground gives (0, 0, 10), u2.dot(n) is 1 and a dumpFactor of 0.4 leaves
            // speed 4. A grazing hit has a dot near 0 and keeps about 1.5 * 0.4 = 0.6 of its
            // speed.
            part.velocity = part.velocity - n * (2.0f * part.velocity.dot(n));
            const ePoint3 u2 = unit(part.velocity);
            part.velocity = part.velocity * ((1.0f + 0.5f * (1.0f - u2.dot(n))) * dumpFactor);
            if (part.velocity.length() < dt || part.fade < 0.001f)
                part.moving = false;
        }
        // Fading starts with the first hit and takes blendTime: at 10, a step of 1 removes 0.1.
        // The alpha passed on is doubled, so it falls below 1 only once fade is under 0.5. A
        // blendTime of zero skips the division.
        if (blendTime > 0.0f && part.hit) {
            part.fade = std::max(0.0f, part.fade - dt / blendTime);
            part.node->setAlpha(2.0f * part.fade);
        }
        // Ends parts that fall without hitting anything. fade is at most 1, so it drops to 0 at
        // once and the next step skips the part. From rest, gravityFactor 5 gets there after 31
        // steps of 1.
        if (part.velocity.z < -150.0f) {
            part.moving = false;
            part.hit = true;
            part.fade = std::max(0.0f, part.fade - 1.0f);
            part.node->setAlpha(2.0f * part.fade);
        }
        // Faster parts spin faster, within limits: speed 35 gives 14, and with rotationFactor 2
        // the angle grows by 56 per time unit. The angle is in degrees, as 360 * 182.04445 is
        // about 65536, a full 16-bit turn. It is advanced after use, so the step of a bounce still
        // shows the base rotation.
        const float w = std::clamp(0.4f * part.velocity.length(), 4.0f, 25.0f);
        const eQuat rotation =
            part.baseRotation *
            eQuat::fromAxisAngle16(unit(part.spinAxis), std::int32_t(part.spinAngle * 182.04445f));
        part.spinAngle += rotationFactor * w * 2.0f * dt;
        moveTo(part, rotation, p);
    }
    if (!anyActive)
        detachTransform->setEnabled(false);
}

// Puts back every part, launched or not, and swaps the meshes back. The detach transform stays
// enabled here; the next step finds no active part and disables it, while restartHierarchy does so
// at once.
void eTransformExplosion::restart() {
    Gadget::restart();
    circleIndex = 0;
    Actor* actor = owner();
    eNode* home = rootOf(actor);
    for (ePhysicInfo& part : parts) {
        eTransform* node = part.node.get();
        // For wrappers made by autoBuildXforms the saved controller is null, so they end up
        // without one.
        if (node->getSRPCtrl() != part.savedCtrl.get())
            node->setSRPCtrl(part.savedCtrl.get());
        node->setSRP(part.savedLocalSRP);
        node->markBoundDirty();
        eGroup* parent = part.parent.get();
        // A parent taken out of the owner's scene meanwhile would hide the part for good.
        if (!parent || !home || rootOf(parent) != home) {
            std::cout << "WARNING: eTransformExplosion: the parent of part '" << node->getName().c_str()
                      << "' left the scene; the part goes under the owner\n";
            parent = actor;
        }
        if (parent) {
            node->detach();
            parent->attachChild(node);
        }
        node->setAlpha(1.0f);
        part.moving = part.launched = false;
    }
    for (eNode* mesh : partMeshes)
        mesh->setEnabled(false);
    for (eNode* mesh : skinMeshes)
        mesh->setEnabled(true);
}

void eTransformExplosion::restartHierarchy() {
    restart();
    if (detachTransform)
        detachTransform->setEnabled(false);
}

// Returns 1 for a message handled here and -1 for an unknown one; only "enum" is passed on to
// Gadget. The defaults listed repeat the initial values of the fields in the header, so change
// both together.
int eTransformExplosion::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    using E = eTransformExplosion;
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("hierarchyRoot", propertyOffset(&E::hierarchyRoot), "");
        v->enumStringProp("skinName", propertyOffset(&E::skinName), "?????");
        v->enumStringProp("partsPrefix", propertyOffset(&E::partsPrefix), "??????");
        v->enumBoolProp("useShaft", propertyOffset(&E::useShaft), false);
        v->enumFloatProp("dumpFactor", propertyOffset(&E::dumpFactor), 0.4f);
        v->enumFloatProp("gravityFactor", propertyOffset(&E::gravityFactor), 5.0f);
        v->enumFloatProp("power", propertyOffset(&E::power), 35.0f);
        v->enumFloatProp("rotationFactor", propertyOffset(&E::rotationFactor), 2.0f);
        v->enumFloatProp("blendTime", propertyOffset(&E::blendTime), 10.0f);
        v->enumFloatProp("partSize", propertyOffset(&E::partSize), 32.0f);
        v->enumBoolProp("menhirParamters", propertyOffset(&E::menhirParamters), false);
        v->enumBoolProp("autoBuildXforms", propertyOffset(&E::autoBuildXforms), false);
        v->enumBoolProp("explodeOnCircle", propertyOffset(&E::explodeOnCircle), false);
        v->enumBoolProp("canHideSkin", propertyOffset(&E::canHideSkin), true);
        v->enumBoolProp("verboseMode", propertyOffset(&E::verboseMode), false);
        v->enumMessage("activate", nullptr);
        v->enumMessage("detachXform", &eTransform::typeInfo);
        v->enumMessage("restartHierarchy", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    E* explosion = object && object->isKindOf(&typeInfo) ? static_cast<E*>(object) : nullptr;
    if (explosion) {
        if (name == "activate") {
            explosion->activate();
            return 1;
        }
        if (name == "detachXform") {
            // A missing argument or one that is not an eTransform becomes null in the cast, and
            // detachXform then launches nothing.
            eRefCounter* argument = messageObject(msg);
            explosion->detachXform(dynamic_cast<eTransform*>(argument));
            return 1;
        }
        if (name == "restartHierarchy") {
            explosion->restartHierarchy();
            return 1;
        }
    }
    return -1;
}

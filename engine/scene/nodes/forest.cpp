/*
 * Draws one set of children at many placements and lets each placement sway and collide by itself.
 * draw works out the wind, feeds a pending push into its tree, advances every tree's spring and
 * draws the visible ones. computeBound keeps the sphere of a single model in _protoSphere, which
 * the culling and the tree box rely on. For collisions one cylinder serves all trees: offerTrees
 * picks those near the query, and acceptTree moves the cylinder to one tree at a time.
 */
#include "engine/scene/nodes/forest.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/scene_actions.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eForest, eGroup, eCreate<eForest>, eForest::meta);

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831853f;

ePoint3 windAt(float time) {
    return ePoint3(0.0f, forestGust(time), 0.0f);
}

// Undoes the tree's rotation only, not its scale, so the wind keeps its strength whatever the size
// of the tree.
ePoint3 windInTreeFrame(const eForestTree& tree, const ePoint3& wind) {
    return tree.srp.rotation.inverse().rotate(wind);
}

// Sets the bend equal to the wind with no velocity. This is the balance point of swayStep, so
// under an unchanged wind the tree stays still.
void setRestBend(eForestTree& tree, const ePoint3& wind) {
    ePoint3 w = windInTreeFrame(tree, wind);
    tree.bendYaw = std::atan2(w.y, w.x);
    tree.bendTheta = std::sqrt(w.x * w.x + w.y * w.y);
    tree._velX = 0.0f;
    tree._velY = 0.0f;
}

// Actors live above the scene graph: known here by their class id.
constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;

// Climbs the type chain of each node, so classes derived from the actor class match too.
class FirstActor final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        for (const eTypeInfo* type = node->getTypeInfo(); type && !found; type = type->parent())
            if (type->classId() == ACTOR_CLASS_ID)
                found = node;
        return found ? TRAVERSE_STOP : TRAVERSE_CONTINUE;
    }
    eNode* found = nullptr;
};

// With no current scene a step counts as one frame.
float sceneStep() {
    eScene* scene = eScene::current();
    return scene ? scene->animation()->frameStep() : 1.0f;
}

float sceneTime() {
    eScene* scene = eScene::current();
    return scene ? scene->time : 0.0f;
}

} // namespace

// The gust repeats about every 314 frames (50 times two pi) and blows towards -y in the second
// half of that cycle.
float forestGust(float time) {
    float a = std::fmod(time / 50.0f, TWO_PI);
    float s = 0.7f * std::sin(a);
    float c = 0.0f;
    // Between 30 and 150 degrees a dip is cut into the sine, starting and ending at 0 so that the
    // curve has no jump. At 90 degrees the sum is 0.7 - 0.5 = 0.2, which gives a gust of 0.06.
    if (a > 0.5235988f && a < 2.617994f)
        c = 0.25f * (std::cos(3.0f * (a - PI / 6.0f)) - 1.0f);
    return 0.3f * (s + c);
}

eForest::eForest() {
    lightSetup.ambient = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        lightSetup.diffuse[i] = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
        lightSetup.direction[i] = ePoint4(i == 0, i == 1, i == 2, 0.0f);
    }
}

// The trees and the push state are the forest's own; the collision cylinder is found again
// among the cloned children.
eForest::eForest(const eForest& source, eCloner& cloner)
    : eGroup(source, cloner), lightSetup(source.lightSetup), _trees(source._trees),
      _protoSphere(source._protoSphere), _collisionScale(source._collisionScale) {
    _collisionNode = static_cast<eCylNode*>(findNodeOfType(&eCylNode::typeInfo));
}

eForest::~eForest() = default;

void eForest::checkIndex(int index, const char* what) const {
    if (index < 0 || index >= getTreeCount())
        eErrorf("eForest '%s': tree %i %s, but the forest has %i.", getName().c_str(), index, what,
                getTreeCount());
}

void eForest::setTreeCount(int count) {
    if (count < 0 || count > MAX_TREES)
        eErrorf("eForest '%s': %i trees asked for, but a forest holds 0 to %i.", getName().c_str(), count,
                MAX_TREES);
    // A push aimed at a tree about to be removed must end here, or applyPush would index past the
    // list. Shrinking from 10 to 5 trees drops a push on tree 7.
    if (_pushedTree >= count)
        _pushedTree = -1;
    if (_lastPushedTree >= count)
        _lastPushedTree = -1;
    _trees.resize(std::size_t(count));
    markBoundDirty();
}

eForestTree& eForest::getTree(int index) {
    checkIndex(index, "asked for");
    // The bound is marked before the caller writes anything. A reference kept for later writes
    // does not mark it again, and setTreeCount can leave that reference dangling.
    markBoundDirty();
    return _trees[std::size_t(index)];
}

void eForest::resetBends(float time) {
    ePoint3 wind = windAt(time);
    for (eForestTree& tree : _trees)
        setRestBend(tree, wind);
}

void eForest::pushTree(int index, const ePoint3& worldPoint) {
    checkIndex(index, "pushed");
    float now = sceneTime();
    // After a push at time 100, one at 110 is still refused and one at 111 passes. The huge
    // negative start value lets the first push through.
    if (!(now - float(PUSH_INTERVAL) > _lastPushTime))
        return;
    eForestTree& tree = _trees[std::size_t(index)];
    ePoint3 local = tree.srp.inverse().transformPoint(worldPoint);
    // Heights are in the tree's own units, so the range grows with its scale. _collisionScale is 0
    // until setupCollision runs, and until then this turns every push away. A refused push does
    // not restart the interval.
    if (local.z < 0.0f || local.z >= _collisionScale)
        return;
    _pushedTree = index;
    _lastPushedTree = index;
    float length = length2D(local);
    // Points from the hit towards the trunk's axis. A hit exactly on the axis has no direction and
    // adds no velocity.
    _pushDirX = length > 0.0f ? -local.x / length : 0.0f;
    _pushDirY = length > 0.0f ? -local.y / length : 0.0f;
    _pushProgress = 0.0f;
    _lastPushTime = now;
}

// The whole push adds half the direction to the velocity within one frame.
void eForest::applyPush(float now) {
    if (_pushedTree < 0)
        return;
    float elapsed = now - _lastPushTime;
    // Adds only the share not applied yet, and the shares sum to 1. Draws at 0.4 and 1.4 frames
    // after the hit add 0.4 and then 0.6, and the second one ends the push.
    float increment = std::min(elapsed, 1.0f) - _pushProgress;
    _pushProgress = elapsed;
    eForestTree& tree = _trees[std::size_t(_pushedTree)];
    tree._velX += _pushDirX * 0.5f * increment;
    tree._velY += _pushDirY * 0.5f * increment;
    if (elapsed > 1.0f)
        _pushedTree = -1;
}

// Works on the bend as x and y, because length and angle cannot be stepped smoothly through an
// upright tree. The wind is the point the spring pulls towards: from rest, with a wind of 0.2 and
// dt 1, velocity and bend both become 0.02.
void eForest::swayStep(eForestTree& tree, const ePoint3& wind, float dt, float damping) const {
    ePoint3 w = windInTreeFrame(tree, wind);
    float bx = tree.bendTheta * std::cos(tree.bendYaw);
    float by = tree.bendTheta * std::sin(tree.bendYaw);
    tree._velX = tree._velX * damping + (w.x - bx) * dt / 10.0f;
    tree._velY = tree._velY * damping + (w.y - by) * dt / 10.0f;
    // Uses the velocity just updated; stepping the bend first would change how the spring behaves.
    bx += tree._velX * dt;
    by += tree._velY * dt;
    tree.bendYaw = std::atan2(by, bx);
    tree.bendTheta = std::sqrt(bx * bx + by * by);
}

eBox3 eForest::treeBox() const {
    // Minimum above maximum marks an empty box, and it is returned like this when there are no
    // trees.
    eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
    for (const eForestTree& tree : _trees)
        box.mergeSphere(tree.srp.transformSphere(_protoSphere));
    return box;
}

void eForest::computeBound() {
    eGroup::computeBound();
    // At this point _bound covers the children once. It has to be copied before treeBox reads
    // _protoSphere and before _bound grows to cover all placements.
    _protoSphere = _bound;
    if (_bound.radius < 0.0f)
        return;
    eBox3 box = treeBox();
    eSphere merged((box.minimum + box.maximum) * 0.5f, -1.0f);
    // merge replaces an empty sphere: start from a point at the box centre, so the centre stays.
    merged.radius = 0.0f;
    if (_trees.empty())
        merged.radius = -1.0f;
    for (const eForestTree& tree : _trees)
        merged.merge(tree.srp.transformSphere(_protoSphere));
    _bound = merged;
}

int eForest::accept(eIsectAction& visitor) {
    return visitor.visitForest(this);
}

int eForest::offerTrees(eIsectAction& action, bool horizontal) {
    if (!_collisionNode)
        return 0;
    eBox3 bounds = action.queryBounds();
    ePoint3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    float reach = (bounds.maximum - bounds.minimum).length() * 0.5f;
    float r = _collisionNode->radius(), h = _collisionNode->height();
    // The farthest a point of the cylinder lies from the centre of its base: about 1.005 for
    // radius 0.1 and height 1. A tree of scale 2 and a reach of 3 give a limit of about 5.01.
    float shape = std::sqrt(r * r + h * h);
    for (int i = 0; i < getTreeCount(); ++i) {
        const eSRP& srp = _trees[std::size_t(i)].srp;
        ePoint3 apart = centre - srp.position;
        if (horizontal)
            apart.z = 0.0f;
        float limit = reach + shape * std::fabs(srp.scale);
        if (limit * limit < apart.dot(apart))
            continue;
        action.visitForestInstance(this, i);
        if (action.hitInNode && !action.findAll)
            return 1;
    }
    return 0;
}

int eForest::acceptTree(eIsectAction& action, int index) {
    if (!_collisionNode || index < 0 || index >= getTreeCount())
        return 0;
    if (eTransform* holder = _collisionNode->getParentTransform()) {
        // The tree's placement is set as the world placement too, so queries take it as world
        // coordinates. The holder keeps it until the next tree is offered or draw resets it.
        holder->setSRP(_trees[std::size_t(index)].srp);
        holder->setWorldSRP(_trees[std::size_t(index)].srp);
    }
    return _collisionNode->accept(action);
}

void eForest::draw(eSceneDraw& context) {
    if (childCount() == 0) {
        eGroup::draw(context);
        return;
    }
    const ePoint3 wind = windAt(context.time);
    // A forest last drawn in frame 10 goes on swaying in frame 11, but in frame 12 it starts from
    // rest, because its springs missed a step.
    if (_lastFrame < context.frameNumber - 1)
        resetBends(context.time);
    _lastFrame = context.frameNumber;
    const std::uint32_t passes = std::uint32_t(context.drawPassMask);
    // Comes before the sway steps so that the new velocity already counts in this draw.
    if (passes & (DRAW_PASS_1 | DRAW_PASS_2))
        applyPush(sceneTime());
    // An environment has lighting on while its subtree draws, so it is switched off for the trees
    // and back on for the nodes that follow.
    const bool unlit = context.getEnvironment() != nullptr;
    if (unlit)
        context.enableLighting(false);
    context.syncWorldMatrix();
    // acceptTree may have left the holder at some tree. Without the reset the cylinder would be
    // placed twice, by that transform and by the matrix of the tree being drawn.
    if ((passes & DRAW_PASS_3) && _collisionNode) {
        if (eTransform* holder = _collisionNode->getParentTransform()) {
            holder->setSRP(eSRP::identity());
            holder->markBoundDirty();
        }
    }
    const float dt = sceneStep();
    // The exponential makes two half steps damp as much as one whole step; a step of 1 keeps about
    // 0.905 of the velocity.
    const float damping = std::exp(-0.1f * dt);
    for (eForestTree& tree : _trees) {
        context.pushMatrix();
        context.multMatrix(tree.srp);
        bool visible = context.testSphere(_protoSphere) != eSceneDraw::OUTSIDE;
        // Trees out of view are advanced too, so they are in step with the wind when they come
        // back into view.
        swayStep(tree, wind, dt, damping);
        if (visible) {
            std::int32_t savedCull = context.cullState;
            context.cullState = eSceneDraw::INSIDE;
            // The world matrix synced earlier lacks this tree's placement and must be worked out
            // again. It is invalidated once more after drawing, since popMatrix takes the
            // placement away.
            context.invalidateWorldMatrix();
            context.syncWorldMatrix();
            eGroup::draw(context);
            context.cullState = savedCull;
            context.invalidateWorldMatrix();
        }
        context.popMatrix();
    }
    if (unlit)
        context.enableLighting(true);
}

void eForest::restoreInitialState(eAnimate* animation) {
    eGroup::restoreInitialState(animation);
    _lastPushTime = -3.37e38f;
    _pushedTree = -1;
    _lastPushedTree = -1;
    _pushDirX = 0.0f;
    _pushDirY = 0.0f;
    _pushProgress = 0.0f;
    // The gust at time 0 is 0, so every tree stands upright again.
    resetBends(0.0f);
    _lastFrame = 0;
}

void eForest::buildCollision(float radius, float height) {
    // Must come first, because treeBox measures the trees with the _protoSphere set here.
    computeBound();
    eBox3 box = treeBox();
    const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                             box.maximum.x, box.maximum.y, box.maximum.z};
    setALBox(new eALBox(this, bounds));
    if (auto* existing = static_cast<eCylNode*>(findNodeOfType(&eCylNode::typeInfo))) {
        existing->setALBox(nullptr);
        // Archives do not keep the cylinder's shape.
        existing->setShape(radius, height);
        _collisionNode = existing;
        if (eGroup* holder = existing->getParent())
            attachChild(holder);
        return;
    }
    // The local references hold the new nodes while they are being attached. _collisionNode is a
    // plain pointer and depends on the cylinder staying in the subtree.
    eRef<eCylNode> cylinder(new eCylNode(radius, height));
    cylinder->setNoCollideFlags(0);
    _collisionNode = cylinder;
    eRef<eTransform> holder(new eTransform(eString("#forest collision xform")));
    attachChild(holder);
    holder->attachChild(cylinder);
}

void eForest::setupCollision(bool keep) {
    _collisionScale = 1.0f;
    // The subtree is not flattened: the scene optimiser does not exist yet.
    if (!keep) {
        // The actor has to leave before buildCollision, or its extent would count in the bound and
        // the box. At most one is detached.
        FirstActor search;
        for (int i = 0; i < childCount() && !search.found; ++i)
            child(i)->traverse(search);
        if (search.found)
            search.found->detach();
    }
    buildCollision(0.1f, 1.0f);
    // Switching off collision for the whole subtree reaches the cylinder too, so its flags are
    // saved and put back. Otherwise queries would lose the one shape that stands for the trees.
    std::uint16_t flags = _collisionNode->getNoCollideFlags();
    turnCollisionOff(this, true, false);
    _collisionNode->setNoCollideFlags(flags);
}

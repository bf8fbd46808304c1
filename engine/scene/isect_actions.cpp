/*
 * Tests a query shape, a sphere or an upright cylinder, against the collision volumes of nodes.
 * iterateColliders sends the action to the nodes in a box's collider list; the visit methods test
 * the node and pass a match to hit, which counts it and tells the touch listener's box. The answer
 * returns the same way: 0 goes on, 1 or 2 ends the walk.
 */
#include "engine/scene/isect_actions.h"

#include "engine/scene/group.h"
#include "engine/scene/node.h"
#include "engine/scene/pivot.h"
#include "engine/scene/transform.h"
#include "engine/world/al_box.h"
#include "lang/math/box.h"

#include <algorithm>
#include <cmath>

namespace {

// The shape (sphere, or cylinder upright on centre) against an axis-aligned box.
bool shapeTouchesBox(const ePoint3& centre, float radius, float height, const eBox3& box) {
    // The clamped value is the box's nearest point, so the difference is 0 within its range:
    // centre.x 5 against 0 to 3 gives 3 - 5 = -2.
    float dx = std::clamp(centre.x, box.minimum.x, box.maximum.x) - centre.x;
    float dy = std::clamp(centre.y, box.minimum.y, box.maximum.y) - centre.y;
    // A negative height marks a sphere; a height of 0 is still a cylinder, a flat disc.
    if (height < 0.0f) {
        float dz = std::clamp(centre.z, box.minimum.z, box.maximum.z) - centre.z;
        return dx * dx + dy * dy + dz * dz <= radius * radius;
    }
    return dx * dx + dy * dy <= radius * radius && box.maximum.z >= centre.z &&
           box.minimum.z <= centre.z + height;
}

// Two shapes overlap when their bounding boxes do; enough for the queries of scripts.
eBox3 shapeBox(const ePoint3& centre, float radius, float height) {
    float bottom = height < 0.0f ? centre.z - radius : centre.z;
    float top = height < 0.0f ? centre.z + radius : centre.z + height;
    return eBox3(ePoint3(centre.x - radius, centre.y - radius, bottom),
                 ePoint3(centre.x + radius, centre.y + radius, top));
}

} // namespace

void eShapeIsectAction::iterateColliders(eALBox* box) {
    if (!box)
        return;
    // A touch report may change the list: walk a copy.
    eArray<eALBoxOwner*> colliders = box->colliders();
    for (eALBoxOwner* collider : colliders) {
        auto* node = dynamic_cast<eNode*>(collider);
        // Owners that are not nodes cannot be visited, and the listener must not report touching
        // itself.
        if (!node || node == _touchListener)
            continue;
        int answer = node->accept(*this);
        if (answer == 1 || answer == 2)
            return;
    }
}

int eShapeIsectAction::hit(eNode* node) {
    ++_hits;
    if (_touchListener && _touchListener->getALBox())
        _touchListener->getALBox()->setTouching(node, true);
    return _findAll ? 0 : 1;
}

int eShapeIsectAction::testBox(eNode* node) {
    eALBox* box = node->getALBox();
    if (!box || !node->isCollidable())
        return 0;
    return shapeTouchesBox(_position, _radius, _height, box->getBox()) ? hit(node) : 0;
}

int eShapeIsectAction::visitNode(eNode* node) {
    return testBox(node);
}

int eShapeIsectAction::visitGroup(eGroup* node) {
    return testBox(node);
}

int eShapeIsectAction::visitTransform(eTransform* node) {
    return testBox(node);
}

int eShapeIsectAction::visitPivot(ePivot* node) {
    return testBox(node);
}

// Only the other shape is widened to its box; the query keeps its round outline.
int eShapeIsectAction::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) {
    return shapeTouchesBox(_position, _radius, _height, shapeBox(centre, radius, height)) ? hit(owner) : 0;
}

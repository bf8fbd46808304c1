/*
 * Restructures node trees by attaching nodes to new parents, and adds small queries and a 3x3
 * picture filter. The moves rely on attachChild taking a node out of its former parent, so they
 * detach nothing themselves. The pivot functions build on createAutoPivot, moveChildren and
 * copyTransformState, and what matters in them is the order in which nodes are attached.
 */
#include "engine/scene/nodes/node_utils.h"

#include "engine/scene/core/pivot.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"

#include <algorithm>
#include <vector>

namespace {

// `above` takes node's place in its parent and holds node. Like every new node it is returned
// without a reference of the caller's (its new parent holds it, if any).
template <class Above>
Above* insertAbove(eNode* node, Above* above) {
    // The new node goes in while node still has its index. With children A, node, B it enters at 1
    // and pushes node to 2; attaching node below it then leaves A, above, B.
    if (eGroup* parent = node->getParent())
        parent->attachChild(above, parent->indexOfChild(node));
    above->attachChild(node, -1);
    return above;
}

} // namespace

void insertAfter(eNode* node, eNode* sibling) {
    eGroup* parent = sibling->getParent();
    parent->attachChild(node, parent->indexOfChild(sibling) + 1);
}

eTransform* insertTransformAbove(eNode* node) {
    return insertAbove(node, new eTransform());
}

ePivot* createAutoPivot() {
    ePivot* pivot = new ePivot();
    pivot->setName(eString("#autoPivot"));
    pivot->setFlags(eNode::INHERIT_SRP, false);
    pivot->setFlags(eNode::INHERIT_ANIM, true);
    pivot->markBoundDirty();
    return pivot;
}

ePivot* insertAutoPivotAbove(eNode* node) {
    return insertAbove(node, createAutoPivot());
}

ePivot* wrapChildrenInAutoPivot(eGroup* group) {
    ePivot* pivot = createAutoPivot();
    // The children move before the pivot is attached; the other way round, the pivot would be one
    // of the children to move.
    moveChildren(pivot, group);
    group->attachChild(pivot, -1);
    return pivot;
}

ePivot* replaceWithAutoPivot(eTransform* transform) {
    ePivot* pivot = createAutoPivot();
    // This also replaces the name "#autoPivot" with the transform's own name.
    copyTransformState(pivot, transform);
    moveChildren(pivot, transform);
    // The emptied transform stays in the parent, right behind the pivot. Without a parent the
    // pivot is returned unattached.
    if (eGroup* parent = transform->getParent())
        parent->attachChild(pivot, parent->indexOfChild(transform));
    return pivot;
}

// Taking child 0 until none is left keeps the order, as each attach shortens source. The target
// must be neither source nor a node below it.
void moveChildren(eGroup* target, eGroup* source) {
    while (source->childCount() > 0)
        target->attachChild(source->child(0), -1);
}

void copyNodeState(eNode* node, const eNode* source) {
    node->setName(source->getName());
    node->setAlpha(source->getAlpha());
    node->setVisCtrl(source->getVisCtrl());
    node->setVisible(source->isVisible());
    node->setEnabled(source->isEnabled());
    // Of the flags set through setFlags only UPDATE is copied, so an auto pivot keeps its own
    // inheritance flags.
    node->setFlags(eNode::UPDATE, source->hasFlags(eNode::UPDATE));
    node->setNoCollideFlags(source->getNoCollideFlags());
}

void copyTransformState(eTransform* transform, const eTransform* source) {
    copyNodeState(transform, source);
    transform->setSRPCtrl(source->getSRPCtrl());
    transform->setSRP(source->getLocalSRP());
}

eNode* findChildOfType(eGroup* group, const eTypeInfo* type) {
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->isKindOf(type))
            return group->child(i);
    return nullptr;
}

// The walk starts at node itself; a null ancestor is never met and gives true.
bool isNotBelow(const eNode* node, const eNode* ancestor) {
    for (const eNode* above = node; above; above = above->getParent())
        if (above == ancestor)
            return false;
    return true;
}

// The list can hold lights from outside the environment's subtree, which are skipped.
eLight* findLightInSubtree(eEnvironment* environment) {
    for (int i = 0; i < environment->lightCount(); ++i)
        if (!isNotBelow(environment->light(i), environment))
            return environment->light(i);
    return nullptr;
}

ePoint3 getLightDirection(eDirectionalLight* light) {
    eTransform* frame = light->getParentTransform();
    // A target overrides the direction field: a parent at (0, 0, 10) and a target at the origin
    // give (0, 0, -1).
    if (eTransform* target = light->getTarget()) {
        ePoint3 from = frame ? frame->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
        ePoint3 direction = target->getWorldSRP().position - from;
        direction.normalize();
        return direction;
    }
    ePoint3 direction = light->direction;
    direction.normalize();
    return frame ? frame->getWorldSRP().rotation.rotate(direction) : direction;
}

bool getStaticVisibility(eCtrl<float>* ctrl, float& value) {
    if (!ctrl) {
        value = 1.0f;
        return true;
    }
    // On false, value is left as it was.
    if (ctrl->isAnimated())
        return false;
    value = ctrl->evaluate(0.0f);
    return true;
}

int toKilobytes(int bytes) {
    return (bytes + 1023) / 1024;
}

// 1048577 bytes round up to 1025 kilobytes and then to 2 megabytes.
int toMegabytes(int bytes) {
    return toKilobytes(toKilobytes(bytes));
}

eFilterKernel makeSmoothingKernel(float centre, float scale) {
    eFilterKernel kernel;
    std::fill(kernel.weights, kernel.weights + 9, (1.0f - centre) * 0.125f);
    kernel.weights[4] = centre;
    kernel.scale = scale;
    return kernel;
}

eFilterKernel makeEmptyKernel() {
    eFilterKernel kernel;
    std::fill(kernel.weights, kernel.weights + 9, 0.0f);
    kernel.scale = 1.0f;
    return kernel;
}

void filter3x3(std::uint8_t* pixels, int width, int height, const eFilterKernel& kernel) {
    if (width <= 0 || height <= 0)
        return;
    // The results need their own buffer, because later pixels still read the unfiltered values of
    // their neighbours.
    std::vector<std::uint8_t> result(std::size_t(width) * std::size_t(height) * 4);
    const float* w = kernel.weights;
    auto at = [&](int x, int y, int channel) -> float {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return float(
            pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(channel)]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                float sum =
                    float(w[0] * at(x - 1, y - 1, c) + w[3] * at(x, y - 1, c) + w[6] * at(x + 1, y - 1, c)) +
                    float(w[1] * at(x - 1, y, c) + w[4] * at(x, y, c) + w[7] * at(x + 1, y, c)) +
                    float(w[2] * at(x - 1, y + 1, c) + w[5] * at(x, y + 1, c) + w[8] * at(x + 1, y + 1, c));
                sum *= kernel.scale;
                // The clamp has to precede the cast, since converting a float outside the byte's
                // range is undefined.
                sum = std::clamp(sum, 0.0f, 255.0f);
                result[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c)] =
                    std::uint8_t(sum);
            }
    std::copy(result.begin(), result.end(), pixels);
}

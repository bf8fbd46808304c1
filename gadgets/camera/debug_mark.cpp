/*
 * Restricts a node to one byte of the layer mask and widens the bounds up its parent chain,
 * stopping before the first switch group, or undoes both.
 */
#include "gadgets/camera/debug_mark.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/nodes/static_switch.h"

#include <algorithm>
#include <cstdint>

namespace {

// Wider than any level, short of overflowing the culling's squared distances.
constexpr float HUGE_RADIUS = 1e15f;

} // namespace

void debugMarkNode(eNode* node, int channel, bool mark) {
    if (!node)
        return;
    // Channel 1 gives shift 8 and mask 0xFF00; a channel of 5 is clamped to 2.
    const int shift = 8 * std::clamp(channel, 0, 2);
    node->setLayerMask(mark ? std::int32_t(0xFFu << shift) : -1);
    for (eNode* n = node; n && !n->isKindOf(&eStaticSwitch::typeInfo); n = n->getParent()) {
        n->setStaticBound(false);
        if (mark) {
            n->setBoundSphere(n->getBound().centre, HUGE_RADIUS);
            n->setStaticBound(true);
        } else {
            n->markBoundDirty();
        }
    }
}

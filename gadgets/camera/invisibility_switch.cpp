#include "gadgets/camera/invisibility_switch.h"

#include "engine/app/net_link.h"
#include "engine/scene/core/player_views.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/environment.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eInvisibilitySwitch, eGroup, eCreate<eInvisibilitySwitch>, eInvisibilitySwitch::meta);

bool eInvisibilitySwitch::isShown() const {
    if (mpGame().netIndex() < 0)
        return visible;
    return visible || int(viewIndex) != playerViews().currentViewIndex;
}

void eInvisibilitySwitch::draw(eSceneDraw& context) {
    if (isShown())
        eGroup::draw(context);
}

void setViewMask(eNode* node, int view) {
    if (!node)
        return;
    std::uint32_t mask = view < 3 ? 0xFFu << (8 * view) : 0xFFFFu;
    node->setLayerMask(std::int32_t(mask));
    // The bound no longer follows the node: a node drawn in one view must not be culled by a
    // bound computed while it was hidden.
    for (eNode* at = node; at; at = at->getParent()) {
        if (at->isKindOf(&eEnvironment::typeInfo) || at->isKindOf(&eScene::typeInfo))
            break;
        at->setStaticBound(true);
        at->setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1000000.0f);
    }
}

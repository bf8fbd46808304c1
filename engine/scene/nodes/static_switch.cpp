/*
 * Updating and drawing each read the current player view index anew and forward to at most one
 * child; a negative index hands the call to eGroup unchanged.
 */
#include "engine/scene/nodes/static_switch.h"

#include "engine/scene/core/player_views.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"

E_TABLE_CLASS_RECORD(eStaticSwitch, eGroup, eCreate<eStaticSwitch>, eStaticSwitch::meta);

void eStaticSwitch::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                                bool parentMoved) {
    int view = playerViews().currentViewIndex;
    if (view < 0) {
        eGroup::updateFrame(animation, step, time, parentWorld, parentMoved);
        return;
    }
    if (view >= childCount())
        return;
    eNode* shown = child(view);
    if (!shown->hasFlags(UPDATE) || !(shown->isEnabled() || isDebugKeyToggled('v')))
        return;
    // The extra reference keeps the child alive until its update returns, even if that update
    // detaches it from this group.
    eRef<eNode> keep(shown);
    shown->updateFrame(animation, step, time, parentWorld, parentMoved);
}

void eStaticSwitch::draw(eSceneDraw& context) {
    int view = playerViews().currentViewIndex;
    if (view < 0) {
        eGroup::draw(context);
        return;
    }
    if (view >= childCount())
        return;
    eNode* shown = child(view);
    // The child needs every bit of the pass mask, not just one of them; a mask of 0 lets any child
    // through.
    std::uint32_t required = std::uint32_t(context.drawPassMask);
    if ((shown->getFlags() & required) == required)
        shown->drawNode(context);
}

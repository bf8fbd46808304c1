/*
 * Draws the debug marker of a navigation point and creates points from code. The marker is drawn
 * after the children, with its own matrix and material state, which is put back before draw()
 * returns.
 */
#include "engine/scene/nodes/navi_point.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/scene_root.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"

E_TABLE_CLASS_RECORD(eNaviPoint, eTransform, eCreate<eNaviPoint>, eTransform::meta);

eNaviPoint::eNaviPoint() {
    setFlags(DRAW_PASS_3, true);
}

void eNaviPoint::draw(eSceneDraw& context) {
    eGroup::draw(context);
    if (!isDebugKeyToggled('?'))
        return;
    context.pushMatrix();
    context.loadBottomMatrix();
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    const ePoint3 p = getLocalSRP().position;
    const ePoint3 post[2] = {p, p + ePoint3(0, 0, 64)};
    context.drawPrimitives(eSceneDraw::LINES, post, 2, ePoint4(1, 0, 0, 1));
    const ePoint3 from = p + ePoint3(0, 0, 32);
    // An unrotated point faces along negative y.
    const ePoint3 facing = getWorldSRP().rotation.rotate(ePoint3(0, -1, 0));
    const ePoint3 to = from + facing * 32.0f;
    // The shaft and two barbs turned back from the tip.
    const ePoint3 side(-facing.y * 8.0f, facing.x * 8.0f, 0.0f);
    // For that facing the tip lies 32 units ahead, and the barbs end 8 units behind it and 8 to
    // either side.
    const ePoint3 back = to - facing * 8.0f;
    const ePoint3 arrow[6] = {from, to, to, back + side, to, back - side};
    context.drawPrimitives(eSceneDraw::LINES, arrow, 6, ePoint4(1, 0, 1, 1));
    context.resetStateCache();
    context.popMatrix();
}

// Without a current scene, or with a root that is no group, the point belongs to nothing and the
// caller must take care of it.
eNaviPoint* createNaviPoint(float x, float y, float z, const eString& name) {
    eNaviPoint* point = new eNaviPoint;
    point->setName(name);
    eSRP srp = point->getLocalSRP();
    srp.position = ePoint3(x, y, z);
    point->setSRP(srp);
    point->setFlags(eNode::BOUND_DIRTY, true);
    eNode* root = currentSceneRoot();
    if (root && root->isKindOf(&eGroup::typeInfo))
        static_cast<eGroup*>(root)->attachChild(point);
    return point;
}

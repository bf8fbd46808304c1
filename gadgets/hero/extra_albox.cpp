/*
 * Keeps a tall collider-gathering box around an actor and answers from it whether the ground below
 * has ended. begin builds the box under a group attached to the actor and queues its axis list
 * entry, update moves its centre along, and end detaches the group again. checkPrecipice runs a
 * cylinder query over the colliders that the box holds, so its answer depends on the box having
 * been centred on the actor. PRECIPICE triangles only set flags in the query, while other
 * triangles are reported as hits.
 */
#include "gadgets/hero/extra_albox.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eExtraAlbox, Gadget, eCreate<eExtraAlbox>, eExtraAlbox::meta);

namespace {

constexpr std::uint32_t PRECIPICE = 0x12;
constexpr int HERO_KIND = 32;

// The column below the hero: PRECIPICE triangles are sorted by height and are no hit; anything else
// touched is ground.
class PrecipiceQuery final : public eCylinderIsectAction {
public:
    PrecipiceQuery(float radius, float height, const ePoint3& centre, float level)
        : eCylinderIsectAction(radius, height, centre.x, centre.y, centre.z), _level(level),
          _top(centre.z + height / 2.0f) {}

    int visitTriMesh(eTriMesh* mesh) override {
        // A frozen mesh is answered before its triangles are looked at, so it counts neither as
        // ground nor as a precipice.
        if (mesh->getFlags() & eNode::FROZEN)
            return 1;
        if (int answer = filterNode(mesh))
            return answer;
        return visitCollisionMesh(mesh, mesh);
    }
    // The asker's own actor is no ground.
    int visitActor(ePivot* actor) override {
        if (filterActor(actor))
            return 0;
        return eCylinderIsectAction::visitActor(actor);
    }
    int onShapeTriangle(eNode* owner, eTriMesh* mesh, const ePoint3 (&corners)[3]) override {
        eMaterial* material = mesh->getMaterial();
        // A mesh without a material counts as ordinary ground.
        if (!material || material->surface.kind != PRECIPICE)
            return report(owner);
        // The triangle's highest corner decides, even if that corner lies outside the column. With
        // the actor at height 500 the level is 400: a highest corner at 450 sets above, one at 350
        // sets below.
        float highest = std::min(_top, std::max({corners[0].z, corners[1].z, corners[2].z}));
        (highest >= _level ? above : below) = true;
        return -1;
    }

    bool above = false;
    bool below = false;

private:
    float _level;
    float _top;
};

} // namespace

eExtraAlbox::eExtraAlbox() = default;

eExtraAlbox::~eExtraAlbox() = default;

// Here h is a half height: r = 350 and h = 20000 around the origin give a box from -20000 to 20000
// in z. checkPrecipice uses the same h as the full height of its cylinder, which therefore fits
// into the lower half.
void eExtraAlbox::boundsAround(float bounds[6]) const {
    ePoint3 at = owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    const float half[3] = {r, r, h};
    const float centre[3] = {at.x, at.y, at.z};
    for (int i = 0; i < 3; ++i) {
        bounds[i] = centre[i] - half[i];
        bounds[i + 3] = centre[i] + half[i];
    }
}

Actor* eExtraAlbox::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Without an owner no group is made, and box() stays null.
    if (!owner)
        return result;
    float bounds[6];
    boundsAround(bounds);
    _group = new eGroup(eString::format("$eExtraAlbox of %s", name().c_str()));
    new eALBox(_group.get(), bounds);
    owner->attachChild(_group.get());
    // Queries never collide with the box's own node: it only gathers colliders.
    _group->setNoCollideFlags(255);
    _group->setFlags(eNode::UPDATE, false);
    _group->setEnabled(false);
    if (eScene* scene = eScene::current()) {
        eRef<AxisListEntryRequest> request(new AxisListEntryRequest(this, _group.get(), bounds));
        scene->collisionMgr().addRequest(request.get());
    }
    return result;
}

// The group leaves the actor before the reference is dropped; afterwards box() answers null again.
void eExtraAlbox::end(Actor* owner, State* state) {
    if (_group)
        _group->detach();
    _group = nullptr;
    Gadget::end(owner, state);
}

void eExtraAlbox::update(eAnimate* animation) {
    Gadget::update(animation);
    recentre();
}

// Sets the full bounds again, so changed values of r and h take effect here; recentre only moves
// the centre.
void eExtraAlbox::restart() {
    Gadget::restart();
    eALBox* extra = box();
    if (!extra)
        return;
    float bounds[6];
    boundsAround(bounds);
    extra->setBounds(ePoint3(bounds[0], bounds[1], bounds[2]), ePoint3(bounds[3], bounds[4], bounds[5]));
}

void eExtraAlbox::recentre() {
    if (eALBox* extra = box(); extra && owner())
        extra->setCenter(owner()->getWorldSRP().position);
}

int eExtraAlbox::checkPrecipice(float elapsed, float speed) {
    // The span is 60 at speed 0 and 60 / |speed| otherwise, so the sign of the speed does not
    // matter and speed 2 gives 30.
    float span = speed == 0.0f ? 60.0f : 60.0f / std::fabs(speed);
    // With a span of 30 and 15 elapsed the factor is 0.5, which makes a radius of 350 into 175.
    // The lower limit keeps the cylinder from vanishing: 350 ends at 5.
    float shrink = std::clamp((span - elapsed) / span, 1.0f / 70.0f, 1.0f);
    ePoint3 at = owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    // The centre lies h / 2 below the actor, so the column starts at the actor's position and
    // reaches down by h.
    PrecipiceQuery query(r * shrink, h, at - ePoint3(0.0f, 0.0f, h / 2.0f), at.z - 100.0f);
    query.setCollisionKind(HERO_KIND);
    // One ground hit must not end the search, since a PRECIPICE triangle met later can still
    // change the answer.
    query.setFindAll(true);
    query.ignoredNode = owner();
    query.iterateColliders(box());
    // A near precipice outranks everything else, even ordinary ground touched in the same column.
    if (query.above)
        return PRECIPICE_ABOVE;
    return !query.below && !query.hasHit() ? NOTHING_BELOW : GROUND;
}

eALBox* eExtraAlbox::box() const {
    return _group ? _group->getALBox() : nullptr;
}

int eExtraAlbox::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("r", propertyOffset(&eExtraAlbox::r), 350.0f);
        e->enumFloatProp("h", propertyOffset(&eExtraAlbox::h), 20000.0f);
    } else if (msg->name() == "quickLoadNotification" && object->isKindOf(&eExtraAlbox::typeInfo)) {
        // Centres the box at once instead of waiting for the next update. This message ends here,
        // while an enum message goes on to the Gadget handler.
        static_cast<eExtraAlbox*>(object)->recentre();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

/*
 * Runs a flock inside a box around its owner. begin creates the members, scatters them together
 * with the owner's other child actors and records them in members; update then steers them one
 * after the other through updateMember. The steering sums pushes from neighbours, walls and hero,
 * blends the result into the old heading and moves the member along it. Members do not inherit
 * their parent's transform, so their local positions are compared directly with the world-space
 * box. onStateEnter must have noted the owner's position before the first update.
 */
#include "gadgets/ai/boids.h"

#include "engine/anim/animate.h"
#include "engine/scene/nodes/scene_actions.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

E_TABLE_CLASS_RECORD(eBoids, Gadget, eCreate<eBoids>, eBoids::meta);

namespace {

void loadMemberActor(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    result = node.get();
}

// A member standing on a wall (a box of no size puts it there) gets no push from that wall rather
// than an infinite one, which would make its position NaN.
float inverse(float d) {
    return d != 0.0f ? 1.0f / d : 0.0f;
}

// A vector without length comes back unchanged, since dividing by 0 would spread NaN into headings
// and positions.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

} // namespace

// The name is pasted between quotes into script text, so characters that could end the string or
// escape its closing quote are refused, and text is then left untouched.
bool eBoids::memberScript(const eString& model, eString& text) {
    const char* name = model.c_str();
    if (std::strpbrk(name, "\"\\\r\n"))
        return false;
    text = eString(
        (std::string("?simulated actor rybeczka { prop misc.mesh = \"") + name + "\" prop misc.xref = true }")
            .c_str());
    return true;
}

// Builds one prototype and clones it numBoids times under the owner. The steps after each errorf
// count on it not returning, as they would otherwise go on with a missing prototype.
void eBoids::createMembers() {
    Actor* me = owner();
    // Without members to make no prototype is needed.
    if (!me || numBoids <= 0)
        return;
    eString text;
    if (!memberScript(boidName, text))
        errorf("boidName \"%s\" may not hold a quote, a backslash or a line break", boidName.c_str());
    eRef<eRefCounter> made = theFactory.getUnique(text.c_str(), loadMemberActor);
    if (!made || !made->isKindOf(&Actor::typeInfo))
        errorf("boidName \"%s\" makes no actor", boidName.c_str());
    _prototype = static_cast<Actor*>(made.get());
    // Script and collision are switched off before the loop, so that the cloning starts from the
    // changed prototype.
    if (useXrefProxy)
        _prototype->setScript(nullptr);
    turnCollisionOff(_prototype.get(), true, true);
    for (int i = 0; i < numBoids; ++i) {
        eCloner cloner;
        auto* copy = static_cast<eNode*>(cloner.clone(_prototype.get()));
        me->attachChild(copy, -1);
    }
}

Actor* eBoids::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    members.clear();
    if (!owner)
        return result;
    // boidName has no property offset in meta, so it is fetched here from the state that declares
    // the gadget, or from the owner's script when no state is given.
    if (const State* declaring = state ? state : owner->script())
        boidName = declaring->getGadgetProperty(owner, this, "boidName", boidName);
    turnCollisionOff(owner, true, true);
    const ePoint3 at = owner->getWorldSRP().position;
    boxMin = ePoint3(minX, minY, minZ) + at;
    boxMax = ePoint3(maxX, maxY, maxZ) + at;
    // Has to come before the loop over the children, which is what places the new copies and
    // enters them as members.
    createMembers();
    const ePoint3 size = boxMax - boxMin;
    for (int i = 0; i < owner->childCount(); ++i) {
        eNode* child = owner->child(i);
        if (!child || !child->isKindOf(&Actor::typeInfo))
            continue;
        auto* actor = static_cast<Actor*>(child);
        // Drawn in separate statements to fix their order; swapping them or their axes changes
        // where everyone starts for a given seed.
        float r1 = randFloat(), r2 = randFloat(), r3 = randFloat();
        ePoint3 p(boxMin.x + size.x * r3, boxMin.y + size.y * r2, boxMin.z + size.z * r1);
        // A start within 32 units of a side wall moves separation units inwards: in a box from 0
        // to 1000 with separation 200, x 20 becomes 200 and x 980 becomes 800.
        if (p.x < boxMin.x + 32.0f)
            p.x = boxMin.x + separation;
        if (p.x > boxMax.x - 32.0f)
            p.x = boxMax.x - separation;
        if (p.y < boxMin.y + 32.0f)
            p.y = boxMin.y + separation;
        if (p.y > boxMax.y - 32.0f)
            p.y = boxMax.y - separation;
        // Flat flocks start on the floor of the box. Otherwise a height within 16 units of floor
        // or ceiling becomes the middle, so z 10 in a box from 0 to 400 becomes 200.
        if (run2D)
            p.z = boxMin.z;
        else if (p.z < boxMin.z + 16.0f || p.z > boxMax.z - 16.0f)
            p.z = (boxMin.z + boxMax.z) * 0.5f;
        // The members are moved by updateMember from now on, in world coordinates, so neither a
        // transform controller nor the parent may add to their position.
        actor->setSRPCtrl(nullptr);
        actor->setFlags(eNode::INHERIT_SRP, false);
        eSRP srp = actor->getLocalSRP();
        srp.position = p;
        srp.scale = boidsScale;
        actor->setSRP(srp);
        actor->setInitialSRP(eSRP(boidsScale, eQuat::identity(), p));
        members.push_back(Member{ePoint3(0.0f, -1.0f, 0.0f), 1.0f, eRef<Actor>(actor)});
    }
    return result;
}

// Without this the first update would take the whole way from an old position as the owner's
// movement.
void eBoids::onStateEnter(State* entered) {
    Gadget::onStateEnter(entered);
    if (owner())
        lastOwnerPosition = owner()->getWorldSRP().position;
}

// Fills the shared neighbours array, which the next call overwrites. When it is full the search
// ends, so in a crowd the members with the lowest indices count, not the nearest ones.
int eBoids::findNeighbours(int n) {
    neighbourCount = 0;
    const ePoint3 p = members[std::size_t(n)].node->getLocalSRP().position;
    for (int k = 0; k < int(members.size()) && neighbourCount < MAX_NEIGHBOURS; ++k)
        if (k != n &&
            (members[std::size_t(k)].node->getLocalSRP().position - p).length() < boidsNeighbourhood)
            neighbours[neighbourCount++] = k;
    return neighbourCount;
}

void eBoids::update(eAnimate* animation) {
    Actor* me = owner();
    if (!me)
        return;
    // The cap keeps a long frame from throwing members far across the box.
    float s = std::min(animation ? animation->frameStep() : 0.0f, 1.1f);
    ePoint3 carry(0.0f, 0.0f, 0.0f);
    // Only a flock with a boidName takes its box along with the owner; otherwise the box stays
    // where begin put it.
    if (!boidName.isEmpty()) {
        const ePoint3 at = me->getWorldSRP().position;
        boxMin = ePoint3(minX, minY, minZ) + at;
        boxMax = ePoint3(maxX, maxY, maxZ) + at;
        carry = at - lastOwnerPosition;
        lastOwnerPosition = at;
    }
    Actor* hero = runtimeLink().currentHero();
    // This test follows the box update on purpose: the owner's position is kept current while the
    // flock rests, so no large carry builds up.
    if (!hero || members.size() < 2)
        return;
    const ePoint3 h = hero->getWorldSRP().position;
    // Members are changed in place, so later ones already react to the new positions and headings
    // of earlier ones. The order is part of the behaviour.
    for (int i = 0; i < int(members.size()); ++i)
        updateMember(i, s, h, carry);
}

void eBoids::updateMember(int index, float s, const ePoint3& hero, const ePoint3& carry) {
    Member& m = members[std::size_t(index)];
    Actor* node = m.node.get();
    ePoint3 p = node->getLocalSRP().position;
    ePoint3 heading = m.heading;

    ePoint3 apart(0, 0, 0), together(0, 0, 0), along(0, 0, 0);
    int n = findNeighbours(index);
    for (int j = 0; j < n; ++j) {
        const Member& other = members[std::size_t(neighbours[j])];
        ePoint3 pk = other.node->getLocalSRP().position;
        ePoint3 d = p - pk;
        float q = d.dot(d);
        // Dividing by the squared distance leaves a push of 1 / distance, for example 0.1 at 10
        // units. From 1 unit inwards the plain difference is used, so the push cannot grow beyond
        // 1 and is 0 for two members at the same spot.
        apart += q <= 1.0f ? d : d * (1.0f / q);
        together += pk - p;
        along += other.heading;
    }
    if (n > 0) {
        together = unit(together * (1.0f / float(n)));
        along = unit(along * (1.0f / float(n)));
    }
    ePoint3 walls(0, 0, 0);
    if (!wrap) {
        // The two walls of an axis push in opposite directions and cancel in the middle. In a box
        // from 0 to 100, x 2 gives 1/2 - 1/98, about 0.49, back towards the inside.
        walls = ePoint3(inverse(p.x - boxMin.x) + inverse(p.x - boxMax.x),
                        inverse(p.y - boxMin.y) + inverse(p.y - boxMax.y),
                        inverse(p.z - boxMin.z) + inverse(p.z - boxMax.z));
        if (walls.length() > 0.5f)
            m.speed -= 0.01f;
        else if (m.speed < 1.0f)
            m.speed += 0.01f;
    }
    ePoint3 flight(0, 0, 0);
    float d = (hero - p).length();
    if (d < heroRadius) {
        ePoint3 away = p - hero;
        float q = away.dot(away);
        flight = q > 0.0f ? away * (1.0f / q) : away;
        // With an influence of 32, a hero 256 units away adds 0.125 to the speed in each update,
        // and one at 32 units or closer adds the full 1. A distance of 0 divides to infinity,
        // which the clamp also turns into 1.
        m.speed += std::clamp(heroVelocityInfluence / d, 0.01f, 1.0f);
    } else if (m.speed > 1.0f) {
        m.speed -= 0.01f;
    }
    ePoint3 v = walls * boundInfluence + apart * separation + together * coehesion + along * alignment +
                flight * heroInfluence + carry;
    if (run2D)
        v.z = 0.0f;
    // Only the direction of the sum survives; its size has no effect on the speed. With a step of
    // 0 the vector stays zero and does not steer.
    v = unit(v * s);
    // Positive when the wanted direction opposes the heading. At step 1 and with factors 0.04 and
    // 0.3, a complete reversal adds 0.04 to the speed and flying straight on takes away 0.3.
    float c = -v.dot(heading) * s;
    if (c > 0.0f)
        c *= hardTurnSpeedIncrease;
    else if (c < 0.0f)
        c *= easyTurnSpeedDecrease;
    // With a positive zDirectionSpeedChange, climbing costs speed and diving gains it. The clamp
    // comes last and so bounds all the changes made above.
    m.speed =
        std::clamp(m.speed + c - s * zDirectionSpeedChange * heading.z, minVelocityFactor, maxVelocityFactor);
    // The share of the index gives every member a slightly different rate, 0.25 more for member
    // 25, so that their animations drift apart.
    node->animation()->setRate(m.speed * animRateFactor + float(index) / 100.0f, 0.0f);
    // With dirInterpolation 0.1 nine tenths of the old heading remain, which makes the turns
    // gradual. The result is brought back to length 1 below, so that the speed alone decides how
    // far a member moves.
    ePoint3 next = heading * (1.0f - dirInterpolation) + v * dirInterpolation;
    next.z *= run2D ? 0.0f : zDirectionDumper;
    next = unit(next);
    // Adding the width instead of jumping to the edge keeps the overshoot: in a box from 0 to
    // 1000, x 1005 becomes 5. The height is not wrapped. The move comes afterwards, so a member
    // may stand outside until its next update.
    if (wrap) {
        float width = boxMax.x - boxMin.x, depth = boxMax.y - boxMin.y;
        if (p.x < boxMin.x)
            p.x += width;
        else if (p.x > boxMax.x)
            p.x -= width;
        if (p.y < boxMin.y)
            p.y += depth;
        else if (p.y > boxMax.y)
            p.y -= depth;
    }
    p += next * (s * velocity * m.speed);
    if (!wrap) {
        // Keeping 1 unit away from the walls also keeps each wall's push at 1 or less in the next
        // update.
        p.x = std::min(std::max(p.x, boxMin.x + 1.0f), boxMax.x - 1.0f);
        p.y = std::min(std::max(p.y, boxMin.y + 1.0f), boxMax.y - 1.0f);
        p.z = std::min(std::max(p.z, boxMin.z + 1.0f), boxMax.z - 1.0f);
    }
    m.heading = next;
    eSRP srp = node->getLocalSRP();
    srp.position = p;
    const ePoint3 up(0.0f, 0.0f, 1.0f);
    // A heading of (0, -1) gives about two pi, a full turn of 65536 units, which fits a model that
    // faces -Y when unrotated.
    auto yawTurns = std::int32_t((std::atan2(next.x, next.y) + 3.14159f) * 10430.378f);
    eQuat rotation = eQuat::fromAxisAngle16(up, yawTurns);
    // Affects only how far the body tilts, not the path: a factor of 0 keeps the member level
    // while it climbs or dives.
    float z = next.z * (next.z > 0.0f ? directionUpAlignFactor : directionDownAlignFactor);
    float w = std::sqrt(next.x * next.x + next.y * next.y);
    // For an almost vertical heading there is no usable horizontal direction, so only the yaw is
    // applied.
    if (w > 0.0001f) {
        ePoint3 axis = unit(rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f)));
        auto pitchTurns = std::int32_t((std::atan2(-w, z) + 1.570795f) * 10430.378f);
        rotation = rotation * eQuat::fromAxisAngle16(axis, pitchTurns);
    }
    // A fifth of the former rotation is kept to smooth out jerks.
    srp.rotation = quatSlerp(rotation, node->getWorldSRP().rotation, 0.2f);
    node->setSRP(srp);
    node->markBoundDirty();
}

int eBoids::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        using B = eBoids;
        struct FloatProp {
            const char* name;
            float B::*field;
            float value;
        };
        // Each row ties a script name to its field and default, so a plain float property needs
        // just one more row here.
        static const FloatProp FLOATS[] = {
            {"separation", &B::separation, 200.0f},
            {"coehesion", &B::coehesion, 0.9f},
            {"alignment", &B::alignment, 0.36f},
            {"dirInterpolation", &B::dirInterpolation, 0.1f},
            {"boidsNeighbourhood", &B::boidsNeighbourhood, 512.0f},
            {"heroRadius", &B::heroRadius, 256.0f},
            {"heroInfluence", &B::heroInfluence, 512.0f},
            {"heroVelocityInfluence", &B::heroVelocityInfluence, 32.0f},
            {"boundInfluence", &B::boundInfluence, 1024.0f},
            {"hardTurnSpeedIncrease", &B::hardTurnSpeedIncrease, 0.04f},
            {"easyTurnSpeedDecrease", &B::easyTurnSpeedDecrease, 0.3f},
            {"maxVelocityFactor", &B::maxVelocityFactor, 2.0f},
            {"minVelocityFactor", &B::minVelocityFactor, 0.5f},
            {"velocity", &B::velocity, 20.0f},
            {"animRateFactor", &B::animRateFactor, 1.0f},
            {"zDirectionDumper", &B::zDirectionDumper, 0.9f},
        };
        for (const FloatProp& f : FLOATS)
            e->enumFloatProp(f.name, propertyOffset(f.field), f.value);
        e->enumIntProp("animUp", propertyOffset(&B::animUp), 0);
        e->enumIntProp("animDown", propertyOffset(&B::animDown), 0);
        e->enumFloatProp("directionUpAlignFactor", propertyOffset(&B::directionUpAlignFactor), 1.0f);
        e->enumFloatProp("directionDownAlignFactor", propertyOffset(&B::directionDownAlignFactor), 1.0f);
        e->enumFloatProp("zDirectionSpeedChange", propertyOffset(&B::zDirectionSpeedChange), 1.0f);
        e->enumBoolProp("run2D", propertyOffset(&B::run2D), false);
        e->enumBoolProp("wrap", propertyOffset(&B::wrap), true);
        e->enumFloatProp("beginBlendRange", propertyOffset(&B::beginBlendRange), 150.0f);
        e->enumFloatProp("minX", propertyOffset(&B::minX), 0.0f);
        e->enumFloatProp("minY", propertyOffset(&B::minY), 0.0f);
        e->enumFloatProp("minZ", propertyOffset(&B::minZ), 0.0f);
        e->enumFloatProp("maxX", propertyOffset(&B::maxX), 0.0f);
        e->enumFloatProp("maxY", propertyOffset(&B::maxY), 0.0f);
        e->enumFloatProp("maxZ", propertyOffset(&B::maxZ), 0.0f);
        e->enumFloatProp("boidsScale", propertyOffset(&B::boidsScale), 1.0f);
        e->enumIntProp("numBoids", propertyOffset(&B::numBoids), 8);
        // The offset -1 marks that no field is tied to this property; begin reads it by name.
        e->enumStringProp("boidName", -1, "");
        e->enumBoolProp("useXrefProxy", propertyOffset(&B::useXrefProxy), true);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

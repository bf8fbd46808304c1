/*
 * Runs the magnet weapon: each update measures the free distance ahead of the hero, bends the
 * trunk by it and, on the machine that decides, lets the magnet act within that distance. begin
 * has to run first, since it fills the table of managers by player slot and the two parallel trunk
 * lists that the later steps read. The sphere query lets the base class's collision test descend
 * only into accepted actors, and gathers the weapons to disarm for attract to message afterwards.
 * Draining other heroes shares one cooldown, counted in seconds.
 */
#include "gadgets/items/magnet.h"

#include "engine/anim/animate.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tracer.h"
#include "gadgets/hero/extra_albox.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/power_up_manager_mp.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

E_TABLE_CLASS_RECORD(eMagnet, Gadget, eCreate<eMagnet>, eMagnet::meta);

namespace {

constexpr float DEGREES_PER_RADIAN = 180.0f / std::numbers::pi_v<float>;

// The thrown weapons a magnet disarms.
constexpr const char* DISARMED_KINDS[] = {"Mine", "Skorpion", "AutoMissile", "BombaRzucana", "PowerGlove"};

ePoint3 positionOf(const Actor* actor) {
    return actor->getWorldSRP().position;
}

// An actor faces along its local negative y axis, so that axis turned by the world rotation is the
// facing.
ePoint3 facingOf(const Actor* actor) {
    return actor->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
}

const char* sourceFileName() {
    const char* path = __FILE__;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

// ---- eMagnetIA ----

eMagnetIA::eMagnetIA(const ePoint3& centre, float radius, Actor* owner)
    : eSphereIsectAction(centre, radius), _owner(owner) {
    // Every actor in the cone counts, not only the first one met.
    setFindAll(true);
    setTouchListener(owner);
}

// Decides per actor whether the base class may test it. While an accepted actor is being visited
// _inActor is set, which opens the overrides below for its parts; actors nested inside it are
// skipped. A medal goes to the contact test only, and a weapon is also listed in disarmed.
int eMagnetIA::visitActor(ePivot* pivot) {
    if (_inActor || !pivot->isKindOf(&Actor::typeInfo))
        return 0;
    auto* actor = static_cast<Actor*>(pivot);
    if (!_owner || !eMagnet::inCone(_owner, actor))
        return 0;
    bool passes = actor->isScriptKindOf("Medal");
    for (const char* kind : DISARMED_KINDS) {
        // Testing passes first means an actor matching several kinds is listed once per visit, and
        // one that is also a medal is not listed at all.
        if (!passes && actor->isScriptKindOf(kind)) {
            disarmed.push_back(actor);
            passes = true;
        }
    }
    if (!passes)
        return 0;
    _inActor = true;
    const int answer = eSphereIsectAction::visitActor(pivot);
    _inActor = false;
    return answer;
}

// This and the similar overrides below share one gate. Without it, scenery inside the sphere would
// be tested and reported as contacts of the hero.
int eMagnetIA::visitNode(eNode* node) {
    return _inActor ? eSphereIsectAction::visitNode(node) : 0;
}

int eMagnetIA::visitGroup(eGroup* node) {
    return _inActor ? eSphereIsectAction::visitGroup(node) : 0;
}

int eMagnetIA::visitTransform(eTransform* node) {
    return _inActor ? eSphereIsectAction::visitTransform(node) : 0;
}

int eMagnetIA::visitPivot(ePivot* node) {
    return _inActor ? eSphereIsectAction::visitPivot(node) : 0;
}

int eMagnetIA::visitTriMesh(eTriMesh* node) {
    return _inActor ? eSphereIsectAction::visitTriMesh(node) : 0;
}

int eMagnetIA::visitCylNode(eCylNode* node) {
    return _inActor ? eSphereIsectAction::visitCylNode(node) : 0;
}

int eMagnetIA::visitSphNode(eSphNode* node) {
    return _inActor ? eSphereIsectAction::visitSphNode(node) : 0;
}

int eMagnetIA::visitForest(eForest* node) {
    return _inActor ? eSphereIsectAction::visitForest(node) : 0;
}

int eMagnetIA::visitForestInstance(eForest* node, int instance) {
    return _inActor ? eSphereIsectAction::visitForestInstance(node, instance) : 0;
}

int eMagnetIA::visitNPCMap(eNode* map) {
    return _inActor ? eSphereIsectAction::visitNPCMap(map) : 0;
}

// ---- eMagnet ----

eMagnet::eMagnet() = default;
eMagnet::~eMagnet() = default;

Actor* eMagnet::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!extraAlbox)
        errorf("prop .extraAlbox not configured.");
    if (!eggsFactory || !eggsFactory->isKindOf(&eEggsFactory::typeInfo))
        errorf("prop .eggsFactory not configured.");

    // A slot stays null when its player has no hero, so every later use of managers has to test
    // it.
    std::fill(std::begin(managers), std::end(managers), nullptr);
    Actor* heroes[MAX_PLAYERS] = {};
    const int players = std::min(heroItemServices().playerHeroes(heroes, MAX_PLAYERS), MAX_PLAYERS);
    myIndex = -1;
    for (int slot = 0; slot < players; ++slot) {
        if (!heroes[slot])
            continue;
        Gadget* found = heroes[slot]->findGadget(&ePowerUpManagerMP::typeInfo);
        if (!found)
            errorf("Cannot find ePowerUpManagerMP gadget in hero %s", sourceFileName());
        managers[slot] = static_cast<ePowerUpManagerMP*>(found);
        if (heroes[slot] == owner)
            myIndex = slot;
    }
    if (myIndex < 0)
        errorf("Fatal error !");

    auto* pool = static_cast<eEggsFactory*>(eggsFactory);
    // The trunk belongs to the last egg: a pool of 8 gives index 7. An empty pool gives no egg,
    // and the node search below then ends in the error.
    Actor* egg = pool->eggCount() > 0 ? pool->getIthEgg(pool->eggCount() - 1) : nullptr;
    trunkNodes.clear();
    trunkControllers.clear();
    for (int i = 0; i < TRUNK_NODES; ++i) {
        char name[32];
        // The first node has a name of its own and the rest are numbered with two digits, so i = 3
        // looks for +BoneTraba1_03.
        if (i == 0)
            std::snprintf(name, sizeof name, "+Traba");
        else
            std::snprintf(name, sizeof name, "+BoneTraba1_%.2d", i);
        eNode* node = egg ? findNode(egg, eString(name)) : nullptr;
        if (!node || !node->isKindOf(&eTransform::typeInfo)) {
            if (i == 0)
                errorf("%s", "Cannot find xfrom %s!");
            errorf("Cannot find xfrom %s!", name);
        }
        eExtraPosMultiCtrl* ctrl = ensureExtraPosCtrl(static_cast<eTransform*>(node));
        // The trunk moves by world offsets.
        ctrl->scaleMode = false;
        // begin can run again on the same nodes, so a bend left from before is cleared.
        ctrl->worldOffset = ePoint3(0.0f, 0.0f, 0.0f);
        trunkNodes.push_back(static_cast<eTransform*>(node));
        trunkControllers.emplace_back(ctrl);
    }
    return result;
}

void eMagnet::restart() {
    Gadget::restart();
    cooldown = 0.0f;
}

void eMagnet::update(eAnimate* animation) {
    Gadget::update(animation);
    // The frame step counts frames while step and the cooldown work in seconds, hence the
    // division. Without an animation one frame is assumed.
    step((animation ? animation->frameStep() : 1.0f) / eAnimate::FRAMES_PER_SECOND);
}

eALBox* eMagnet::queryBox() const {
    return extraAlbox && extraAlbox->isKindOf(&eExtraAlbox::typeInfo)
               ? static_cast<eExtraAlbox*>(extraAlbox)->box()
               : nullptr;
}

float eMagnet::reach() {
    Actor* me = owner();
    eALBox* box = queryBox();
    if (!me || !box)
        return REACH;
    // The ray starts 64 above the hero's position.
    const ePoint3 from = positionOf(me) + ePoint3(0.0f, 0.0f, RAISE);
    eClosestDistanceTracer tracer(TRACE_KIND);
    return tracer.traceDistance(box, from, from + facingOf(me) * REACH);
}

void eMagnet::moveTrunk(float d) {
    // The bend grows with the square of the nearness. At d = 350, near is 0.5, f is 0.25 and the
    // weight is 0.85; at the full reach of 700, f is 0, so all offsets become zero and the weight
    // is 1.
    const float near = d < REACH ? 1.0f - d / REACH : 0.0f;
    const float f = near * near;
    const float weight = 1.0f - 0.6f * f;
    ePoint3 acc(0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i + 1 < trunkNodes.size() && i + 1 < trunkControllers.size(); ++i) {
        const ePoint3 here = trunkNodes[i]->getWorldSRP().position - trunkControllers[i]->worldOffset;
        const ePoint3 next = trunkNodes[i + 1]->getWorldSRP().position - trunkControllers[i + 1]->worldOffset;
        // Each joint's offset carries over into the next, scaled by f again. Node 0 is never moved
        // and acts as the anchor.
        acc = (acc + here - next) * f;
        trunkControllers[i + 1]->worldOffset = acc;
        trunkControllers[i + 1]->scaleFactor = weight;
    }
}

bool eMagnet::inCone(const Actor* o, const Actor* x) {
    const ePoint3 b = facingOf(o);
    const ePoint3 d = positionOf(x) - positionOf(o);
    float a = std::fabs(std::atan2(d.y, d.x) - std::atan2(b.y, b.x)) * DEGREES_PER_RADIAN;
    // Folds the difference into 0 to 180. Headings of 170 and -170 differ by 340, which becomes 20
    // and lies within the cone.
    if (a > 180.0f)
        a = 360.0f - a;
    return a <= CONE_DEGREES;
}

void eMagnet::step(float dt) {
    if (!owner())
        return;
    // The reach and the trunk are worked out on every machine, because they are visible; only the
    // effects below are left to a game that is not networked or to a machine that is not a client.
    const float d = reach();
    moveTrunk(d);
    const bool decides = mpGame().netIndex() < 0 || !mpGame().isClient();
    if (!decides || myIndex < 0 || !managers[myIndex] || !managers[myIndex]->magnetActive)
        return;
    attract(d, dt);
}

void eMagnet::attract(float d, float dt) {
    Actor* me = owner();
    eMagnetIA query(positionOf(me), d, me);
    query.iterateColliders(queryBox());
    // Disarming happens on every update the magnet is active; the cooldown below holds back only
    // the draining.
    for (Actor* actor : query.disarmed)
        sendMsg(actor, "dissarm");

    // Clamping gives exactly 0 once the time has run out, which makes the comparison with 0 below
    // reliable.
    cooldown = std::max(cooldown - dt, 0.0f);
    if (cooldown != 0.0f)
        return;
    Actor* heroes[MAX_PLAYERS] = {};
    const int players = std::min(heroItemServices().playerHeroes(heroes, MAX_PLAYERS), MAX_PLAYERS);
    for (int slot = 0; slot < players; ++slot) {
        Actor* other = heroes[slot];
        if (!other || other == me || !other->hasFlags(eNode::ENABLED) || !managers[slot])
            continue;
        if (!((positionOf(other) - positionOf(me)).length() < d) || !inCone(me, other))
            continue;
        // The wait starts as soon as a hero is in reach, even one with no energy left. The loop
        // goes on, so several heroes can be drained in the same pass.
        cooldown = DRAIN_PERIOD;
        // The pull on the drained hero is left out: its manager would do nothing with it.
        if (managers[slot]->getEnergy() > 0) {
            sendMsg(other, "magnetTakeEnergy");
            sendMsg(me, "magnetGiveEnergy");
            managers[slot]->noteAttacker(me);
        }
    }
}

int eMagnet::meta(eObject* object, eMsg* msg) {
    using M = eMagnet;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumGadgetProp("extraAlbox", propertyOffset(&M::extraAlbox), &eExtraAlbox::typeInfo);
        e->enumGadgetProp("eggsFactory", propertyOffset(&M::eggsFactory), &eEggsFactory::typeInfo);
    }
    // The base handler always runs too, so the inherited properties are listed after these two.
    return Gadget::typeInfo.handler()(object, msg);
}

/*
 * Drives the bolts of the electric weapon from the gadget's begin to its end. Begin finds or
 * creates a group in the current scene, builds the bolts into it and registers for post-updates;
 * restart looks up the nodes that bolts can start from; activate starts the countdown. While
 * active, step spends the remaining time, starts small bolts, strikes animals and heroes, and last
 * advances the bolts. The bolts form one pool split by index: the first SMALL_BOLTS crackle around
 * the owner, the rest are strikes. Bone lists, cooldowns and touch times share one index, the slot
 * order that playerHeroes gives.
 */
#include "particle/shaft.h"

#include "engine/app/net_link.h"
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/isect_action.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tracer.h"
#include "gadgets/hero/extra_albox.h"
#include "gadgets/hero/item_services.h"
#include "io/resource_cache.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <string>

E_TABLE_CLASS_RECORD(eShaft, Gadget, eCreate<eShaft>, eShaft::meta);

namespace {

constexpr float TWO_PI = 6.28318530718f;

// The bolt ends of a multiplayer hero, and of the other riders.
constexpr const char* MP_BONES[] = {"+p_nadgar_end", "+l_nadgar_end", "+chicken", "root-move",
                                    "+wnyki",        "root-move",     "ogon5"};
constexpr const char* RIDER_BONES[] = {"+prawy_silnik", "+lewy_silnik"};
// The animals a shaft kills.
constexpr const char* ANIMAL_KINDS[] = {"Pigeon", "Boar"};

// Scales a draw to an index from 0 to count - 1. The clamp covers a draw of exactly 1: with count
// 7 it would give 7 and is held at 6. The count must be at least 1, because 0 would give -1.
int pick(int count) {
    return std::min(int(randFloat() * float(count)), count - 1);
}

// Normalises a point drawn in a unit cube around the origin, so directions towards the cube's
// corners come up somewhat more often. A draw at the very centre has no direction and gives
// straight up instead of a division by zero.
ePoint3 randomDirection() {
    // Separate statements fix the order of the three draws; as constructor arguments their order
    // would be left to the compiler.
    const float x = randFloat() - 0.5f;
    const float y = randFloat() - 0.5f;
    const float z = randFloat() - 0.5f;
    const ePoint3 d(x, y, z);
    const float length = d.length();
    return length > 0.0f ? d / length : ePoint3(0.0f, 0.0f, 1.0f);
}

// A missing actor counts as standing at the origin, so callers need no null check.
ePoint3 positionOf(const Actor* actor) {
    return actor ? actor->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

// The animals within range of a centre, as the actors the query meets.
class eShaftEffectIA : public eIsectAction {
public:
    // The result list is held by reference and must outlive the query.
    eShaftEffectIA(const ePoint3& c, float r, std::vector<Actor*>& out) : centre(c), range(r), found(out) {
        findAll = true;
    }
    // The box is only a coarse filter. With range 300 its corners lie about 520 from the centre,
    // so visitActor measures the real distance again.
    eBox3 queryBounds() const override {
        return eBox3(centre - ePoint3(range, range, range), centre + ePoint3(range, range, range));
    }
    int visitActor(ePivot* pivot) override {
        if (!pivot->isKindOf(&Actor::typeInfo))
            return 0;
        auto* actor = static_cast<Actor*>(pivot);
        bool animal = false;
        for (const char* kind : ANIMAL_KINDS)
            animal = animal || actor->isScriptKindOf(kind);
        // The distance is taken to the actor's position, not to the collider that was met. The
        // search in the list keeps an actor met twice from being killed and struck twice.
        if (animal && (positionOf(actor) - centre).length() < range &&
            std::find(found.begin(), found.end(), actor) == found.end())
            found.push_back(actor);
        return 0;
    }

    ePoint3 centre;
    float range;
    std::vector<Actor*>& found;
};

} // namespace

eShaft::eShaft() = default;

// Covers a shaft destroyed without end: the application would otherwise keep a callback pointer to
// a dead object. After end the flag is clear and nothing is removed again.
eShaft::~eShaft() {
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
}

// The group's name carries the owner's name, so each owner has its own group and a second begin
// finds the first one's group instead of adding another.
Actor* eShaft::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    const eString groupName = eString("shaftsGroup") + (owner ? owner->getName() : eString());
    eNode* found = scene ? findNodeByNameAndType(scene, groupName, &eGroup::typeInfo) : nullptr;
    if (found) {
        shaftsGroup = static_cast<eGroup*>(found);
    } else {
        shaftsGroup = new eGroup(groupName);
        if (scene)
            scene->attachChild(shaftsGroup.get(), -1);
    }

    if (!extraAlbox)
        errorf("eShaft::extraAlbox not set up correctly ");
    // Loading an archive makes its scene the current one; the bolts belong to the level's.
    eRef<eRefCounter> model = theFactory.getUnique(MODEL, loadGroupFromFile);
    eScene::setCurrent(scene);

    eRef<eMaterial> material = loadMaterialFromFile(textureName.c_str(), eMaterial::TM_ADDITIVE, true, true);
    material->flags = (material->flags & ~std::uint32_t(0x2)) | eMaterial::TWO_SIDED | 0x4;
    material->prepare();
    // The loaded model serves as end effect only when it is a node; otherwise the bolts are set up
    // with a null effect.
    makeBolts(material.get(),
              model && model->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(model.get()) : nullptr);

    // The flag keeps a second begin without an end between from registering the callback twice.
    if (theApplication && !_registered) {
        theApplication->addPostUpdateCallback(this);
        _registered = true;
    }
    // The group starts disabled and stays so until activate enables it.
    shaftsGroup->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    return result;
}

void eShaft::end(Actor* owner, State* state) {
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
    _registered = false;
    Gadget::end(owner, state);
}

// Rebuilds the whole pool. Indices 0 to 3 get the configurable segment count and, for a potion
// shaft, the wider shape; indices 4 to 23 are the strike bolts. Other methods tell the two kinds
// apart by index alone, so this order must hold.
void eShaft::makeBolts(eMaterial* material, eNode* effect) {
    bolts.clear();
    for (int i = 0; i < BOLTS; ++i) {
        eRef<eOneShaft> bolt(new eOneShaft);
        bolt->setUp(material, effect, i < SMALL_BOLTS ? numSegmentsSmallShaft : STRIKE_SEGMENTS,
                    shaftsGroup.get());
        if (i < SMALL_BOLTS && isPotionShaft)
            bolt->modifier->width = 150.0f;
        bolts.push_back(bolt);
    }
}

// The result has one entry per name in the same order, so callers can pick by position. With a
// null root the first name already fails; with no names the list is empty.
std::vector<eNode*> eShaft::nodesNamed(Actor* root, const char* const* names, int count) {
    std::vector<eNode*> nodes;
    for (int i = 0; i < count; ++i) {
        eNode* node = root ? findNode(root, eString(names[i])) : nullptr;
        if (!node)
            errorf("eTransform '%s' not found.", names[i]);
        nodes.push_back(node);
    }
    return nodes;
}

// Fills one node list per hero slot and finds the owner's slot, which stays 0 when the owner is
// not among the heroes. Names set in bonesToAttach take precedence; without them the built-in
// names for the kind of hero are used.
void eShaft::buildBoneLists() {
    Actor* heroes[MAX_PLAYERS] = {};
    const int players = heroItemServices().playerHeroes(heroes, MAX_PLAYERS);
    Actor* me = owner();
    ownSlot = 0;
    for (int i = 0; i < players; ++i)
        if (heroes[i] == me)
            ownSlot = i;

    // Cuts at semicolons and drops empty pieces: ";a;;b" gives "a" and "b", and an empty text
    // gives no names. A search that finds no further semicolon is clamped to the text's length, so
    // the last piece is taken and the next start lies past the end, which stops the loop.
    auto split = [](const eString& text) {
        std::vector<std::string> names;
        std::string all = text.c_str();
        std::size_t from = 0;
        while (from <= all.size()) {
            const std::size_t to = std::min(all.find(';', from), all.size());
            if (to > from)
                names.push_back(all.substr(from, to - from));
            from = to + 1;
        }
        return names;
    };
    // The raw pointers point into the strings of names, which must stay alive and unchanged until
    // nodesNamed returns.
    auto listOf = [&](const eString& text, Actor* root) {
        std::vector<std::string> names = split(text);
        std::vector<const char*> raw;
        for (const std::string& n : names)
            raw.push_back(n.c_str());
        return nodesNamed(root, raw.data(), int(raw.size()));
    };

    boneLists.clear();
    if (!bonesToAttach.isEmpty()) {
        // With at most one hero and no net index, the nodes are looked up below the owner itself,
        // so this works even when playerHeroes returns nobody. The single list sits at index 0,
        // and ownSlot is set to match.
        if (players <= 1 && mpGame().netIndex() < 0) {
            boneLists.push_back(listOf(bonesToAttach, me));
            ownSlot = 0;
            return;
        }
        // Each slot's names are that slot's hero's own nodes: found below this shaft's owner, a
        // strike at another hero would run between the owner's own nodes.
        for (int i = 0; i < players; ++i) {
            // A hero without a shaft still gets an empty list, which keeps the list index equal to
            // the hero's slot. randomNode answers null for such a slot.
            Gadget* other = heroes[i] ? heroes[i]->findGadget(&eShaft::typeInfo) : nullptr;
            boneLists.push_back(other ? listOf(static_cast<eShaft*>(other)->bonesToAttach, heroes[i])
                                      : std::vector<eNode*>());
        }
        return;
    }
    // The first hero decides which set of names is used for every slot.
    const bool multiplayerHeroes = players > 0 && heroItemServices().heroInvisibility(heroes[0]) >= 0;
    for (int i = 0; i < players; ++i) {
        if (multiplayerHeroes)
            boneLists.push_back(nodesNamed(heroes[i], MP_BONES, int(std::size(MP_BONES))));
        else
            boneLists.push_back(nodesNamed(heroes[i], RIDER_BONES, int(std::size(RIDER_BONES))));
    }
}

// The node lists are looked up on the first restart and then kept, so later restarts reuse the
// same node pointers. If the lookup yields no lists, the next restart tries again.
void eShaft::restart() {
    Gadget::restart();
    if (boneLists.empty())
        buildBoneLists();
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        cooldown[i] = 0.0f;
        touching[i] = false;
        touchTime[i] = 0.0f;
    }
    active = 0;
    remaining = -1.0f;
    for (eRef<eOneShaft>& bolt : bolts)
        bolt->reset();
    victims.clear();
}

// Calling this while active starts the full time again and clears every cooldown and touch, so
// heroes already touched are told once more. Bolts in flight are left alone.
void eShaft::activate(bool toTheSky) {
    skyMode = toTheSky;
    remaining = shaftTime;
    active = 1;
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        cooldown[i] = 0.0f;
        touching[i] = false;
        touchTime[i] = 0.0f;
    }
    if (shaftsGroup)
        shaftsGroup->setEnabled(true);
    sendMsg(owner(), "shaftActive");
    idleTimer = 0.0f;
}

// Shortens the remaining time instead of stopping at once: 400 left becomes 20, while 5 left stays
// 5. Strikes go on during the wind-down, but step starts no new small bolts, since that needs more
// than WIND_DOWN.
void eShaft::deactivate() {
    if (!active)
        return;
    remaining = std::min(remaining, WIND_DOWN);
    sendMsg(owner(), "shaftInactive");
}

// Without a current scene the step counts as 1.
void eShaft::onPostUpdate() {
    eScene* scene = eScene::current();
    step(scene ? scene->step : 1.0f);
}

// Null when the gadget is missing or of another type. tracedDistance then reports a clear path,
// and findVictims finds nobody.
eALBox* eShaft::traceBox() const {
    return extraAlbox && extraAlbox->isKindOf(&eExtraAlbox::typeInfo)
               ? static_cast<eExtraAlbox*>(extraAlbox)->box()
               : nullptr;
}

float eShaft::tracedDistance(const ePoint3& from, const ePoint3& to) {
    eALBox* box = traceBox();
    if (!box)
        return (to - from).length();
    eClosestDistanceTracer tracer(TRACE_KIND);
    return tracer.traceDistance(box, from, to);
}

// Adds to the list without clearing it; strikeAnimals empties it beforehand.
void eShaft::findVictims(std::vector<Actor*>& out) {
    eALBox* box = traceBox();
    if (!box)
        return;
    eShaftEffectIA query(positionOf(owner()), hurtRange, out);
    query.setTouchListener(owner());
    query.iterateColliders(box);
}

// Null for a slot outside the lists or one without nodes.
eNode* eShaft::randomNode(int slot) {
    if (slot < 0 || slot >= int(boneLists.size()) || boneLists[std::size_t(slot)].empty())
        return nullptr;
    const std::vector<eNode*>& list = boneLists[std::size_t(slot)];
    return list[std::size_t(pick(int(list.size())))];
}

// Starts past the small bolts, so strikes cannot use up the crackle. Null when every strike bolt
// is busy, and callers then go without a bolt.
eOneShaft* eShaft::firstFreeStrikeBolt() {
    for (std::size_t i = SMALL_BOLTS; i < bolts.size(); ++i)
        if (bolts[i]->isFree())
            return bolts[i].get();
    return nullptr;
}

// Aims from one of the owner's first two nodes towards a random point around the owner and keeps
// the spot where the trace is blocked. The start node may be set even when the result is false, so
// callers must check the result before using it.
bool eShaft::freeTarget(eNode*& from, ePoint3& end) {
    from = nullptr;
    if (ownSlot < 0 || ownSlot >= int(boneLists.size()) || boneLists[std::size_t(ownSlot)].empty())
        return false;
    const std::vector<eNode*>& list = boneLists[std::size_t(ownSlot)];
    from = list[std::size_t(std::min(int(2.0f * randFloat()), int(list.size()) - 1))];
    const ePoint3 aim = positionOf(owner()) + randomDirection() * freeShaftRange;
    const ePoint3 start = shaftWorldPosition(from);
    const float straight = (aim - start).length();
    const float traced = tracedDistance(start, aim);
    // A traced length within 1 of the straight one means nothing was hit, so there is no surface
    // for the bolt to end on.
    if (traced < 100.0f || std::fabs(traced - straight) < 1.0f)
        return false;
    // Stops 16 short of the obstacle. With a straight length of 300 and a hit at 200, the end lies
    // 184 / 300, about 0.61, of the way along.
    end = start + (aim - start) * ((traced - 16.0f) / straight);
    return true;
}

// Gives each free small bolt a new path according to the mode. The idle timer is shared by the
// bolts and grows once per free bolt, so with four free bolts it runs four times as fast as the
// clock.
void eShaft::placeSmallBolts(float dt) {
    Actor* me = owner();
    const ePoint3 at = positionOf(me);
    for (int b = 0; b < SMALL_BOLTS && b < int(bolts.size()); ++b) {
        eOneShaft* bolt = bolts[std::size_t(b)].get();
        if (!bolt->isFree())
            continue;
        idleTimer += dt;
        eNode* from = nullptr;
        ePoint3 end;
        const bool hasTarget = freeTarget(from, end);
        bool placed = false;
        if (skyMode) {
            if (idleTimer > 40.0f) {
                const float r = 256.0f + 512.0f * randFloat();
                const float angle = TWO_PI * randFloat();
                // A point on a level circle of radius 256 to 768 around the owner; the bolt ends
                // 1000 above it.
                const ePoint3 v(-std::sin(angle) * r, std::cos(angle) * r, 0.0f);
                bolt->setStart(boneLists.empty() || boneLists[0].empty() ? nullptr : boneLists[0][0]);
                bolt->endAtPoint(at + ePoint3(v.x, v.y, 1000.0f));
                bolt->setLife(2.0f + 2.0f * randFloat());
                bolt->glow = 0.4f;
                bolt->modifier->noiseOn = true;
                bolt->modifier->noiseFrequency = 1.0f;
                bolt->modifier->radius = 100.0f;
                bolt->modifier->width = 50.0f;
                placed = true;
            }
        } else if (isPotionShaft) {
            // The first bolt ends at a point that turns with the owner, behind it on its own x
            // axis and above; the others rise straight up from the owner.
            if (b == 0) {
                bolt->setStart(hasTarget ? from : nullptr);
                const eQuat rotation = me ? me->getWorldSRP().rotation : eQuat::identity();
                bolt->endAtPoint(at + rotation.rotate(ePoint3(-500.0f, 0.0f, 500.0f)));
            } else {
                bolt->setStart(me);
                bolt->endAtPoint(at + ePoint3(0.0f, 0.0f, 500.0f));
            }
            bolt->modifier->width = 150.0f;
            bolt->modifier->radius = 50.0f;
            bolt->setLife(15.0f + 6.0f * randFloat());
            bolt->glow = 0.9f;
            bolt->modifier->noiseOn = true;
            placed = true;
        } else if (hasTarget) {
            bolt->setStart(from);
            bolt->endAtPoint(end);
            bolt->setLife(6.0f + 6.0f * randFloat());
            placed = true;
        } else {
            // Counts the wait a second time, so without targets each free bolt adds 2 * dt. With
            // dt 1 and four free bolts the timer reaches 8 after one update and 16 at the last
            // bolt of the second, which passes 15 and places that bolt.
            idleTimer += dt;
            if (idleTimer > 15.0f) {
                const ePoint3 point = at + randomDirection() * 150.0f;
                eNode* start = nullptr;
                if (ownSlot >= 0 && ownSlot < int(boneLists.size()) &&
                    !boneLists[std::size_t(ownSlot)].empty()) {
                    const std::vector<eNode*>& list = boneLists[std::size_t(ownSlot)];
                    start = list[std::size_t(std::min(int(2.0f * randFloat()), int(list.size()) - 1))];
                }
                bolt->setStart(start);
                bolt->endAtPoint(point);
                bolt->setLife(6.0f + 6.0f * randFloat());
                placed = true;
            }
        }
        // The reset acts on the shared timer, so the bolts after this one in the loop start
        // waiting from zero.
        if (placed)
            idleTimer = 0.0f;
    }
}

// All victims get the message first, in a loop of their own, so running out of free bolts costs
// only the visible strike and not the kill.
void eShaft::strikeAnimals() {
    victims.clear();
    findVictims(victims);
    for (Actor* victim : victims)
        sendMsg(victim, "dieByTheElectricity");
    for (Actor* victim : victims) {
        eOneShaft* bolt = firstFreeStrikeBolt();
        if (!bolt)
            break;
        bolt->setLife(5.0f + 4.0f * randFloat());
        bolt->setStart(randomNode(ownSlot));
        bolt->endAtNode(victim);
    }
}

// Goes through the other heroes by slot: range, time limit, line of sight, then a bolt if one is
// free and the cooldown has run out. Partners and disabled heroes are passed over.
void eShaft::strikeHeroes(float dt) {
    Actor* me = owner();
    Actor* heroes[MAX_PLAYERS] = {};
    const int players = heroItemServices().playerHeroes(heroes, MAX_PLAYERS);
    const ePoint3 at = positionOf(me);
    const ePoint3 raise(0.0f, 0.0f, SIGHT_RAISE);
    for (int m = 0; m < players; ++m) {
        Actor* hero = heroes[m];
        if (m == ownSlot || !hero || !hero->isEnabled() || heroItemServices().arePartners(me, hero))
            continue;
        const ePoint3 there = positionOf(hero);
        // A hero once touched stays a target beyond hurtRange until the touch is reset, so
        // stepping out of range does not end it.
        if (!((there - at).length() < hurtRange || touching[m]))
            continue;
        // Time counts before the sight test, so cover does not stop the clock. Once touched, a
        // hero can be struck until 40, is left alone until 60, and can then be touched afresh.
        touchTime[m] += dt;
        if (touchTime[m] > STRIKE_LIMIT)
            continue;
        const float straight = (there - at).length();
        // Both ends are raised by the same amount, so the straight length still applies to the
        // raised line; a traced length that differs by more than 1 means something stands between.
        if (std::fabs(tracedDistance(at + raise, there + raise) - straight) > 1.0f)
            continue;
        eOneShaft* bolt = firstFreeStrikeBolt();
        if (bolt && cooldown[m] < 0.0f) {
            if (randFloat() < 0.7f) {
                bolt->setStart(randomNode(ownSlot));
                bolt->endAtNode(randomNode(m));
                bolt->setLife(3.0f + 3.0f * randFloat());
                // A long wait is forgotten, while a short one counts towards the next pause. At -1
                // a draw of 0.5 gives 0.1; at -5 the value first becomes 0 and ends at 1.1.
                // Without this, a long-idle slot could strike on every update until it caught up.
                if (cooldown[m] < -2.0f)
                    cooldown[m] = 0.0f;
                cooldown[m] += 2.2f * randFloat();
            } else {
                bolt->setStart(randomNode(m));
                const ePoint3 scatter =
                    ePoint3(randFloat() - 0.5f, randFloat() - 0.5f, randFloat() - 0.5f) * 300.0f;
                bolt->endAtPoint(there + scatter);
                bolt->setLife(7.0f + 5.0f * randFloat());
                // Zero falls below zero in the loop at the end, so another strike is possible on
                // the next update.
                cooldown[m] = 0.0f;
            }
        }
        // Depends on sight alone, not on a free bolt or the cooldown, so the messages go out even
        // when no bolt was thrown.
        if (!touching[m]) {
            sendMsg(hero, "shaftTouching");
            sendMsg(me, "shaftAttack");
            touching[m] = true;
        }
    }
    for (int m = 0; m < MAX_PLAYERS; ++m) {
        cooldown[m] -= dt;
        if (touching[m] && touchTime[m] > TOUCH_RESET) {
            touching[m] = false;
            touchTime[m] = 0.0f;
        }
    }
}

// When time runs out the group stays enabled until the following step, whose inactive branch
// disables it. Bolts are updated last, so those started in this step already advance by dt.
void eShaft::step(float dt) {
    if (!active) {
        if (shaftsGroup && shaftsGroup->isEnabled())
            shaftsGroup->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
        return;
    }
    remaining -= dt;
    if (remaining < 0.0f) {
        sendMsg(owner(), "shaftInactive");
        active = 0;
        return;
    }
    if (remaining > WIND_DOWN)
        placeSmallBolts(dt);
    strikeAnimals();
    strikeHeroes(dt);
    for (eRef<eOneShaft>& bolt : bolts)
        bolt->update(dt);
}

bool eShaft::status(const eString& name, eObject* argument) {
    return Gadget::status(name, argument);
}

// Properties are listed with the same defaults as the member initialisers in the header, so change
// both together. The listing does not return early: it falls through to the Gadget handler, which
// also receives every message not handled here.
int eShaft::meta(eObject* object, eMsg* msg) {
    using S = eShaft;
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&S::typeInfo) ? static_cast<S*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("hurtRange", propertyOffset(&S::hurtRange), 300.0f);
        e->enumFloatProp("freeShaftRange", propertyOffset(&S::freeShaftRange), 300.0f);
        e->enumFloatProp("shaftTime", propertyOffset(&S::shaftTime), 400.0f);
        e->enumGadgetProp("extraAlbox", propertyOffset(&S::extraAlbox), &eExtraAlbox::typeInfo);
        e->enumStringProp("bonesToAttach", propertyOffset(&S::bonesToAttach), "");
        e->enumStringProp("textureName", propertyOffset(&S::textureName), "particle//textures//shaft.bmp");
        e->enumBoolProp("isPotionShaft", propertyOffset(&S::isPotionShaft), false);
        e->enumIntProp("numSegmentsSmallShaft", propertyOffset(&S::numSegmentsSmallShaft), 12);
        e->enumMessage("activate", nullptr);
        e->enumMessage("activateRandomShaftsToTheSky", nullptr);
        e->enumMessage("deactivate", nullptr);
        for (const char* ev : {"shaftActive", "shaftInactive", "shaftAttack", "shaftTouching"})
            e->enumEvent(ev, nullptr);
    } else if (self && (name == "activate" || name == "activateRandomShaftsToTheSky")) {
        self->activate(name == "activateRandomShaftsToTheSky");
        return 1;
    } else if (self && name == "deactivate") {
        self->deactivate();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

/*
 * Lets a computer-run actor find its way about a level: it answers named questions about items and
 * opponents and turns named orders into messages to its own actor, which does the moving. begin
 * surveys the scene once and sorts the items into lists; status, meta and update then work from
 * those lists and test visibility and state afresh. Those three first drop held actors that have
 * ended. Some questions also store what they find, and an order given later uses it, so the
 * question has to come first. The power-up service, the server test and the count of begun
 * trackers are shared by all trackers.
 */
#include "gadgets/ai/tracker_helper.h"

#include "data/misc_ini.h"

#include "engine/navi/navi_world.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "gadgets/hero/item_services.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

E_TABLE_CLASS_RECORD(eTrackerHelper, Gadget, eCreate<eTrackerHelper>, eTrackerHelper::meta);

namespace {

eTrackerPowerUps theDefaultPowerUps;
// Never null: setTrackerPowerUps puts the default back when given null, so callers use it without
// a test.
eTrackerPowerUps* thePowerUps = &theDefaultPowerUps;
// While this is null, update takes the game to be off the server and sends nothing.
bool (*theServerTest)() = nullptr;
// Raised in begin before the survey and lowered in end. A value of 1 during a survey means no
// other tracker is running, and that survey is printed.
int theBegunTrackers = 0;

struct KindName {
    const char* script;
    int kind;
};
// The first row that matches wins, so a script that answers to both MPButtonWolders and MPButton
// is kind 7. No row uses 0, which kindOf returns for actors that are not items.
constexpr KindName KINDS[] = {{"PowerUpBase", 1},     {"MPGoal", 2},         {"MPGoalTarget", 3},
                              {"PatrolPoint", 4},     {"MineFieldPoint", 5}, {"GigotMP", 6},
                              {"MPButtonWolders", 7}, {"MPButton", 8}};

// The way an unrotated actor faces; update turns it by the actor's world rotation to get the
// forward direction.
constexpr ePoint3 FACING(0.0f, -1.0f, 0.0f);

// Every hero's energy answers 1 (the power-up manager's energy operation).
float energyOf(const Actor*) {
    return 1.0f;
}

// Both flags must be set. The null and ended tests come first, since the flags are read through
// the held pointer.
bool visibleAndEnabled(const eHeldActor& actor) {
    return actor && !actor.ended() && actor->hasFlags(eNode::VISIBLE | eNode::ENABLED);
}

// Gathers the actors of a scene as plain pointers that it does not own, so the array should not
// outlive the survey that fills it.
class ActorCollector : public eTraverseAction {
public:
    explicit ActorCollector(eArray<Actor*>& out) : _out(out) {}
    int visit(eNode* node) override {
        if (node->isKindOf(&Actor::typeInfo))
            _out.push(static_cast<Actor*>(node));
        return TRAVERSE_CONTINUE;
    }

private:
    eArray<Actor*>& _out;
};

// A player whose slot is empty (one that left a net game) leaves a null entry before the others.
int playerHeroes(Actor** out, int max) {
    return heroItemServices().playerHeroes(out, max);
}

// A missing key reads as "0" and gives false. The text goes through atoi, so "1" is true, while a
// word such as "yes" converts to 0 and is false.
bool levelFlag(const char* key) {
    return std::atoi(theMiscINI.getString(key, "0").c_str()) != 0;
}

// Some child of the actor's parent transform runs a "Mine" script; the first one closer than
// within to at when within is positive.
Actor* mineBeside(Actor* actor, const ePoint3& at, float within) {
    // Only children of the same parent are looked at, so a mine elsewhere in the level is not
    // found however close it is.
    eGroup* parent = actor ? actor->getParent() : nullptr;
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        auto* mine = dynamic_cast<Actor*>(parent->child(i));
        if (!mine || !mine->isScriptKindOf("Mine"))
            continue;
        // With within at 0 or less the distance is not tested and at is ignored. Otherwise the
        // first match in child order is returned, which need not be the nearest.
        if (within <= 0.0f || (mine->getWorldSRP().position - at).length() < within)
            return mine;
    }
    return nullptr;
}

} // namespace

void setTrackerPowerUps(eTrackerPowerUps* powerUps) {
    thePowerUps = powerUps ? powerUps : &theDefaultPowerUps;
}

eTrackerPowerUps& trackerPowerUps() {
    return *thePowerUps;
}

eTrackerHelper::eTrackerHelper() = default;
eTrackerHelper::~eTrackerHelper() = default;

void eTrackerHelper::setServerTest(bool (*test)()) noexcept {
    theServerTest = test;
}

int eTrackerHelper::begunCount() noexcept {
    return theBegunTrackers;
}

int eTrackerHelper::kindOf(const Actor* actor) {
    // An actor after the tracker's own in the level binds its script only when it begins, after
    // the survey: its kind is read from the script its definition names.
    eRef<Script> pending;
    const Script* script = actor->script();
    if (!script && !actor->defName().isEmpty()) {
        // obtainScript hands over a reference and the eRef takes another. Releasing the first
        // leaves pending as the one holder here, which lets go when the function returns.
        pending = runtimeLink().obtainScript(actor->defName().c_str());
        if (pending)
            pending->release();
        script = pending.get();
    }
    if (!script)
        return 0;
    for (const KindName& k : KINDS)
        if (script->inheritsName(k.script))
            return k.kind;
    return 0;
}

// Compares p with a point 64 above the place moveToBoundary finds for it on the mesh. The item
// must lie less than range away sideways and less than 100 in height. Over ground at z 0 that
// admits heights between -36 and 164, both ends excluded.
bool eTrackerHelper::reachTest(const ePoint3& p, float range) {
    ePoint3 q = p;
    theNaviWorld.moveToBoundary(q, p, 0, false);
    q.z += 64.0f;
    return std::hypot(q.x - p.x, q.y - p.y) < range && std::fabs(q.z - p.z) < 100.0f;
}

// Tries powerUpIndex first and accepts it only if this actor's gadget there is a manager too;
// otherwise the actor's whole list is searched. Returns null without an owner or a manager, so
// callers have to test the result.
Gadget* eTrackerHelper::powerUpManager() const {
    Actor* me = owner();
    if (!me)
        return nullptr;
    // The index was found in player 0's hero; this actor may list its gadgets otherwise.
    if (powerUpIndex >= 0 && powerUpIndex < me->gadgetCount() &&
        trackerPowerUps().isManager(me->gadget(powerUpIndex)))
        return me->gadget(powerUpIndex);
    for (int i = 0; i < me->gadgetCount(); ++i)
        if (trackerPowerUps().isManager(me->gadget(i)))
            return me->gadget(i);
    return nullptr;
}

// A list left out here would keep its old entries and gain them again when begin surveys once
// more.
void eTrackerHelper::clearItems() {
    for (Items* list : {&reachableGoals, &patrolPoints, &mineFields, &energyItems, &weapons,
                        &reachableGoalTargets, &goalTargets, &goals, &buttons, &defenderButtons})
        list->clear();
}

// The count goes up before the survey because the survey reads it to decide whether to print.
// Items added to the level afterwards stay unknown until the tracker begins again.
Actor* eTrackerHelper::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    ++theBegunTrackers;
    survey();
    return result;
}

// Collects the actors first, then gives each one a kind and a reachable flag and files it. That
// flag is fixed here for the life of the lists, while visibility, enabling and mines are looked at
// later.
void eTrackerHelper::survey() {
    clearItems();
    eArray<Actor*> actors;
    ActorCollector collector(actors);
    if (eScene* scene = eScene::current())
        scene->traverse(collector);
    Actor* heroes[8] = {};
    powerUpIndex = -1;
    // Only player 0's hero is searched. The index stays -1 when that slot is empty or the hero has
    // no manager, and powerUpManager then relies on its own search.
    if (playerHeroes(heroes, 8) > 0 && heroes[0])
        for (int i = 0; i < heroes[0]->gadgetCount() && powerUpIndex < 0; ++i)
            if (trackerPowerUps().isManager(heroes[0]->gadget(i)))
                powerUpIndex = i;
    woldersDefend = levelFlag("woldersDefend");
    deathMatch = levelFlag("deathMatch");
    const bool printing = theBegunTrackers == 1;
    if (printing)
        std::printf("================== ITEM INFO ========================================\n");
    // Counts items of every known kind together, in the order the scene was walked. Actors of kind
    // 0 are passed over and use up no number.
    int index = 0;
    for (int a = 0; a < actors.count(); ++a) {
        const int kind = kindOf(actors[a]);
        if (kind == 0)
            continue;
        eRef<eStuffItemInfo> item(new eStuffItemInfo);
        item->actor = actors[a];
        item->kind = kind;
        // How far to the side of the mesh an item may lie. A kind 3 item 200 beyond the edge is
        // within 290 and reachable, while a weapon in the same place is not.
        const float range = kind == 3 || kind == 7 || kind == 8 ? 290.0f : 1.0f;
        item->reachable = reachTest(actors[a]->getWorldSRP().position, range);
        if (printing) {
            if (kind == 7)
                std::printf(" MPButtonWolders \n");
            if (!item->reachable)
                setConsoleColorRed();
            std::printf("%d  Stuph actor %s isEatable %d\n", index, actors[a]->getName().c_str(),
                        int(item->reachable));
            // The colour has to be put back after each red line, or the lines that follow would be
            // red as well.
            if (!item->reachable)
                setConsoleColorDefault();
        }
        ++index;
        // Patrol points, mine fields and weapons are dropped here when out of reach. The other
        // kinds are kept regardless, so code that reads their lists has to look at reachable
        // itself where it matters.
        switch (kind) {
        case eStuffItemInfo::PATROL_POINT:
            if (item->reachable)
                patrolPoints.push(item);
            break;
        case eStuffItemInfo::MINE_FIELD:
            if (item->reachable)
                mineFields.push(item);
            break;
        case eStuffItemInfo::WEAPON:
            if (item->reachable)
                weapons.push(item);
            break;
        // The full list serves the watch for taken goals in update, the shorter one the orders and
        // questions about reaching a goal. Both hold the same item object, so a change to it shows
        // in either.
        case eStuffItemInfo::GOAL:
            goals.push(item);
            if (item->reachable)
                reachableGoals.push(item);
            break;
        case eStuffItemInfo::GOAL_TARGET:
            goalTargets.push(item);
            if (item->reachable)
                reachableGoalTargets.push(item);
            break;
        case eStuffItemInfo::DEFENDER_BUTTON:
            defenderButtons.push(item);
            break;
        case eStuffItemInfo::BUTTON:
            buttons.push(item);
            break;
        // Items that no case names end up here, in reach or not. goForNearest and isNearEnergy
        // check the reachable flag themselves.
        default:
            energyItems.push(item);
            break;
        }
    }
    // The first two totals cover only reachable items, the two for goals and goal targets cover
    // all that were found.
    if (printing) {
        std::printf("NUM PATROL POINTS %d\n", patrolPoints.count());
        std::printf("NUM MINE FIELDS   %d\n", mineFields.count());
        std::printf("NUM GOALS         %d\n", goals.count());
        std::printf("NUM GOALS TARGETS %d\n", goalTargets.count());
        std::printf("=====================================================================\n");
    }
}

// Each begin needs one matching end. If one is missed the shared count stays too high, and the
// next tracker to begin does not print its survey.
void eTrackerHelper::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    --theBegunTrackers;
    clearItems();
    opponentInSight = goalToTakeOver = followedOpponent = nullptr;
}

// The item lists stay as begin left them. With several patrol points the next order goes to index
// 1, not 0, because the index is advanced before it is used.
void eTrackerHelper::restart() {
    Gadget::restart();
    mineJumpCooldown = 0.0f;
    opponentInSight = goalToTakeOver = followedOpponent = nullptr;
    patrolIndex = 0;
}

// Sets held actors that have ended to null, so that later code need only test for null. It has to
// run before the three are read.
void eTrackerHelper::checkHeld() {
    for (eHeldActor* held : {&opponentInSight, &goalToTakeOver, &followedOpponent})
        if (held->ended())
            *held = nullptr;
}

// Only tells the tracker's own actor where to go; the target travels as the message's argument.
// Without an owner nothing is sent.
void eTrackerHelper::sendGoto(Actor* target) {
    if (Actor* me = owner())
        sendMsg(me, "trackerGoto", target);
}

// Sends the actor to the closest item, in a straight line, that is flagged reachable, visible,
// enabled and has a path on the mesh. Returns false, with nothing sent, when there is none.
bool eTrackerHelper::goForNearest(const Items& items) {
    Actor* me = owner();
    if (!me)
        return false;
    const ePoint3 at = me->getWorldSRP().position;
    Actor* best = nullptr;
    float bestDistance = 0.0f;
    for (int i = 0; i < items.count(); ++i) {
        const eHeldActor& a = items[i]->actor;
        if (!items[i]->reachable || !visibleAndEnabled(a))
            continue;
        const ePoint3 p = a->getWorldSRP().position;
        const float d = (p - at).length();
        // An item no closer than the best so far cannot win, so it is dropped before the path
        // query. On a tie the earlier item stays.
        if (best && !(d < bestDistance))
            continue;
        // best changes only after this test, so a nearer item with no path does not displace a
        // farther one that has one. With items at 300 and 100, the second wins only if it can be
        // reached.
        if (!theNaviWorld.canReach(at, p, 0))
            continue;
        best = a;
        bestDistance = d;
    }
    if (best)
        sendGoto(best);
    return best != nullptr;
}

void eTrackerHelper::goForNextPatrolPoint() {
    const int count = patrolPoints.count();
    // No patrol points: nothing to walk to.
    if (count == 0)
        return;
    // Starts one past the current point and ends on the current one again, so a single point is
    // chosen each time: (0 + 1) % 1 is 0.
    for (int i = 1; i <= count; ++i) {
        const int n = (patrolIndex + i) % count;
        if (patrolPoints[n]->reachable) {
            patrolIndex = n;
            break;
        }
    }
    // If the loop found no reachable point, patrolIndex is unchanged, and the remainder keeps it
    // inside the list.
    sendGoto(patrolPoints[patrolIndex % count]->actor);
}

// Picks the nearest field that has no mines yet, going by the hasMines flags update last set.
// Unlike goForNearest it makes no path query, and it reports failure to the actor by message.
void eTrackerHelper::goToMineField() {
    Actor* me = owner();
    if (!me)
        return;
    const ePoint3 at = me->getWorldSRP().position;
    Actor* best = nullptr;
    float bestDistance = 0.0f;
    for (int i = 0; i < mineFields.count(); ++i) {
        const eStuffItemInfo& item = *mineFields[i];
        if (item.hasMines || !item.reachable || !visibleAndEnabled(item.actor))
            continue;
        const float d = (item.actor->getWorldSRP().position - at).length();
        if (!best || d < bestDistance) {
            best = item.actor;
            bestDistance = d;
        }
    }
    if (best)
        sendGoto(best);
    else
        sendMsg(me, "goToMineFieldFailed");
}

// The null test comes first so that arePartners and energyOf get a real hero. The tracker's own
// actor and its partners never count.
bool eTrackerHelper::isOpponent(Actor* hero) const {
    Actor* me = owner();
    return hero && hero != me && !heroItemServices().arePartners(me, hero) && energyOf(hero) >= 1.0f;
}

// Takes the nearest opponent in a straight line, without a path query or a test that the hero is
// enabled. When there is none, nothing is sent and followedOpponent keeps its earlier value.
void eTrackerHelper::goForOpponent() {
    Actor* me = owner();
    if (!me)
        return;
    Actor* heroes[8] = {};
    const int n = playerHeroes(heroes, 8);
    Actor* best = nullptr;
    float bestDistance = 1e13f;
    for (int i = 0; i < n; ++i) {
        if (!isOpponent(heroes[i]))
            continue;
        const float d = (heroes[i]->getWorldSRP().position - me->getWorldSRP().position).length();
        if (d < bestDistance) {
            best = heroes[i];
            bestDistance = d;
        }
    }
    if (best) {
        followedOpponent = best;
        sendGoto(best);
    }
}

bool eTrackerHelper::isDefenderScript() const {
    Actor* me = owner();
    return me && (me->isScriptKindOf("Gorund") || me->isScriptKindOf("Vantrel"));
}

// The level flag says which side defends. With woldersDefend set, a "Gorund" or "Vantrel" script
// gives true and any other false; with it clear the answers swap. An actor without either script
// counts as the other side.
bool eTrackerHelper::amIDefender() const {
    return isDefenderScript() ? woldersDefend : !woldersDefend;
}

// Takes the first opponent in player order that is near enough, not the nearest, and tests
// distance only, not whether something stands between. On success the hero is stored for
// attackEnemyInsight; on failure the one stored earlier is left in place.
bool eTrackerHelper::isEnemyInSight() {
    Actor* me = owner();
    if (!me)
        return false;
    // The 128 of height uses up part of the 512: a hero at the same level is seen up to about 495
    // away.
    const ePoint3 eye = me->getWorldSRP().position + ePoint3(0.0f, 0.0f, 128.0f);
    Actor* heroes[8] = {};
    const int n = playerHeroes(heroes, 8);
    for (int i = 0; i < n; ++i) {
        if (!isOpponent(heroes[i]) || !heroes[i]->isEnabled())
            continue;
        if ((heroes[i]->getWorldSRP().position - eye).length() < 512.0f) {
            opponentInSight = heroes[i];
            return true;
        }
    }
    return false;
}

// The first visible, enabled button with a path settles the answer; later ones are not looked at.
// The reachable flag from the survey plays no part here.
bool eTrackerHelper::isAnyButtonReachable() const {
    Actor* me = owner();
    if (!me)
        return false;
    const Items& list = isDefenderScript() ? defenderButtons : buttons;
    const ePoint3 at = me->getWorldSRP().position;
    for (int i = 0; i < list.count(); ++i) {
        const eHeldActor& b = list[i]->actor;
        if (!visibleAndEnabled(b) || !theNaviWorld.canReach(at, b->getWorldSRP().position, 0))
            continue;
        if (theNaviWorld.numNaviTables() == 4)
            return true;
        // Unless there are four tables, the number of the current one decides: an odd table gives
        // true to a defender and false to the others, an even one the reverse. A negative number
        // counts as even.
        const int table = theNaviWorld.currentNaviTable();
        const bool p = table >= 0 && (table & 1) != 0;
        return amIDefender() ? p : !p;
    }
    return false;
}

// Stores the goal it finds for goForGoalTakeOver, and clears the stored goal when it finds none.
bool eTrackerHelper::isThereAnyGoalToTakeover() {
    const int n = std::min(reachableGoals.count(), goals.count());
    for (int i = 0; i < n; ++i) {
        const eHeldActor& g = goals[i]->actor;
        if (!visibleAndEnabled(g))
            continue;
        const ePoint3 at = g->getWorldSRP().position;
        // The goal must lie still, having moved less than 1 since its previous position, yet be
        // more than 10 from where it began. One 50 from its start that moved 0.2 qualifies; one
        // moving 5 at a time does not.
        if ((at - g->getPrevWorldSRP().position).length() < 1.0f &&
            (at - g->getInitialSRP().position).length() > 10.0f) {
            goalToTakeOver = g;
            return true;
        }
    }
    goalToTakeOver = nullptr;
    return false;
}

// Ended actors are dropped even off the server; the rest runs only where the server test answers
// true. Turning enableTrackerProcessing off stops the mine and punch work but not the watch for
// taken goals.
void eTrackerHelper::update(eAnimate*) {
    Actor* me = owner();
    checkHeld();
    if (!me || !theServerTest || !theServerTest())
        return;
    if (enableTrackerProcessing) {
        const float step = eScene::current() ? eScene::current()->step : 1.0f;
        // The countdown may dip below 0 and is set to exactly 0 one update later, which is what
        // the jump test waits for. From 40 with a step of 3 it runs down to 1, then -2, then 0.
        mineJumpCooldown = mineJumpCooldown > 0.0f ? mineJumpCooldown - step : 0.0f;
        const ePoint3 at = me->getWorldSRP().position;
        if (mineJumpCooldown == 0.0f && enableMineJumpChecking)
            if (Actor* mine = mineBeside(me, at, 250.0f)) {
                mineJumpCooldown = 40.0f;
                const ePoint3 forward = me->getWorldSRP().rotation.rotate(FACING);
                // The landing point is 300 past the mine, along the way the actor faces. The eRef
                // keeps the point alive while the message is handled.
                eRef<eFloatTriple> point(new eFloatTriple(mine->getWorldSRP().position + forward * 300.0f));
                sendMsg(me, "jumpToSpecifiedPoint", point.get());
            }
        // Refreshed on every processed update, since goToMineField and areMineFields only read the
        // flag. The 0 distance accepts any mine beside the field, near or far.
        for (int i = 0; i < mineFields.count(); ++i)
            mineFields[i]->hasMines =
                mineBeside(mineFields[i]->actor, ePoint3(0.0f, 0.0f, 0.0f), 0.0f) != nullptr;
        Actor* heroes[8] = {};
        const int n = playerHeroes(heroes, 8);
        const ePoint3 f = me->getWorldSRP().rotation.rotate(FACING);
        for (int i = 0; i < n; ++i) {
            Actor* h = heroes[i];
            if (!h || !h->isEnabled() || h == me || heroItemServices().arePartners(me, h) ||
                !(energyOf(h) > 0.0f))
                continue;
            const ePoint3 d = h->getWorldSRP().position - at;
            // To be punched a hero may be at most 64 higher or lower and must be closer than 140.
            if (std::fabs(d.z) > 64.0f || !(d.length() < 140.0f))
                continue;
            // Two angles can lie either side of the half turn: facing 175 and a hero at -175
            // degrees differ by 350 though they are 10 apart. That is why values over 310 pass as
            // well as those under 50.
            const float diff = std::fabs(std::atan2(f.y, f.x) - std::atan2(d.y, d.x)) * 57.29578f;
            if (diff < 50.0f || diff > 310.0f)
                sendMsg(me, "punchOpponent");
        }
    }
    // With either list empty nothing is watched; otherwise a level without goals would count as
    // having them all taken.
    if (goalTargets.count() > 0 && goals.count() > 0) {
        bool taken = true;
        // With one target all the goals must be ended or disabled. With several, the targets
        // decide instead: each must be hidden, disabled or ended. The message repeats on every
        // update while this holds.
        if (goalTargets.count() == 1) {
            // A goal that ended is gone from the level as surely as a disabled one.
            for (int i = 0; i < goals.count() && taken; ++i)
                taken = goals[i]->actor.ended() || !goals[i]->actor->isEnabled();
        } else {
            for (int i = 0; i < goalTargets.count() && taken; ++i)
                taken = !visibleAndEnabled(goalTargets[i]->actor);
        }
        if (taken)
            sendMsg(me, "allGoalsTaken");
    }
}

// Answers a question by name; names not known here go on to Gadget::status. Without a manager the
// weapon and goal questions answer false.
bool eTrackerHelper::status(const eString& name, eObject* argument) {
    Actor* me = owner();
    checkHeld();
    // If the argument supplies no number x stays 0, and then the near questions and energyLessThan
    // are false: no distance is below 0, and 0 is not above 1.
    float x = 0.0f;
    numberArgument(argument, x);
    Gadget* manager = powerUpManager();
    // Asks the mesh from where the actor stands now. It does not look at the reachable flag, and
    // the lists passed to it hold only items that have it set.
    auto anyReachable = [&](const Items& items) {
        for (int i = 0; i < items.count(); ++i) {
            const eHeldActor& a = items[i]->actor;
            if (me && visibleAndEnabled(a) &&
                theNaviWorld.canReach(me->getWorldSRP().position, a->getWorldSRP().position, 0))
                return true;
        }
        return false;
    };
    auto anyNear = [&](const Items& items, bool needReachable) {
        for (int i = 0; i < items.count(); ++i) {
            const eHeldActor& a = items[i]->actor;
            if ((!needReachable || items[i]->reachable) && visibleAndEnabled(a) && me &&
                (a->getWorldSRP().position - me->getWorldSRP().position).length() < x)
                return true;
        }
        return false;
    };
    if (name == "isDeathMatch")
        return deathMatch;
    if (name == "isAnyAliveOpponent") {
        Actor* heroes[8] = {};
        const int n = playerHeroes(heroes, 8);
        for (int i = 0; i < n; ++i)
            if (isOpponent(heroes[i]))
                return true;
        return false;
    }
    // True as well when nobody is followed, which includes an opponent that checkHeld has just
    // dropped.
    if (name == "isFollowedOpponentAlive")
        return !followedOpponent || energyOf(followedOpponent) > 0.0f;
    if (name == "amIDefender")
        return amIDefender();
    if (name == "isEnemyInSight")
        return isEnemyInSight();
    if (name == "isNearWeapon")
        return anyNear(weapons, true);
    if (name == "isNearEnergy")
        return anyNear(energyItems, true);
    if (name == "isThereAnyReachableWeapon")
        return anyReachable(weapons);
    if (name == "isAnyTargetReachable")
        return anyReachable(reachableGoalTargets);
    if (name == "isThereAnyGoalToTake")
        return anyReachable(reachableGoals);
    if (name == "isAnyButtonReachable")
        return isAnyButtonReachable();
    if (name == "isThereAnyGoalToTakeover")
        return isThereAnyGoalToTakeover();
    // True when at least one field is still without mines, not merely when fields exist.
    if (name == "areMineFields") {
        for (int i = 0; i < mineFields.count(); ++i)
            if (!mineFields[i]->hasMines)
                return true;
        return false;
    }
    if (name == "arePatrolPoints")
        return patrolPoints.count() > 0;
    if (name == "hasWeapon") {
        // The argument must be a gadget; its kind is tested before the cast, and null or another
        // object gives false.
        auto* factory =
            argument && argument->isKindOf(&Gadget::typeInfo) ? static_cast<Gadget*>(argument) : nullptr;
        return manager && factory && trackerPowerUps().ownsWeaponOf(manager, factory);
    }
    if (name == "hasGoal")
        return manager && trackerPowerUps().holdsGoal(manager);
    if (name == "hasAnyWeapon")
        return manager && trackerPowerUps().weaponCount(manager) >= 1;
    if (name == "hasEnoughWeapon")
        return manager && trackerPowerUps().weaponCount(manager) >= 2;
    if (name == "energyLessThan")
        return x > energyOf(me);
    return Gadget::status(name, argument);
}

// Lists the class's names for an "enum" message and otherwise carries out orders. A known order
// returns 1 even if it had nothing to do; other names go to the Gadget handler.
int eTrackerHelper::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        for (const char* m :
             {"goForWeapon", "goForEnergy", "goForGoal", "goToGoalDestinationPoint", "goForButton",
              "goForNextPatrolPoint", "goToMineField", "goForOpponent", "goForGoalTakeOver",
              "attackEnemyInsight", "selectMPGoal", "selectBestWeapon", "goForPatrolPoints"})
            e->enumMessage(m, nullptr);
        e->enumMessage("selectWeapon", &Gadget::typeInfo);
        e->enumEvent("allGoalsTaken", nullptr);
        e->enumEvent("punchOpponent", nullptr);
        for (const char* s :
             {"isDeathMatch", "isAnyAliveOpponent", "isFollowedOpponentAlive", "amIDefender",
              "isEnemyInSight", "isThereAnyReachableWeapon", "isAnyTargetReachable", "isThereAnyGoalToTake",
              "isAnyButtonReachable", "isThereAnyGoalToTakeover", "areMineFields", "arePatrolPoints",
              "hasGoal", "hasAnyWeapon", "hasEnoughWeapon"})
            e->enumStatus(s, nullptr);
        e->enumStatus("isNearWeapon", &eFloat::typeInfo);
        e->enumStatus("isNearEnergy", &eFloat::typeInfo);
        e->enumStatus("energyLessThan", &eFloat::typeInfo);
        e->enumStatus("hasWeapon", &Gadget::typeInfo);
        e->enumBoolProp("enableMineJumpChecking", propertyOffset(&eTrackerHelper::enableMineJumpChecking),
                        true);
        e->enumBoolProp("enableTrackerProcessing", propertyOffset(&eTrackerHelper::enableTrackerProcessing),
                        true);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (object && object->isKindOf(&eTrackerHelper::typeInfo)) {
        auto* self = static_cast<eTrackerHelper*>(object);
        // An order may come before this frame's update has dropped an actor that ended.
        self->checkHeld();
        Actor* me = self->owner();
        Gadget* manager = self->powerUpManager();
        // The comma drops goForNearest's result, so the sender is not told whether a target was
        // found.
        if (name == "goForWeapon")
            return self->goForNearest(self->weapons), 1;
        if (name == "goForEnergy")
            return self->goForNearest(self->energyItems), 1;
        if (name == "goForGoal")
            return self->goForNearest(self->reachableGoals), 1;
        if (name == "goToGoalDestinationPoint")
            return self->goForNearest(self->reachableGoalTargets), 1;
        if (name == "goForButton")
            return self->goForNearest(self->isDefenderScript() ? self->defenderButtons : self->buttons), 1;
        if (name == "goForNextPatrolPoint")
            return self->goForNextPatrolPoint(), 1;
        if (name == "goToMineField")
            return self->goToMineField(), 1;
        if (name == "goForOpponent")
            return self->goForOpponent(), 1;
        // Uses the goal stored by the last isThereAnyGoalToTakeover; if none is stored, nothing is
        // sent.
        if (name == "goForGoalTakeOver") {
            if (self->goalToTakeOver)
                self->sendGoto(self->goalToTakeOver);
            return 1;
        }
        // Needs an earlier isEnemyInSight that found someone. The opponent then becomes the
        // followed one too, so isFollowedOpponentAlive asks about it.
        if (name == "attackEnemyInsight") {
            if (self->opponentInSight && me) {
                self->sendMsg(me, "setLeader", self->opponentInSight);
                self->followedOpponent = self->opponentInSight;
            }
            return 1;
        }
        // Both the message type and the object's kind are tested before the casts. The weapon is
        // selected only if the manager owns one of that factory.
        if (name == "selectWeapon") {
            eRefCounter* value =
                msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
            auto* factory =
                value && value->isKindOf(&Gadget::typeInfo) ? static_cast<Gadget*>(value) : nullptr;
            if (manager && factory && trackerPowerUps().ownsWeaponOf(manager, factory))
                trackerPowerUps().selectWeaponOf(manager, factory);
            return 1;
        }
        // Without a held goal the current selection is left as it is.
        if (name == "selectMPGoal") {
            if (manager && trackerPowerUps().holdsGoal(manager))
                trackerPowerUps().selectSlot(manager, 3);
            return 1;
        }
        if (name == "selectBestWeapon") {
            if (manager)
                trackerPowerUps().selectBestWeapon(manager);
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

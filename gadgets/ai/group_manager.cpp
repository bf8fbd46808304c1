/*
 * Decides which enemies near the hero may attack and where others should move, by handing out
 * coins. prepareStep sorts registered enemies by navigation mesh and rebuilds _active; postUpdate
 * then works from that list, so it relies on prepareStep having run. A record goes from IDLE to
 * OFFERED in distributeCoins, to TAKEN in overtakeCoin and back to IDLE in relieveCoin, while
 * messages tell the enemy about its coin. _active holds plain pointers to records owned by
 * _records, so forgetEnemy and compact delay freeing them during a walk. Attack transitions kept
 * in _history feed the ranking and threatLevel.
 */
#include "gadgets/ai/group_manager.h"

#include "engine/navi/navi_world.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/hero/item_services.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eGroupManager, Gadget, eCreateNothing, eGroupManager::meta);

eLeaderLocation theLeaderLocation;
eGroupManager theGroupManager;

namespace {

constexpr float PI = 3.14159265f;
constexpr float DANGER_LIFETIME = 1000.0f;
constexpr float THREAT_WINDOW = 1200.0f;

eGroupNavigation theDefaultNavigation;

ePoint3 positionOf(const Actor* actor) {
    return actor->getWorldSRP().position;
}

float distance(const ePoint3& a, const ePoint3& b) {
    return (a - b).length();
}

// A zero vector keeps the direction given as previous, or (1, 0, 0) without one.
ePoint3 unitOr(const ePoint3& v, const ePoint3& previous) {
    float length = v.length();
    if (length > 0.0f)
        return v * (1.0f / length);
    // The previous direction comes back unscaled, so callers pass a unit vector or a zero one.
    return previous.dot(previous) > 0.0f ? previous : ePoint3(1.0f, 0.0f, 0.0f);
}

bool isAttackKind(int kind) {
    return kind == eGroupManager::ATTACK || kind == eGroupManager::COUNTER_ATTACK;
}

} // namespace

// Only the mesh and triangle are kept; the boundary point is dropped. A null mesh in the result
// means that no place was found.
eGroupNavigation::Location eGroupNavigation::locate(const ePoint3& p) {
    ePoint3 out;
    eNaviWorld::Location found = theNaviWorld.moveToBoundary(out, p, 0, false);
    return {found.mesh, found.tri};
}

// A null mesh and a negative search result both count as failure, and out should then not be used.
bool eGroupNavigation::project(eNaviMesh* mesh, const ePoint3& p, ePoint3& out) {
    return mesh && theNaviWorld.meshMoveToBoundary(*mesh, out, p, 0, false, true) >= 0;
}

bool eGroupNavigation::isOnMesh(eNaviMesh* mesh, const ePoint3& p) {
    ePoint3 out;
    return mesh && theNaviWorld.isOnMesh(*mesh, out, p);
}

int eGroupNavigation::meshCount() {
    return theNaviWorld.meshCount();
}

eNaviMesh* eGroupNavigation::mesh(int index) {
    return theNaviWorld.mesh(index);
}

bool eGroupNavigation::boundaryPoint(const ePoint3& p, ePoint3& out) {
    // Starting from p gives out a defined value even when the search finds no mesh.
    out = p;
    return theNaviWorld.moveToBoundary(out, p, 0, false).mesh != nullptr;
}

bool eGroupNavigation::canReach(const ePoint3& from, const ePoint3& to) {
    return theNaviWorld.canReach(from, to, 0);
}

eGroupManager::eGroupManager() {
    setName(eString("theGroupManager"));
}

eGroupManager::~eGroupManager() = default;

// A null _navigation selects the shared default, so setNavigation(nullptr) restores the normal
// behaviour.
eGroupNavigation& eGroupManager::navigation() {
    return _navigation ? *_navigation : theDefaultNavigation;
}

void eGroupManager::setNavigation(eGroupNavigation* navigation) {
    _navigation = navigation;
}

float eGroupManager::now() const {
    eScene* scene = eScene::current();
    return scene ? scene->time : 0.0f;
}

float eGroupManager::timeStep() const {
    eScene* scene = eScene::current();
    return scene ? scene->step : 0.0f;
}

void eGroupManager::sendTo(Actor* actor, const char* message) {
    if (actor)
        sendMsg(actor, message);
}

Actor* eGroupManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Only the groups are cleared here. Records stay, so enemies that registered before this call
    // are kept.
    clearGroups();
    // The flag keeps a second begin without an end from adding the callback twice.
    if (theApplication && !_callbackAdded) {
        theApplication->addPostUpdateCallback(this);
        _callbackAdded = true;
    }
    // -1 marks that no attack time is known yet; canAnt tests for exactly this value.
    _lastAttackTime = -1.0f;
    // A negative index makes companionOf search by type and remember the position it finds.
    _naviMeshHelperIndex = -1;
    _groupInfoIndex = -1;
    _pendingThrownCoins = 0;
    return result;
}

void eGroupManager::end(Actor* owner, State* state) {
    clearGroups();
    // The controllers are reached through the records, so their group must be reset before
    // _records is cleared.
    for (auto& record : _records)
        if (record->ctrl)
            record->ctrl->group = -1;
    _semaphores.clear();
    _factories.clear();
    _history.clear();
    _records.clear();
    _active.clear();
    _dangerNotices.clear();
    _meshEnemies.clear();
    _thrownCoins.clear();
    if (theApplication && _callbackAdded)
        theApplication->removePostUpdateCallback(this);
    _callbackAdded = false;
    Gadget::end(owner, state);
}

void eGroupManager::restart() {
    _maxAttackers[0] = _defaultMaxAttackers[0];
    _maxAttackers[1] = _defaultMaxAttackers[1];
    std::fill(std::begin(_attackCount), std::end(_attackCount), 0);
    for (Semaphore& s : _semaphores)
        std::fill(std::begin(s.state), std::end(s.state), false);
    clearGroups();
    _history.clear();
    // Enemies stay registered across a restart: only the coin state is reset, while actor, ctrl,
    // canGoto and attackRng keep the values taken in registerEnemy.
    for (auto& record : _records) {
        record->state = IDLE;
        record->kind = GOTO;
        record->deadline = 0.0f;
        record->remindUntil = 0.0f;
        record->reserve = 1;
        record->approachDir = ePoint3(0.0f, 0.0f, 0.0f);
        record->canAttack = true;
    }
    _active.clear();
    _dangerNotices.clear();
    _nowAttackingTotal = 0;
    _lastDeadEnemyPos = ePoint3(0.0f, 0.0f, 0.0f);
    _inCombat = false;
    _pendingThrownCoins = 0;
    _lastAttackTime = -1.0f;
    _thrownCoins.clear();
}

void eGroupManager::clearGroups() {
    for (PlayerGroup& g : _groups) {
        g.members.clear();
        g.factoriesAroundHero.clear();
        g.heroMesh = nullptr;
    }
}

// Tries the remembered gadget position first and falls back to a search by type. The index is
// written only while it is negative, so the first position found becomes the guess for later
// actors, and an actor with another gadget order is searched again on each call without disturbing
// it.
Gadget* eGroupManager::companionOf(Actor* actor, const eTypeInfo* gadgetClass, int& index,
                                   const char* missing) {
    Gadget* found = actor->gadget(index);
    if (found && found->isKindOf(gadgetClass))
        return found;
    // A script that declares its gadgets in another order still finds them.
    int at = Actor::findGadgetOfType(actor, gadgetClass);
    if (at < 0) {
        eGroupCtrl* ctrl = nullptr;
        for (const eRef<Gadget>& g : actor->gadgets())
            if (g && g->isKindOf(&eGroupCtrl::typeInfo))
                ctrl = static_cast<eGroupCtrl*>(g.get());
        if (ctrl)
            ctrl->errorf("%s", missing);
        errorf("%s", missing);
    }
    if (index < 0)
        index = at;
    return actor->gadget(at);
}

eGroupInfo* eGroupManager::groupInfoOf(Actor* actor) {
    return static_cast<eGroupInfo*>(
        companionOf(actor, &eGroupInfo::typeInfo, _groupInfoIndex, "eGroupInfo not found in enemy."));
}

void eGroupManager::registerEnemy(eGroupCtrl* ctrl) {
    Actor* actor = ctrl ? ctrl->owner() : nullptr;
    // Registering the same actor twice has no effect, which keeps one record per actor for
    // findRecord.
    if (!actor || findRecord(actor))
        return;
    // The result is not needed here. The call fills _naviMeshHelperIndex and reports a missing
    // helper at registration rather than at the first coin.
    companionOf(actor, &eNaviMeshHelper::typeInfo, _naviMeshHelperIndex,
                "eNaviMeshHelper not found in enemy.");
    eGroupInfo* info = groupInfoOf(actor);
    // Each record is allocated on its own, so the pointers in _active stay valid when _records
    // grows.
    auto record = std::make_unique<EnemyRecord>();
    record->actor = actor;
    record->ctrl = ctrl;
    record->canAttack = info->canAttack;
    record->canGoto = info->canGoto;
    record->attackRng = info->attackRng;
    _records.push_back(std::move(record));
}

void eGroupManager::forgetEnemy(eGroupCtrl* ctrl) {
    // This runs before the null test, so a null ctrl still removes null entries from the groups.
    for (PlayerGroup& g : _groups)
        g.members.erase(std::remove(g.members.begin(), g.members.end(), ctrl), g.members.end());
    if (!ctrl)
        return;
    EnemyRecord* gone = nullptr;
    for (auto& record : _records)
        if (record->ctrl == ctrl)
            gone = record.get();
    if (!gone)
        return;
    Actor* actor = gone->actor;
    for (MeshEnemies& m : _meshEnemies)
        m.enemies.erase(std::remove(m.enemies.begin(), m.enemies.end(), actor), m.enemies.end());
    // Notices and history hold bare actor pointers, so entries of the leaving actor must go now,
    // even when the record itself has to wait.
    std::erase_if(_dangerNotices, [&](const DangerNotice& n) { return n.notifier == actor; });
    std::erase_if(_history, [&](const TransitionRecord& r) { return r.actor == actor; });
    // A walk in progress skips the emptied record; it leaves the lists once the walk is over.
    gone->actor = nullptr;
    gone->ctrl = nullptr;
    _needsCompaction = true;
    // Outside a walk nobody is iterating over the records, so they can be freed at once.
    if (_walking == 0)
        compact();
}

void eGroupManager::compact() {
    if (!_needsCompaction)
        return;
    _needsCompaction = false;
    // _active must be filtered first: its test reads the records that the next line frees.
    std::erase_if(_active, [](const EnemyRecord* r) { return !r->actor; });
    std::erase_if(_records, [](const std::unique_ptr<EnemyRecord>& r) { return !r->actor; });
}

void eGroupManager::registerFactory(Actor* factory) {
    if (factory && std::find(_factories.begin(), _factories.end(), factory) == _factories.end())
        _factories.push_back(factory);
}

eGroupManager::EnemyRecord* eGroupManager::findRecord(const Actor* actor) const {
    // Emptied records have a null actor, so without this test a null argument would match one of
    // them.
    if (!actor)
        return nullptr;
    for (const auto& record : _records)
        if (record->actor == actor)
            return record.get();
    return nullptr;
}

const eGroupManager::EnemyRecord* eGroupManager::record(const Actor* actor) const {
    return findRecord(actor);
}

Actor* eGroupManager::playerHero(int index) const {
    Actor* heroes[MAX_GROUPS];
    int count = heroItemServices().playerHeroes(heroes, MAX_GROUPS);
    // The count is capped at the array size, so a larger reported number of heroes cannot lead to
    // a read past the array.
    return index >= 0 && index < std::min(count, int(MAX_GROUPS)) ? heroes[index] : nullptr;
}

void eGroupManager::addHistory(Actor* actor, int oldState, int oldKind, int newState, int newKind) {
    // The oldest entry makes room for the new one. Entries stay in time order, which the backward
    // searches in rankCandidates and threatLevel depend on.
    if (int(_history.size()) >= HISTORY_SIZE)
        _history.erase(_history.begin());
    _history.push_back({actor, now(), oldState, oldKind, newState, newKind});
}

// --- per sub-step ---

void eGroupManager::prepareStep() {
    // A net client hands out no coins of its own and leaves _active as it was.
    if (_isNetClient && _isNetClient())
        return;
    compact();
    // A level without enemies has nothing to coordinate; its heroes are not located every sub-step.
    if (_records.empty()) {
        _active.clear();
        return;
    }
    updateGroups();
    // Enemies not yet listed under a mesh are located and added. One for which no mesh is found
    // stays unlisted and is tried again on the next step.
    for (const auto& record : _records) {
        Actor* actor = record->actor;
        if (!actor || !actor->getParent())
            continue;
        bool listed = false;
        for (const MeshEnemies& m : _meshEnemies)
            listed = listed || std::find(m.enemies.begin(), m.enemies.end(), actor) != m.enemies.end();
        if (listed)
            continue;
        eGroupNavigation::Location at = navigation().locate(positionOf(actor));
        if (!at.mesh)
            continue;
        auto it = std::find_if(_meshEnemies.begin(), _meshEnemies.end(),
                               [&](const MeshEnemies& m) { return m.mesh == at.mesh; });
        if (it == _meshEnemies.end())
            it = _meshEnemies.insert(_meshEnemies.end(), MeshEnemies{at.mesh, {}});
        it->enemies.push_back(actor);
    }
    // The list is rebuilt in two passes: first the enabled enemies on the leader's mesh, then
    // enabled enemies on other meshes that are closer to the hero than their own attackRng. The
    // order matters, because distributeCoins reads the attack limit from the first entry.
    _active.clear();
    for (const MeshEnemies& m : _meshEnemies) {
        if (!theLeaderLocation.mesh || m.mesh != theLeaderLocation.mesh)
            continue;
        for (Actor* actor : m.enemies)
            if (EnemyRecord* r = findRecord(actor); r && actor->isEnabled())
                _active.push_back(r);
    }
    if (Actor* hero = runtimeLink().currentHero()) {
        for (const auto& record : _records) {
            EnemyRecord* r = record.get();
            if (!r->actor || std::find(_active.begin(), _active.end(), r) != _active.end())
                continue;
            if (r->actor->isEnabled() && distance(positionOf(r->actor), positionOf(hero)) < r->attackRng)
                _active.push_back(r);
        }
    }
}

void eGroupManager::postUpdate() {
    if (_records.empty())
        return;
    // While _walking is above zero, a forgetEnemy triggered by a message only empties the record.
    // The raw pointers held by the three steps therefore stay valid until compact runs below.
    ++_walking;
    dangerFromHero();
    distributeCoins();
    updateCombatState();
    --_walking;
    if (_walking == 0)
        compact();
}

// An installed _chooser replaces findNewPos completely; both take the same option flags and return
// false when they have no place.
bool eGroupManager::choose(Actor* enemy, ePoint3& out, unsigned options) {
    return _chooser ? _chooser(enemy, out, options) : findNewPos(enemy, out, options);
}

// Moves enemies back when the hero stands off their mesh but close to its edge. They get a goto
// coin that is already TAKEN, without passing through OFFERED or the budget in distributeCoins.
void eGroupManager::dangerFromHero() {
    Actor* hero = runtimeLink().currentHero();
    if (!hero)
        return;
    ePoint3 heroAt = positionOf(hero);
    for (int i = 0; i < navigation().meshCount(); ++i) {
        eNaviMesh* mesh = navigation().mesh(i);
        ePoint3 edge;
        if (!navigation().project(mesh, heroAt, edge))
            continue;
        float g = distance2D(heroAt, edge);
        // A gap of 0.1 or less means the hero is practically on the mesh, and from 700 on he is
        // too far away to matter. The negated form also rejects a gap that is not a number.
        if (!(g > 0.1f && g < 700.0f))
            continue;
        for (const MeshEnemies& m : _meshEnemies) {
            if (m.mesh != mesh)
                continue;
            // forgetEnemy erases from the original list, so the loop runs over a copy. An actor
            // removed meanwhile is no longer found by findRecord and is skipped without being
            // dereferenced.
            std::vector<Actor*> enemies = m.enemies;
            for (Actor* actor : enemies) {
                EnemyRecord* r = findRecord(actor);
                // The reach grows with the gap: with the hero 300 from the edge, enemies nearer
                // than 500 to him are moved. Once moved, an enemy has the kind GOTO and is skipped
                // on later updates until it gets an attack coin.
                if (!r || !(distance2D(positionOf(actor), heroAt) < g + 200.0f) || r->kind == GOTO)
                    continue;
                ePoint3 place;
                if (!choose(actor, place, AROUND_HERO | CLEARANCE | RING_LIMIT))
                    continue;
                r->target = place;
                r->state = TAKEN;
                r->kind = GOTO;
                sendTo(actor, "dangerFromHero");
            }
        }
    }
}

// Tests a flat cone of 50 degrees to each side of the view direction, ignoring height. Its tip
// lies 470 behind the hero, so enemies beside him still count: with the hero at the origin looking
// along x, the point (0, 500) gives 470 / 686 = 0.685, above cos 50 = 0.643, while (0, 600) gives
// 0.617 and is out. Without a hero everything is in view.
bool eGroupManager::isPointInCameraView(const ePoint3& p) const {
    Actor* hero = runtimeLink().currentHero();
    if (!hero)
        return true;
    ePoint3 v = viewDirection(0);
    ePoint3 eye = positionOf(hero) - v * 470.0f;
    ePoint3 to(p.x - eye.x, p.y - eye.y, 0.0f);
    float length = to.length();
    if (!(length > 0.0f))
        return true;
    float cosine = (to.x * v.x + to.y * v.y) / length;
    return cosine >= std::cos(50.0f * PI / 180.0f);
}

// The observer looks along its local negative y axis. The direction is flattened to the ground
// plane, and a view straight up or down falls back to the x axis. The argument is not used.
ePoint3 eGroupManager::viewDirection(int) const {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!observer)
        return ePoint3(1.0f, 0.0f, 0.0f);
    ePoint3 f = observer->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    return unitOr(ePoint3(f.x, f.y, 0.0f), ePoint3(1.0f, 0.0f, 0.0f));
}

namespace {

// A candidate with its distance from the hero and its bonus as the last returner, found once rather
// than at every comparison.
struct Ranked {
    eGroupManager::EnemyRecord* record;
    float distance;
    float returner;
};

// A quicksort over a comparator that may answer inconsistently (it draws random numbers): every
// index stays within the range whatever it answers.
template <class Before>
void rankingSort(std::vector<Ranked>& list, int lo, int hi, const Before& before) {
    // The part left of the pivot is sorted by recursion and the right part by the loop. A range of
    // one entry or none, including the hi of -1 from an empty list, ends at once.
    while (lo < hi) {
        const Ranked pivot = list[std::size_t(hi)];
        int store = lo;
        for (int i = lo; i < hi; ++i)
            if (before(list[std::size_t(i)], pivot))
                std::swap(list[std::size_t(i)], list[std::size_t(store++)]);
        // Entries that came before the pivot now fill lo to store - 1, so the pivot goes to its
        // final place.
        std::swap(list[std::size_t(store)], list[std::size_t(hi)]);
        rankingSort(list, lo, store - 1, before);
        lo = store + 1;
    }
}

} // namespace

void eGroupManager::rankCandidates(std::vector<EnemyRecord*>& candidates) {
    Actor* hero = runtimeLink().currentHero();
    ePoint3 heroAt = hero ? positionOf(hero) : ePoint3(0.0f, 0.0f, 0.0f);
    Actor* lastReturner = nullptr;
    // The search runs from the newest entry back and stops at the first enemy that gave up an
    // attack, which earns a small bonus below.
    for (auto it = _history.rbegin(); it != _history.rend(); ++it)
        if (isAttackKind(it->oldKind) && it->newState == IDLE) {
            lastReturner = it->actor;
            break;
        }
    // The static vector keeps its memory between calls, so this method must not be entered again
    // while it is sorting.
    static std::vector<Ranked> ranked;
    ranked.clear();
    for (EnemyRecord* r : candidates)
        ranked.push_back({r, distance(positionOf(r->actor), heroAt), r->actor == lastReturner ? 1.0f : 0.0f});
    auto before = [&](const Ranked& p, const Ranked& q) {
        const float dp = p.distance;
        const float dq = q.distance;
        // Closeness is 1 for the nearer enemy and falls by the difference over the sum for the
        // other. At distances 200 and 600 the values are 1 and 1 - 400 / 800 = 0.5, a lead of 0.15
        // in the score, which the random part can outweigh. Distances are not negative, so a sum
        // below 0.1 also means a difference below 0.1, and neither formula divides by almost zero.
        float s = std::fabs(dp + dq);
        float m = std::min(dp, dq);
        float closeP = s < 0.1f ? 1.0f : 1.0f - (dp - m) / s;
        float closeQ = std::fabs(dp - dq) < 0.1f ? 1.0f : 1.0f - (dq - m) / s;
        float scoreP = 0.3f * closeP + 0.1f * p.returner + 0.6f * randFloat();
        float scoreQ = 0.3f * closeQ + 0.1f * q.returner + 0.6f * randFloat();
        return scoreP > scoreQ;
    };
    rankingSort(ranked, 0, int(ranked.size()) - 1, before);
    for (std::size_t i = 0; i < ranked.size(); ++i)
        candidates[i] = ranked[i].record;
}

// Runs one round of handing out coins: it counts what is held or in use, collects the idle enemies
// in view as candidates, works out how many coins are left and gives them in ranked order.
// Counter-attacks go first, then attacks, then gotos, and an enemy served in one step is passed
// over in the next.
void eGroupManager::distributeCoins() {
    const float t = now();
    Actor* hero = runtimeLink().currentHero();
    ePoint3 heroAt = hero ? positionOf(hero) : ePoint3(0.0f, 0.0f, 0.0f);

    // Reserve rotation.
    {
        std::vector<EnemyRecord*> held, free;
        for (EnemyRecord* r : _active)
            (r->reserve ? held : free).push_back(r);
        // Up to ten active enemies are kept out of reserve. With twelve active and all in reserve,
        // ten are released and two stay held. Once ten are free, a rare random draw swaps the
        // first of each list, so the reserve does not stay the same for good.
        if (free.size() < 10) {
            for (EnemyRecord* r : held) {
                if (free.size() >= 10)
                    break;
                r->reserve = 0;
                free.push_back(r);
            }
        } else if (randFloat() < 0.001f && !held.empty()) {
            held.front()->reserve = 0;
            free.front()->reserve = 1;
        }
    }

    // 1. Danger notices.
    std::erase_if(_dangerNotices, [&](const DangerNotice& n) { return t - n.time > DANGER_LIFETIME; });
    // Only counter-attack notices add weight, and the first group needs at least two members,
    // since the enemy that raised the notice is not meant to answer it.
    int dangerWeight = 0;
    for (const DangerNotice& n : _dangerNotices)
        if (n.kind == COUNTER_ATTACK)
            dangerWeight += n.weight;
    const bool danger = dangerWeight > 0 && _groups[0].members.size() >= 2;

    // 2. The walk.
    int gotoHeld = 0, attackHeld = 0, gotoInUse = 0, attackInUse = 0, idleAttackers = 0;
    std::vector<EnemyRecord*> candidates, outOfView;
    // The copy keeps the loop valid if a message changes _active; enemies forgotten on the way
    // show up as a null actor.
    const std::vector<EnemyRecord*> walk = _active;
    for (EnemyRecord* r : walk) {
        if (!r->actor || !r->actor->isEnabled())
            continue;
        if (r->state == OFFERED) {
            // An offer returns to the pool in two cases: under danger, while it is still waiting
            // for its deadline, or when its message went out up to one time unit ago and it was
            // not taken. The enemy then competes again in this same round.
            if ((danger && r->deadline >= t) || r->remindUntil >= t) {
                r->state = IDLE;
                candidates.push_back(r);
                continue;
            }
            const char* reminder = nullptr;
            if (r->kind == GOTO) {
                ++gotoHeld;
                reminder = "hasGotoCoin";
            } else {
                ++attackHeld;
                reminder = r->kind == ATTACK           ? "hasAttackCoin"
                           : r->kind == COUNTER_ATTACK ? "hasAttack2Coin"
                                                       : nullptr;
            }
            // This sends the first message for coins given in steps 5, 7 and 8, which only set a
            // deadline. An attack offered at 100 has the deadline 102, so a round at 103 sends the
            // message and sets remindUntil to 104; a round at 104 withdraws the coin if it is
            // still not taken.
            if (reminder && r->deadline < t) {
                r->remindUntil = t + 1.0f;
                sendTo(r->actor, reminder);
            }
        } else if (r->state == TAKEN) {
            ++(r->kind == GOTO ? gotoInUse : attackInUse);
        } else if (r->state == IDLE) {
            // Enemies outside the view never become candidates here, but they still count as idle
            // attackers for the budget.
            if (!isPointInCameraView(positionOf(r->actor)))
                outOfView.push_back(r);
            else if (r->deadline < t)
                candidates.push_back(r);
            if (r->canAttack)
                ++idleAttackers;
        }
    }

    // 3. Out-of-view enemies come back.
    for (EnemyRecord* r : outOfView) {
        ePoint3 place;
        // These enemies are brought back at once, without a budget check, and their message is
        // sent right away. Their deadline is left as it was.
        if (!r->actor || !choose(r->actor, place, AROUND_HERO | CROWD_SCORE | CLEARANCE | RING_LIMIT))
            continue;
        r->state = OFFERED;
        r->kind = GOTO;
        r->target = place;
        sendTo(r->actor, "hasGotoCoin");
    }

    // 4. Budgets.
    const int n = int(candidates.size());
    int limit = 10;
    if (!_active.empty() && _active.front()->actor)
        limit = groupInfoOf(_active.front()->actor)->maxToAttack;
    // At most two gotos may be held or in use together. With six candidates that can all attack,
    // nothing in use and a limit of three, g = min(max(4, 0), 2) = 2 and a = min(4, 3) = 3.
    int g = std::min(std::max(2 * n / 3, n - idleAttackers), 2 - gotoInUse - gotoHeld);
    // Both numbers can go below zero, as dangerFromHero and overtakeAttack ignore the budget. The
    // loops below then stop before giving anything.
    int a = std::min(n - g, limit - attackInUse - attackHeld);
    if (a == 0 && attackInUse == 0 && attackHeld == 0 && g > 0 && idleAttackers > 0) {
        --g;
        a = 1;
    }
    // The counter-attack is taken out of the attack budget rather than added to it.
    int d = danger ? std::min(a, 1) : 0;
    a -= d;

    // 5. Counter-attack.
    if (d > 0 && n > 1)
        giveCounterAttack(candidates, heroAt, t);

    // 6. Ranking.
    rankCandidates(candidates);

    // 7. Attack coins.
    int attacksGiven = 0;
    for (EnemyRecord* r : candidates) {
        if (attacksGiven >= a)
            break;
        if (!r->actor || !r->canAttack || !isPointInCameraView(positionOf(r->actor)))
            continue;
        bool canReachHero = false;
        if (hero) {
            // A local copy of the index is passed, so a lookup here cannot change the shared
            // guess.
            int index = _naviMeshHelperIndex;
            auto* helper = static_cast<eNaviMeshHelper*>(companionOf(
                r->actor, &eNaviMeshHelper::typeInfo, index, "eNaviMeshHelper not found in enemy."));
            // The enemy qualifies if the hero stands on its mesh or is within its attack range.
            // Without a hero no attack coins are given.
            canReachHero = (helper->locator.mesh && navigation().isOnMesh(helper->locator.mesh, heroAt)) ||
                           distance(positionOf(r->actor), heroAt) < groupInfoOf(r->actor)->attackRng;
        }
        if (!canReachHero)
            continue;
        r->state = OFFERED;
        r->kind = ATTACK;
        r->deadline = t + 2.0f;
        ++attacksGiven;
    }

    // 8. Goto coins.
    int gotosGiven = 0;
    for (EnemyRecord* r : candidates) {
        if (gotosGiven >= g)
            break;
        // Enemies that got an attack coin in the step before are OFFERED by now and must not have
        // it replaced.
        if (!r->actor || !r->canGoto || r->state == OFFERED)
            continue;
        ePoint3 place;
        // Reserved enemies look for a place away from the hero, the others for one towards him.
        unsigned side = r->reserve == 1 ? AWAY_FROM_HERO : TOWARD_HERO;
        if (!choose(r->actor, place, AROUND_SELF | side | CROWD_SCORE | CLEARANCE | RING_LIMIT))
            continue;
        r->state = OFFERED;
        r->kind = GOTO;
        r->target = place;
        r->deadline = t + 5.0f;
        ++gotosGiven;
    }

    // 9.
    _nowAttackingTotal = attackInUse + attacksGiven + attackHeld;
}

// Gives one counter-attack coin to the candidate whose distance from the hero is closest to 420.
// At distances 300, 450 and 700 the differences are 120, 30 and 280, so the one at 450 is chosen.
// The chosen enemy leaves the candidates, so the later steps give it nothing else.
void eGroupManager::giveCounterAttack(std::vector<EnemyRecord*>& candidates, const ePoint3& heroAt, float t) {
    Actor* notifier = nullptr;
    for (const DangerNotice& notice : _dangerNotices)
        if (notice.kind == COUNTER_ATTACK) {
            notifier = notice.notifier;
            break;
        }
    // The enemy that raised the notice is taken out during the choice and put back at the end,
    // where it can still get an ordinary coin.
    EnemyRecord* setAside = nullptr;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i]->actor == notifier) {
            setAside = candidates[i];
            candidates.erase(candidates.begin() + std::ptrdiff_t(i));
            break;
        }
    std::stable_sort(candidates.begin(), candidates.end(), [&](EnemyRecord* p, EnemyRecord* q) {
        return std::fabs(distance(positionOf(p->actor), heroAt) - 420.0f) <
               std::fabs(distance(positionOf(q->actor), heroAt) - 420.0f);
    });
    if (!candidates.empty()) {
        EnemyRecord* chosen = candidates.front();
        candidates.erase(candidates.begin());
        chosen->state = OFFERED;
        chosen->kind = COUNTER_ATTACK;
        chosen->deadline = t + 2.0f;
    }
    // One answer uses up all notices, so the same danger does not cause another counter-attack in
    // the next round.
    _dangerNotices.clear();
    if (setAside)
        candidates.push_back(setAside);
}

// Combat starts with the first attack coin in use but does not end as soon as the last one is
// returned. It goes on while there are active enemies and the hero stays within 200 of the
// leader's mesh, so short pauses between attacks do not send combatFinished.
void eGroupManager::updateCombatState() {
    int k = nowAttackingCount();
    if (!_inCombat && k > 0) {
        _inCombat = true;
        // The messages run over a copy, so a reaction that changes _active does not disturb the
        // loop.
        const std::vector<EnemyRecord*> told = _active;
        for (EnemyRecord* r : told)
            sendTo(r->actor, "combatStarted");
        return;
    }
    if (!_inCombat || k > 0)
        return;
    Actor* hero = runtimeLink().currentHero();
    if (!_active.empty() && theLeaderLocation.mesh && hero) {
        ePoint3 edge;
        if (navigation().project(theLeaderLocation.mesh, positionOf(hero), edge) &&
            distance(edge, positionOf(hero)) <= 200.0f)
            return;
    }
    _inCombat = false;
    const std::vector<EnemyRecord*> told = _active;
    for (EnemyRecord* r : told)
        sendTo(r->actor, "combatFinished");
}

// --- coins and queries ---

void eGroupManager::notifyDanger(Actor* notifier) {
    // The notice is only stored here. The next distributeCoins weighs it, and it lapses after
    // DANGER_LIFETIME if nothing uses it up.
    _dangerNotices.push_back({COUNTER_ATTACK, 1, now(), notifier});
}

// Called when an enemy accepts its coin. Only an offer can be taken, so a coin that was withdrawn
// in the meantime, or taken before, is ignored.
void eGroupManager::overtakeCoin(Actor* actor) {
    EnemyRecord* r = findRecord(actor);
    if (!r || r->state != OFFERED)
        return;
    int oldState = r->state;
    r->state = TAKEN;
    Actor* hero = runtimeLink().currentHero();
    if (r->kind == GOTO) {
        // If the target is the enemy's own position, the last approach direction is kept.
        r->approachDir = unitOr(r->target - positionOf(actor), r->approachDir);
    } else {
        r->reserve = 0;
        r->approachDir = ePoint3(0.0f, 0.0f, 0.0f);
        // Another enemy goes back into reserve.
        if (hero) {
            // Taking an attack brings this enemy out of reserve. In exchange the first other free
            // enemy more than 270 from the hero goes in; if there is none, nobody does.
            for (auto& other : _records) {
                if (other.get() == r || !other->actor || other->reserve != 0)
                    continue;
                ePoint3 away = positionOf(other->actor) - positionOf(hero);
                if (!(away.length() > 270.0f))
                    continue;
                other->reserve = 1;
                other->approachDir = unitOr(away, other->approachDir);
                break;
            }
        }
    }
    addHistory(actor, oldState, r->kind, r->state, r->kind);
}

void eGroupManager::relieveCoin(Actor* actor) {
    EnemyRecord* r = findRecord(actor);
    if (!r)
        return;
    int oldState = r->state;
    r->state = IDLE;
    // A deadline in the past makes the enemy a candidate again in the next round, without a wait.
    r->deadline = now() - 10.0f;
    // The kind is kept in the entry, and an attack kind with the new state IDLE is what
    // rankCandidates and threatLevel look for.
    addHistory(actor, oldState, r->kind, IDLE, r->kind);
}

// Takes an attack without a previous offer, from whatever state the record is in. The total is
// raised at once, so canAttackBeOvertaken sees this attack before the next round recounts.
void eGroupManager::overtakeAttack(Actor* actor) {
    EnemyRecord* r = findRecord(actor);
    if (!r)
        return;
    int oldState = r->state, oldKind = r->kind;
    r->state = TAKEN;
    r->kind = ATTACK;
    ++_nowAttackingTotal;
    addHistory(actor, oldState, oldKind, TAKEN, ATTACK);
}

void eGroupManager::setCanAttack(Actor* actor, bool can) {
    if (EnemyRecord* r = findRecord(actor))
        r->canAttack = can;
}

bool eGroupManager::isInFrontOfHero(Actor* actor) {
    Actor* hero = runtimeLink().currentHero();
    if (!hero || !actor)
        return false;
    ePoint3 f = hero->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    ePoint3 to = positionOf(actor) - positionOf(hero);
    float lengths = f.length() * to.length();
    // An actor at the hero's own position has no direction and counts as in front.
    if (!(lengths > 0.0f))
        return true;
    // Rounding can push the cosine slightly outside -1 to 1, where acos gives no number, hence the
    // clamp.
    float c = std::clamp(f.dot(to) / lengths, -1.0f, 1.0f);
    // The limit is about 103 degrees to each side, so enemies beside the hero and slightly behind
    // him still count as in front.
    return std::acos(c) < 1.7951958f;
}

// Scales the angle between the hero's facing and the actor so that a half turn gives 120 / s. For
// 90 degrees and a step of 2 the result is 2 * 0.5 * 30 = 30. Fractions are cut off, and a missing
// hero, actor or time step gives 0.
int eGroupManager::timeToRotate(Actor* actor) {
    Actor* hero = runtimeLink().currentHero();
    float s = timeStep();
    if (!hero || !actor || !(s > 0.0f))
        return 0;
    ePoint3 f = hero->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    ePoint3 to = positionOf(actor) - positionOf(hero);
    float lengths = f.length() * to.length();
    float angle = lengths > 0.0f ? std::acos(std::clamp(f.dot(to) / lengths, -1.0f, 1.0f)) : 0.0f;
    return int(2.0f * (angle / PI) * (60.0f / s));
}

// Adds a share for active enemies closer than 286 to the hero and a share for attacks finished
// within THREAT_WINDOW. Two close enemies and three finished attacks give 2 * 0.25 * 0.4 + 3 * 40
// / 1200 * 0.6 = 0.26. The result has no upper limit of 1.
float eGroupManager::threatLevel() {
    const float t = now();
    int k = 0;
    for (auto it = _history.rbegin(); it != _history.rend(); ++it) {
        if (!isAttackKind(it->oldKind) || it->newState != IDLE)
            continue;
        // The entries get older from here on, so the search can stop at the first one outside the
        // window.
        if (t - it->time > THREAT_WINDOW)
            break;
        ++k;
    }
    int c = 0;
    Actor* hero = runtimeLink().currentHero();
    if (hero)
        for (EnemyRecord* r : _active)
            if (r->actor && distance(positionOf(r->actor), positionOf(hero)) < 286.0f)
                ++c;
    float first = _active.empty() ? 0.0f : (float(c) * 0.25f) * 0.4f;
    return first + (float(k) * 40.0f / THREAT_WINDOW) * 0.6f;
}

bool eGroupManager::canAttackBeOvertaken(Actor* actor, float percent) {
    float p = std::clamp(percent, 0.0f, 100.0f);
    // The comparison is strict: at a threat level of 0.26 a percent of 25 is refused and 30
    // passes, and 0 is refused even without any threat.
    return _nowAttackingTotal <= 10 && isInFrontOfHero(actor) && p / 100.0f > threatLevel();
}

bool eGroupManager::isHeroAttackedByOther(Actor* actor) {
    for (EnemyRecord* r : _active)
        if (r->actor && r->actor != actor && r->state == TAKEN && isAttackKind(r->kind))
            return true;
    return false;
}

// Counts only attacks that were actually taken by enabled active enemies; offers are left out,
// unlike in _nowAttackingTotal.
int eGroupManager::nowAttackingCount() {
    int k = 0;
    for (EnemyRecord* r : _active)
        if (r->actor && r->actor->isEnabled() && r->state == TAKEN && isAttackKind(r->kind))
            ++k;
    return k;
}

bool eGroupManager::sendToNaviPoint(Actor* actor) {
    if (!actor || !findRecord(actor))
        return false;
    int index = _naviMeshHelperIndex;
    auto* helper = static_cast<eNaviMeshHelper*>(
        companionOf(actor, &eNaviMeshHelper::typeInfo, index, "eNaviMeshHelper not found in enemy."));
    eNaviMesh* mesh = helper->locator.mesh;
    if (!mesh)
        return false;
    // Points that other registered enemies already hold are collected, so that two enemies are not
    // sent to the same one.
    std::vector<const eTransform*> taken;
    for (const auto& record : _records) {
        if (!record->actor || record->actor == actor)
            continue;
        int other = _naviMeshHelperIndex;
        auto* theirs = static_cast<eNaviMeshHelper*>(companionOf(
            record->actor, &eNaviMeshHelper::typeInfo, other, "eNaviMeshHelper not found in enemy."));
        if (theirs->naviPoint)
            taken.push_back(theirs->naviPoint);
    }
    const ePoint3 at = positionOf(actor);
    for (eNaviPoint* point : mesh->naviPoints()) {
        if (!point)
            continue;
        const ePoint3 p = point->getWorldSRP().position;
        // A point nearer than 50.1 counts as the place where the enemy already stands.
        if (distance2D(p, at) < 50.1f || std::find(taken.begin(), taken.end(), point) != taken.end())
            continue;
        // Each suitable point is passed over at random, so different enemies spread out. A false
        // result can therefore occur although a usable point exists.
        if (randFloat() < 0.5f && isInsideOwnerBox(actor, p, 0.0f)) {
            helper->gotoNaviPoint(point);
            return true;
        }
    }
    return false;
}

// Offers a goto coin at once, replacing whatever coin the record holds. A recently thrown coin is
// preferred as the target; otherwise the variant selects the search options, and an unknown
// variant gets the last set. variant must not be null, as a string_view is built from it.
bool eGroupManager::requestNewPos(Actor* actor, const char* variant) {
    EnemyRecord* r = findRecord(actor);
    if (!r)
        return false;
    ePoint3 place;
    bool thrown = false;
    if (_pendingThrownCoins > 0 && !_thrownCoins.empty()) {
        const ePoint3& coin = _thrownCoins.back();
        int index = _naviMeshHelperIndex;
        auto* helper = static_cast<eNaviMeshHelper*>(
            companionOf(actor, &eNaviMeshHelper::typeInfo, index, "eNaviMeshHelper not found in enemy."));
        ePoint3 projected;
        // The newest thrown coin is used only if it lies within 100 of the enemy's own mesh. The
        // target is the coin's position itself, not the projected point.
        if (helper->locator.mesh && navigation().project(helper->locator.mesh, coin, projected) &&
            distance(projected, coin) < 100.0f) {
            place = coin;
            --_pendingThrownCoins;
            thrown = true;
        }
    }
    if (!thrown) {
        std::string_view v(variant);
        unsigned options = v == "requestNewPos4Predator" ? AROUND_HERO | SIDES_ONLY | RING_LIMIT
                           : v == "requestNewPosSkipHero"
                               ? AROUND_SELF | TOWARD_HERO
                               : AROUND_SELF | AWAY_FROM_HERO | CLEARANCE | RING_LIMIT;
        if (!choose(actor, place, options))
            return false;
    }
    r->target = place;
    // If the coin is not taken by then, distributeCoins sends hasGotoCoin again before withdrawing
    // it.
    r->deadline = now() + 5.0f;
    r->state = OFFERED;
    r->kind = GOTO;
    sendTo(actor, thrown ? "hasGotoThrownCoin" : "hasGotoCoin");
    return true;
}

bool eGroupManager::setLastAttackTime() {
    _lastAttackTime = now();
    return true;
}

// The first call starts the clock and succeeds. After that, more than x time steps must have
// passed since the last attack time: with a step of 2 and x = 30, more than 60 units. Success does
// not restart the clock; setLastAttackTime does.
bool eGroupManager::canAnt(float x) {
    if (_lastAttackTime == -1.0f) {
        _lastAttackTime = now();
        return true;
    }
    return timeStep() * x < now() - _lastAttackTime;
}

// Looks at all registered enemies, not only the active ones.
bool eGroupManager::anyInState(const char* path) {
    for (const auto& r : _records)
        if (r->actor && r->actor->isInState(path))
            return true;
    return false;
}

// An unregistered actor gets its own position, so moving there leaves it in place; null gives the
// origin.
ePoint3 eGroupManager::getAllocatedPos(Actor* actor) {
    if (const EnemyRecord* r = findRecord(actor))
        return r->target;
    return actor ? positionOf(actor) : ePoint3(0.0f, 0.0f, 0.0f);
}

void eGroupManager::addThrownCoin(const ePoint3& at) {
    // The oldest position is dropped to stay within MAX_THROWN_COINS. The newest is at the back,
    // where requestNewPos and getLastCoinPos read it.
    if (int(_thrownCoins.size()) > MAX_THROWN_COINS - 1)
        _thrownCoins.erase(_thrownCoins.begin());
    _thrownCoins.push_back(at);
    // Each throw sets the number of enemies that may go for the coin back to five; places left
    // from an earlier throw are not added.
    _pendingThrownCoins = 5;
    const std::vector<EnemyRecord*> told = _active;
    for (EnemyRecord* r : told)
        sendTo(r->actor, "coinThrown");
}

ePoint3 eGroupManager::getLastCoinPos() const {
    // The origin stands for no coin, so callers cannot tell it from a coin thrown exactly there.
    return _thrownCoins.empty() ? ePoint3(0.0f, 0.0f, 0.0f) : _thrownCoins.back();
}

// Each active enemy adds 0.1 at a distance of 250 or less, falling evenly to 0 at 800; at 525 it
// adds 0.1 * (1 - 275 / 550) = 0.05. Without a hero the distance is taken as 800, so the sum is 0.
float eGroupManager::calculateThreatForHero() {
    Actor* hero = runtimeLink().currentHero();
    float sum = 0.0f;
    for (EnemyRecord* r : _active) {
        if (!r->actor)
            continue;
        float d = hero ? distance(positionOf(r->actor), positionOf(hero)) : 800.0f;
        d = std::clamp(d, 250.0f, 800.0f);
        sum += 0.1f * (1.0f - (d - 250.0f) / 550.0f);
    }
    return sum;
}

int eGroupManager::meta(eObject* object, eMsg* msg) {
    // The message name tells that this is an eEnumMsg, which the cast relies on. The type lists
    // must match the bound methods, since scripts call them by these declarations.
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eGroupManager>(e, "getNowAttackingNum", &eGroupManager::nowAttackingCount, ST_INT,
                                        {});
        enumNativeMethod<eGroupManager>(e, "getLastDeadEnemyPos", &eGroupManager::getLastDeadEnemyPos,
                                        ST_PT3F, {});
        enumNativeMethod<eGroupManager>(e, "setLastDeadEnemyPos", &eGroupManager::setLastDeadEnemyPos,
                                        ST_VOID, {ST_PT3F});
        enumNativeMethod<eGroupManager>(e, "getLastCoinPos", &eGroupManager::scriptLastCoinPos, ST_PT3F, {});
        enumNativeMethod<eGroupManager>(e, "setLastCoinPos", &eGroupManager::scriptAddThrownCoin, ST_VOID,
                                        {ST_PT3F});
        enumNativeMethod<eGroupManager>(e, "getAllocatedPos", &eGroupManager::getAllocatedPos, ST_PT3F,
                                        {ST_ACTOR});
        enumNativeMethod<eGroupManager>(e, "calculateThreatForHero", &eGroupManager::calculateThreatForHero,
                                        ST_FLOAT, {});
    }
    // Every message, including the handled enum, goes on to Gadget, so the inherited entries are
    // listed too.
    return Gadget::typeInfo.handler()(object, msg);
}

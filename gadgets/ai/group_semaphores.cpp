// The manager's player groups, semaphores and attack limits.
#include "engine/world/al_box.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/hero/item_services.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Index -1 stands for "in no group" and can reach most of these methods, so they test the index
// before touching the fixed arrays.
bool validGroup(int group) {
    return group >= 0 && group < eGroupManager::MAX_GROUPS;
}

constexpr const char* ATTACK_SEMAPHORE = "atak";

} // namespace

// The attack semaphore is driven by a count, the others hold the value last set. An invalid group
// only prints a warning and changes nothing.
void eGroupManager::setSemaphore(const eString& name, int group, bool value) {
    if (!validGroup(group)) {
        setConsoleColorRed();
        std::printf("WARNING: no leader for setSemaphore( sn='%s', state=%i )\n", name.c_str(),
                    value ? 1 : 0);
        setConsoleColorDefault();
        return;
    }
    for (Semaphore& s : _semaphores) {
        if (!(s.name == name))
            continue;
        // With a limit of 2, the first true makes the count 1 and the state stays false; the
        // second makes it 2 and the state true, meaning full. One false brings the count to 1 and
        // opens it again. The count stops at zero, so surplus releases can't lend extra places.
        if (name == ATTACK_SEMAPHORE) {
            if (value)
                ++_attackCount[group];
            else if (_attackCount[group] > 0)
                --_attackCount[group];
            s.state[group] = _attackCount[group] >= _maxAttackers[group];
        } else {
            s.state[group] = value;
        }
        return;
    }
    // The first set defines the name for all groups at once, the others starting at false.
    // getSemaphore depends on this having happened.
    Semaphore created;
    created.name = name;
    created.state[group] = value;
    _semaphores.push_back(created);
}

// An enemy without a group reads every semaphore as set, even an undefined one, because -1 is
// answered before the name is looked up. Other indices outside the range read false.
bool eGroupManager::getSemaphore(const eString& name, int group) {
    if (group == -1)
        return true;
    for (const Semaphore& s : _semaphores)
        if (s.name == name)
            return validGroup(group) && s.state[group];
    // No value is returned after this call, so the method relies on eErrorfAt not coming back.
    const eErrorSite site = eErrorSite::here("groupManager");
    eErrorfAt(site.file, site.line, "Try to get semaphore %s state, but semaphore is not defined! (idx=%i)",
              name.c_str(), group);
}

// The limit setters leave the stored state alone, so this brings it into line. With two attackers
// and a limit raised from 2 to 3, the state turns from true to false.
void eGroupManager::refreshAttackSemaphore(int group) {
    if (!validGroup(group))
        return;
    for (Semaphore& s : _semaphores)
        if (s.name == ATTACK_SEMAPHORE) {
            s.state[group] = _attackCount[group] >= _maxAttackers[group];
            return;
        }
}

// A negative n means a limit of 10. Zero is kept as it is and reads as full even with no attacker.
void eGroupManager::setMaxAttackers(int group, int n) {
    if (validGroup(group))
        _maxAttackers[group] = n < 0 ? 10 : n;
}

void eGroupManager::restoreMaxAttackers(int group) {
    if (validGroup(group))
        _maxAttackers[group] = _defaultMaxAttackers[group];
}

// Rank 1 is the member nearest to the hero. A tie counts against both sides: distances of 100, 200
// and 200 give ranks 1, 3 and 3. Without a control, owner or hero the rank is 1.
int eGroupManager::rankInGroup(eGroupCtrl* ctrl, int group) {
    Actor* hero = playerHero(group);
    if (!validGroup(group) || !ctrl || !ctrl->owner() || !hero)
        return 1;
    const ePoint3 heroAt = hero->getWorldSRP().position;
    float mine = (ctrl->owner()->getWorldSRP().position - heroAt).length();
    int rank = 1;
    for (eGroupCtrl* other : _groups[group].members)
        if (other != ctrl && other->owner() &&
            !((other->owner()->getWorldSRP().position - heroAt).length() > mine))
            ++rank;
    return rank;
}

bool eGroupManager::isWithinAttackRank(eGroupCtrl* ctrl, int group) {
    return validGroup(group) && _maxAttackers[group] >= rankInGroup(ctrl, group);
}

bool eGroupManager::isInsideOwnerBox(Actor* enemy, const ePoint3& p, float margin) const {
    return ownerBoxContains(enemy ? enemy->getOwner() : nullptr, p, margin);
}

bool eGroupManager::ownerBoxContains(Actor* owner, const ePoint3& p, float margin) {
    eALBox* box = owner ? owner->getALBox() : nullptr;
    if (!box)
        return true;
    const eBox3& bounds = box->getBox();
    ePoint3 size = bounds.maximum - bounds.minimum;
    if (!(size.x > 0.0f) || !(size.y > 0.0f))
        return true;
    const eSRP& srp = owner->getLocalSRP();
    // Only the size of the box is used, so it counts as centred on the owner's position. A size of
    // 200 along x with a margin of 10 accepts local x from -110 to 110.
    ePoint3 local = srp.rotation.inverse().rotate(p - srp.position);
    return std::fabs(local.x) <= size.x * 0.5f + margin && std::fabs(local.y) <= size.y * 0.5f + margin &&
           std::fabs(local.z) <= size.z * 0.5f + margin;
}

// A null owner counts the whole group, otherwise just the members whose enemy belongs to that
// owner. The group index must already be valid.
int eGroupManager::members(int group, Actor* owner) const {
    if (!owner)
        return int(_groups[group].members.size());
    int count = 0;
    for (eGroupCtrl* m : _groups[group].members)
        if (m->owner() && m->owner()->getOwner() == owner)
            ++count;
    return count;
}

// Counts the members of r that could as well serve s, so share(r, s) and share(s, r) differ. If
// r's hero stands in factories A and B with 3 and 2 members, and s's hero in B alone, the result
// is 2. -1 means no common factory, while 0 means a common one without members of r. With no
// factory registered, all of r's members count.
int eGroupManager::share(int r, int s) const {
    if (_factories.empty())
        return int(_groups[r].members.size());
    int sum = 0;
    bool common = false;
    for (Actor* factory : _groups[r].factoriesAroundHero) {
        const auto& other = _groups[s].factoriesAroundHero;
        if (std::find(other.begin(), other.end(), factory) == other.end())
            continue;
        common = true;
        sum += members(r, factory);
    }
    return common ? sum : -1;
}

// Moves the member nearest to the receiving hero and passes over those that are attacking. Without
// that hero all distances are 0 and the first eligible member goes.
void eGroupManager::moveMember(int from, int to) {
    Actor* hero = playerHero(to);
    PlayerGroup& giver = _groups[from];
    int best = -1;
    float bestDistance = 0.0f;
    for (std::size_t i = 0; i < giver.members.size(); ++i) {
        eGroupCtrl* m = giver.members[i];
        if (m->isAttacking || !m->owner())
            continue;
        float d = hero ? (m->owner()->getLocalSRP().position - hero->getLocalSRP().position).length() : 0.0f;
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    if (best < 0)
        return;
    eGroupCtrl* moved = giver.members[std::size_t(best)];
    // The last member fills the gap, so the order of a group's list means nothing. The control's
    // own index must change together with the lists, as below.
    giver.members[std::size_t(best)] = giver.members.back();
    giver.members.pop_back();
    _groups[to].members.push_back(moved);
    moved->group = to;
}

void eGroupManager::updateGroups() {
    Actor* heroes[MAX_GROUPS];
    int count = std::min(heroItemServices().playerHeroes(heroes, MAX_GROUPS), int(MAX_GROUPS));
    for (int i = 0; i < count; ++i) {
        PlayerGroup& g = _groups[i];
        Actor* hero = heroes[i];
        // The null mesh also keeps this group out of the balancing further down.
        if (!hero || !hero->isEnabled()) {
            g.members.clear();
            g.factoriesAroundHero.clear();
            g.heroMesh = nullptr;
            g.heroTriangle = -1;
            continue;
        }
        const ePoint3 heroAt = hero->getWorldSRP().position;
        eGroupNavigation::Location at = navigation().locate(heroAt);
        // Members belong to the mesh they joined on, so a hero on another mesh starts with an
        // empty group. The factory list is refilled by a later call that finds the hero on the
        // same mesh.
        if (at.mesh != g.heroMesh) {
            g.members.clear();
            g.factoriesAroundHero.clear();
        } else {
            // This walks the factories found by the previous call, so it must run before the list
            // is rebuilt: a factory the hero has just left would no longer be in the new one.
            for (Actor* factory : g.factoriesAroundHero) {
                if (ownerBoxContains(factory, heroAt, 0.0f))
                    continue;
                std::erase_if(g.members,
                              [&](eGroupCtrl* m) { return m->owner() && m->owner()->getOwner() == factory; });
            }
            g.factoriesAroundHero.clear();
            for (Actor* factory : _factories)
                if (ownerBoxContains(factory, heroAt, 0.0f))
                    g.factoriesAroundHero.push_back(factory);
        }
        g.heroMesh = at.mesh;
        g.heroTriangle = at.triangle;
    }

    // Balancing the groups that stand on one mesh.
    bool marked[MAX_GROUPS] = {};
    for (int c = 0; c < MAX_GROUPS - 1; ++c) {
        if (marked[c] || !_groups[c].heroMesh)
            continue;
        eNaviMesh* mesh = _groups[c].heroMesh;
        int n = 1;
        int t = 0;
        for (int i = c + 1; i < MAX_GROUPS; ++i) {
            if (_groups[i].heroMesh != mesh)
                continue;
            t = share(c, i);
            if (t >= 0) {
                ++n;
                t += share(i, c);
                marked[i] = true;
            }
        }
        if (n <= 1)
            continue;
        // With no factories and two groups of 5 and 1, t is 6 and the threshold (6 + 1) / 2 + 1 =
        // 4, so the group of 5 gives one away. Groups of 3 and 2 also get 4 and stay as they are,
        // which keeps members from swinging back and forth.
        for (int j = c; j < MAX_GROUPS; ++j) {
            if (_groups[j].heroMesh != mesh || !(share(j, c) >= (t + 1) / n + 1))
                continue;
            int choice = -1;
            for (int r = 0; r < MAX_GROUPS; ++r) {
                if (_groups[r].heroMesh != mesh || share(r, j) < 0)
                    continue;
                if (choice < 0 || share(r, j) < share(choice, r))
                    choice = r;
            }
            if (choice >= 0 && choice != j)
                moveMember(j, choice);
        }
    }
}

// Picks the group with the fewest members of the same owner, the lowest index on a tie. The list
// isn't searched for the control first, so it must have left its old group or it would be listed
// twice.
int eGroupManager::joinGroup(eNaviMesh* mesh, eGroupCtrl* ctrl) {
    Actor* enemy = ctrl ? ctrl->owner() : nullptr;
    if (!enemy)
        return -1;
    Actor* owner = enemy->getOwner();
    int chosen = -1;
    int fewest = 0;
    for (int i = 0; i < MAX_GROUPS; ++i) {
        Actor* hero = playerHero(i);
        if (!mesh || _groups[i].heroMesh != mesh || !hero ||
            !isInsideOwnerBox(enemy, hero->getWorldSRP().position, 0.0f))
            continue;
        int count = members(i, owner);
        if (chosen < 0 || count < fewest) {
            chosen = i;
            fewest = count;
        }
    }
    if (chosen >= 0)
        _groups[chosen].members.push_back(ctrl);
    ctrl->group = chosen;
    return chosen;
}

// The control's own group field stays unchanged. The index comes back even when the control wasn't
// in the list.
int eGroupManager::leaveGroup(int group, eGroupCtrl* ctrl) {
    if (!validGroup(group))
        return -1;
    auto& list = _groups[group].members;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == ctrl) {
            list[i] = list.back();
            list.pop_back();
            break;
        }
    return group;
}

bool eGroupManager::groupMeshIs(int group, eNaviMesh* mesh) const {
    return validGroup(group) && _groups[group].heroMesh == mesh;
}

eGroupNavigation::Location eGroupManager::groupLocation(int group) const {
    if (!validGroup(group))
        return {};
    return {_groups[group].heroMesh, _groups[group].heroTriangle};
}

// The sign of the cross product tells the side of the view line through the hero. With the view
// along +x and the hero at the origin, a member at (5, 3) gives 3 and counts as first; one exactly
// on the line counts as second. The asking control and attacking members are left out.
int eGroupManager::sideBalance(eGroupCtrl* ctrl) {
    int g = ctrl ? ctrl->group : -1;
    Actor* hero = playerHero(g);
    if (!validGroup(g) || !hero)
        return 0;
    const ePoint3 h = hero->getWorldSRP().position;
    ePoint3 v = viewDirection(g);
    int first = 0, second = 0;
    for (eGroupCtrl* m : _groups[g].members) {
        if (m == ctrl || m->isAttacking || !m->owner())
            continue;
        const ePoint3 p = m->owner()->getWorldSRP().position;
        (v.x * (p.y - h.y) - v.y * (p.x - h.x) > 0.0f ? first : second)++;
    }
    return first > second ? 1 : first < second ? -1 : 0;
}

// The group manager's position chooser: random places around the hero or a step away from the
// enemy, refused until one passes every test the caller asked for.
#include "engine/world/al_box.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "lang/math/geometry.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
// Random places tried before findNewPos() gives up.
constexpr int ATTEMPTS = 50;
// A step is refused when its straight path passes closer to the hero than this.
constexpr float HERO_MARGIN = 320.0f;
constexpr float CROWD_RADIUS = 320.0f;
constexpr float BOX_MARGIN = 200.0f;
constexpr float CLEARANCE_OFFSET = 200.0f;

// Probe points around a place for the room test. The four diagonal ones lie about 283 away, not
// 200.
const ePoint3 CLEARANCE_OFFSETS[8] = {
    {CLEARANCE_OFFSET, 0, 0},
    {0, CLEARANCE_OFFSET, 0},
    {-CLEARANCE_OFFSET, 0, 0},
    {0, -CLEARANCE_OFFSET, 0},
    {CLEARANCE_OFFSET, CLEARANCE_OFFSET, 0},
    {CLEARANCE_OFFSET, -CLEARANCE_OFFSET, 0},
    {-CLEARANCE_OFFSET, CLEARANCE_OFFSET, 0},
    {-CLEARANCE_OFFSET, -CLEARANCE_OFFSET, 0},
};

ePoint3 positionOf(const Actor* actor) {
    return actor->getWorldSRP().position;
}

// Cancelling or coinciding positions leave no direction: (1, 0, 0) stands in.
ePoint3 unitOrX(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(1.0f, 0.0f, 0.0f);
}

// Whether p lies within radius of the segment a-k, counting only points whose perpendicular foot
// falls strictly between the ends.
bool nearSegment(const ePoint3& p, const ePoint3& a, const ePoint3& k, float radius) {
    ePoint3 v = k - a;
    float vv = v.dot(v);
    // Written as a negation so that a zero-length segment and a NaN both leave before the
    // division.
    if (!(vv > 0.0f))
        return false;
    // t is how far along the segment the foot of the perpendicular lies. For a = (0,0,0), k =
    // (1000,0,0) and p = (250,100,0), t is 0.25, the foot is (250,0,0) and the distance is 100.
    float t = (p - a).dot(v) / vv;
    if (!(t > 0.0f && t < 1.0f))
        return false;
    return (p - (a + v * t)).length() < radius;
}

} // namespace

// Returns true when it has rewritten the point, and false when there is no usable box or the point
// already lies within the limits. The work is done in the owner's frame, with limits measured from
// the owner's origin.
bool eGroupManager::clampIntoOwnerBox(Actor* enemy, ePoint3& point, float margin) const {
    Actor* owner = enemy ? enemy->getOwner() : nullptr;
    eALBox* box = owner ? owner->getALBox() : nullptr;
    if (!box)
        return false;
    const eBox3 bounds = box->getBox();
    ePoint3 size = bounds.maximum - bounds.minimum;
    if (!(size.x > 0.0f) || !(size.y > 0.0f))
        return false;
    const eSRP& srp = owner->getLocalSRP();
    ePoint3 local = srp.rotation.inverse().rotate(point - srp.position);
    // A box narrower than twice the margin pulls the point onto its centre line rather than past it.
    float limitX = std::max(size.x * 0.5f - margin, 0.0f);
    float limitY = std::max(size.y * 0.5f - margin, 0.0f);
    float limitZ = size.z * 0.5f;
    if (std::fabs(local.x) <= limitX && std::fabs(local.y) <= limitY && std::fabs(local.z) <= limitZ)
        return false;
    // With a width of 1000 and a margin of 200 the limit is 300, so a local x of 450 becomes 300.
    // The height is not clamped.
    local.x = std::clamp(local.x, -limitX, limitX);
    local.y = std::clamp(local.y, -limitY, limitY);
    point = srp.rotation.rotate(local) + srp.position;
    return true;
}

namespace {

// The mesh list holding the enemy; null when none does.
template <class Lists>
const std::vector<Actor*>* listOf(const Lists& lists, Actor* enemy) {
    for (const auto& m : lists)
        if (std::find(m.enemies.begin(), m.enemies.end(), enemy) != m.enemies.end())
            return &m.enemies;
    return nullptr;
}

} // namespace

// Starts at 100 and loses an equal share for each other enemy of the same list close to the place:
// in a list of four the share is 25, so two neighbours leave 50. The list holds at least the enemy
// itself, so the division never meets zero.
float eGroupManager::crowdScore(Actor* enemy, const ePoint3& place) const {
    const std::vector<Actor*>* list = listOf(_meshEnemies, enemy);
    if (!list)
        return 100.0f;
    float score = 100.0f;
    float share = 100.0f / float(list->size());
    for (Actor* other : *list)
        if (other != enemy && (positionOf(other) - place).length() < CROWD_RADIUS)
            score -= share;
    return score;
}

// Scores like crowdScore(), but counts the enemies standing near the way from one point to the
// other.
float eGroupManager::pathScore(Actor* enemy, const ePoint3& from, const ePoint3& place) const {
    const std::vector<Actor*>* list = listOf(_meshEnemies, enemy);
    if (!list)
        return 100.0f;
    float score = 100.0f;
    float share = 100.0f / float(list->size());
    for (Actor* other : *list)
        if (other != enemy && nearSegment(positionOf(other), from, place, CROWD_RADIUS))
            score -= share;
    return score;
}

// Draws a place, then runs it through the tests, where any failure moves on to the next draw. out
// is written only on success.
bool eGroupManager::findNewPos(Actor* enemy, ePoint3& out, unsigned options) {
    Actor* hero = runtimeLink().currentHero();
    if (!enemy || !hero)
        return false;
    int helperIndex = _naviMeshHelperIndex;
    auto* helper = static_cast<eNaviMeshHelper*>(
        companionOf(enemy, &eNaviMeshHelper::typeInfo, helperIndex, "eNaviMeshHelper not found in enemy."));
    eGroupInfo* info = groupInfoOf(enemy);
    const EnemyRecord* record = findRecord(enemy);

    const ePoint3 a = positionOf(enemy);
    const ePoint3 h = positionOf(hero);
    eNaviMesh* mesh = helper->locator.mesh;
    const bool sameMesh = mesh && mesh == theLeaderLocation.mesh;
    const bool hasOwner = enemy->getOwner() != nullptr;
    Actor* firstHero = playerHero(0);
    // An enemy without an owner has no box to respect, so the hero counts as inside.
    const bool heroInBox = !hasOwner || (firstHero && isInsideOwnerBox(enemy, positionOf(firstHero), 0.0f));
    const bool aroundHero = (options & AROUND_HERO) != 0;
    float inner = 220.0f, outer = 1020.0f, minStep = 320.0f, maxStep = 620.0f;

    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // An enemy looking for a shooting place uses the ring and step range of its own group info
        // in place of the defaults.
        if (info->findGoodShotPos) {
            outer = info->surroundZone;
            inner = info->closeZone;
            minStep = info->minDistToNextPos;
            maxStep = info->maxDistToNextPos;
        }
        ePoint3 r;
        rotateAroundZ(r, ePoint3(1.0f, 0.0f, 0.0f), randFloat() * 2.0f * PI);
        r = unitOrX(r);
        ePoint3 k;
        if (aroundHero) {
            // With the default ring, a draw of 0.5 lands 220 + 800 * 0.5 = 620 from the hero.
            k = h + r * (inner + (outer - inner) * randFloat());
        } else {
            ePoint3 t = unitOrX(h - a);
            if (options & AWAY_FROM_HERO)
                t = t * -1.0f;
            ePoint3 approach = record ? record->approachDir : ePoint3(0.0f, 0.0f, 0.0f);
            // Without a recorded approach direction the random one takes its weight too, 0.47 +
            // 0.2 in all, so the step wanders more.
            ePoint3 d = approach.dot(approach) > 0.0f ? unitOrX(approach) : r;
            ePoint3 w = unitOrX(d * 0.47f + t * 0.33f + r * 0.2f);
            // With the default range, a draw of 0.5 gives a step of 320 + 300 * 0.5 = 470.
            k = a + w * (minStep + (maxStep - minStep) * randFloat());
        }
        if ((options & SIDES_ONLY) && _sideOfEnemy) {
            int side = _sideOfEnemy(enemy, k);
            if (side == 4 || side == 8)
                continue;
        }
        // Clamping moves the place, so it has to come before the distance, path and mesh tests
        // below.
        if (hasOwner)
            clampIntoOwnerBox(enemy, k, heroInBox ? 0.0f : BOX_MARGIN);
        float dH = (k - h).length(), dA = (k - a).length();
        if ((options & RING_LIMIT) && sameMesh && heroInBox && !(inner < dH && dH < outer))
            continue;
        // Clamping can shorten a step: one of 470 cut to 100 falls under the default minimum of
        // 320 and is refused.
        if (!aroundHero && !(minStep < dA && dA < maxStep))
            continue;
        if (nearSegment(h, a, k, HERO_MARGIN))
            continue;
        // Only a full 100 passes, so a single enemy near the place or the way there is enough to
        // refuse it.
        if ((options & CROWD_SCORE) && (crowdScore(enemy, k) < 100.0f || pathScore(enemy, a, k) < 100.0f))
            continue;
        if (!isPointInCameraView(k))
            continue;
        if (!mesh || !navigation().isOnMesh(mesh, k))
            continue;
        bool roomy = true;
        for (const ePoint3& offset : CLEARANCE_OFFSETS)
            if (!navigation().isOnMesh(mesh, k + offset)) {
                roomy = false;
                break;
            }
        // The probes around the place count only when the caller asked for CLEARANCE.
        if ((options & CLEARANCE) && !roomy)
            continue;
        out = k;
        return true;
    }
    return false;
}

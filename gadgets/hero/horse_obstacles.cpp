/*
 * Turns the scene's obstacle actors into an ordered table of records and answers questions about
 * them. Sources are collected from the scene, their sizes parsed from script or actor names, and
 * build then sorts the records along the course, marks combinations and computes zones and
 * outlines. An obstacle's local +y axis is the approach side throughout, and its x axis runs along
 * the bar. buildGeoms must follow build, since it takes sizes and positions from the records;
 * after that updateGeoms keeps the geoms in step with the actors' visibility. Table indices are
 * course order, so progress counters such as nextObstacle index straight into it.
 */
#include "gadgets/hero/horse_obstacles.h"

#include "engine/scene/core/node_search.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "io/path.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Both prefixes must stay lower case, because startsWithNoCase folds only the text and not the
// prefix. The invisible prefix begins with the general one, so the first test in parseObstacleName
// lets both kinds through.
constexpr std::string_view OBSTACLE_PREFIX = "gpobjects\\obstacle_";
constexpr std::string_view INVISIBLE_PREFIX = "gpobjects\\obstacle_invisible";
// Six digits keep a number at 999999 or less, so readNumber cannot overflow an int.
constexpr int MAX_NAME_DIGITS = 6;
// Distances along the obstacle's approach axis, before the height factor. Free jumping moves only
// the far end, so the zone starts at the same place in both modes.
constexpr float ZONE_START = 265.0f;
constexpr float ZONE_END = 670.0f;
constexpr float ZONE_END_FREE = 1670.0f;
constexpr float POST_LENGTH = 400.0f;
constexpr float BAR_HEIGHT = 1000.0f;
constexpr std::uint32_t OBSTACLE_FLAG = ODE_SWAMP_SLOW;

// Folds only the ASCII letters A to Z; other bytes must match exactly. A text shorter than the
// prefix never matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// A whole unsigned number at pos, advancing pos past it.
bool readNumber(std::string_view text, std::size_t& pos, int& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // A seventh digit fails the whole number instead of cutting it short, so a long run of
        // digits is never read as a smaller size.
        if (pos - start == MAX_NAME_DIGITS)
            return false;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// Only the exact classes match, and everything else falls to z140. Gizmo heights are rounded to a
// class beforehand, but a name's number is used as it stands, so a name with 110 gets z140 too.
float zoneFactor(int heightClass, const eHorseZoneSettings& zones) {
    switch (heightClass) {
    case 100:
        return zones.z100;
    case 120:
        return zones.z120;
    case 130:
        return zones.z130;
    default:
        return zones.z140;
    }
}

// The zone and its success part. Only the update applies the fit and widens the success part to the
// whole zone off a flat course.
void computeZones(eHorseObstacle& o, eHorseZoneSettings& zones, bool update, int heightClass) {
    // Class 120 with the default settings: the factor 0.9 gives a zone from 238.5 to 603, middle
    // 420.75 and half 182.25. A success percentage of 0.5 with fit 1 then puts the success part
    // from 329.625 to 511.875.
    float fit = update ? zones.fitJump : 1.0f;
    float factor = zoneFactor(heightClass, zones);
    o.zoneStart = zones.zoneStartBase * factor;
    o.zoneEnd = factor * zones.zoneEndBase;
    float mid = (o.zoneStart + o.zoneEnd) / 2.0f;
    float half = (o.zoneEnd - o.zoneStart) / 2.0f;
    // The clamped value is written back to the horse's settings, and so is the 1 set below. Both
    // therefore hold for the obstacles that follow and for later updates, until something sets the
    // percentage again.
    zones.succesPercentZone = std::clamp(zones.succesPercentZone, 0.0f, 1.0f);
    if (update && !zones.checkifIsPlane)
        zones.succesPercentZone = 1.0f;
    o.successStart = mid - zones.succesPercentZone * half * fit;
    o.successEnd = mid + zones.succesPercentZone * half * fit;
}

// A record without an actor counts as standing unrotated at the origin, so the geometry code needs
// no null checks. The identity is static because a reference to it is returned.
const eSRP& worldOf(const Actor* actor) {
    static const eSRP identity = eSRP::identity();
    return actor ? actor->getWorldSRP() : identity;
}

// Sixteen points: on each post line, the zone's and the success part's ends along the axis, then
// along the axis turned 30 degrees outwards.
void computeOutline(eHorseObstacle& o) {
    const eSRP& srp = worldOf(o.actor);
    const eQuat& r = srp.rotation;
    // Zone distances count from the obstacle's near face, so the base is moved by depth towards
    // the approach side.
    ePoint3 base = srp.position + r.rotate(ePoint3(0, 1, 0)) * o.depth;
    const float distances[4] = {o.zoneStart, o.zoneEnd, o.successStart, o.successEnd};
    const float s30 = 0.5f, c30 = 0.8660254f;
    // The index is 8 for the second side, plus 4 for the turned axis, plus the distance's place:
    // outline[13] is the -x side, turned, at zoneEnd. Reordering the loops or the distances array
    // changes what each point means.
    int k = 0;
    for (float side : {1.0f, -1.0f}) {
        ePoint3 line = base + r.rotate(ePoint3(side * (o.halfWidth - 40.0f), 0, 0));
        ePoint3 straight = r.rotate(ePoint3(0, 1, 0));
        ePoint3 turned = r.rotate(ePoint3(side * s30, c30, 0));
        for (const ePoint3& axis : {straight, turned})
            for (float d : distances)
                o.outline[k++] = line + axis * d;
    }
}

// A null geom matches nothing. Without this, a lookup with null would hit the first invisible
// obstacle, which has no posts.
bool sameGeom(const dxGeom* a, const dxGeom* b) {
    return a && a == b;
}

} // namespace

// The numbers are height, width and depth in that order: "gpobjects\obstacle_100_200_30_oxer"
// gives 100, 200 and 30. size is written only for SIZED, so callers must not read it for the other
// kinds.
eObstacleNameKind parseObstacleName(std::string_view name, eObstacleSize& size) {
    if (!startsWithNoCase(name, OBSTACLE_PREFIX))
        return eObstacleNameKind::INVALID;
    std::size_t pos = OBSTACLE_PREFIX.size();
    int numbers[3];
    bool sized = true;
    for (int i = 0; i < 3 && sized; ++i) {
        if (i > 0) {
            if (pos >= name.size() || name[pos] != '_') {
                sized = false;
                break;
            }
            ++pos;
        }
        sized = readNumber(name, pos, numbers[i]);
    }
    // The third number must end the name or be followed by a separator, so "..._30_oxer" is sized
    // but "..._30oxer" is not.
    if (sized && pos < name.size() && name[pos] != '_' && name[pos] != '\\' && name[pos] != '/')
        sized = false;
    if (sized) {
        size = {numbers[0], numbers[1], numbers[2]};
        return eObstacleNameKind::SIZED;
    }
    return startsWithNoCase(name, INVISIBLE_PREFIX) ? eObstacleNameKind::INVISIBLE
                                                    : eObstacleNameKind::INVALID;
}

int heightClassOfGizmo(float height) {
    if (height >= 135.0f)
        return 140;
    if (height >= 125.0f)
        return 130;
    if (height >= 110.0f)
        return 120;
    return 100;
}

// Starts from an empty table, so geom pointers held by old records are dropped and buildGeoms
// makes new geoms for the new ones. Steps that compare neighbours have to wait for the sort, and
// the outlines need the zones.
void eHorseObstacleTable::build(const std::vector<eObstacleSource>& sources, const eSplineList* course,
                                eHorseZoneSettings& zones, bool freeJumping, const char* levelName) {
    _obstacles.clear();
    _zonesOwner = nullptr;
    if (int(sources.size()) > MAX_OBSTACLES)
        eErrorf("Level '%s' has %d obstacles; a course holds at most %d.", levelName ? levelName : "",
                int(sources.size()), MAX_OBSTACLES);
    // A level without obstacles leaves the horse's zone bases as they were.
    if (!sources.empty())
        setZoneBases(zones, freeJumping);
    bool hasCourse = course && !course->isEmpty();
    for (const eObstacleSource& source : sources) {
        eHorseObstacle o;
        o.actor = source.actor;
        eObstacleSize size;
        const char* script = source.scriptName.c_str();
        eObstacleNameKind kind = parseObstacleName(script, size);
        // The actor's own name carries the sizes as well when its script lies elsewhere.
        if (kind == eObstacleNameKind::INVALID && source.actor)
            kind = parseObstacleName(source.actor->getName().c_str(), size);
        switch (kind) {
        case eObstacleNameKind::SIZED:
            // The division is on whole numbers, so a width of 205 gives a half width of 102.
            o.halfWidth = float(size.width / 2);
            o.depth = float(size.depth);
            o.heightClass = size.height;
            break;
        // The sizes come from the actor's fields, so an invisible source must have an actor. Here
        // the length is halved, since depth is half the bar's thickness: the default length of 100
        // gives depth 50 and a bar 100 thick, whereas a name's depth of 30 gives one 60 thick.
        case eObstacleNameKind::INVISIBLE:
            o.invisible = true;
            o.halfWidth = float(int(source.actor->getFloatField("_gizmoWidth", 1000.0f)) / 2);
            o.depth = source.actor->getFloatField("_gizmoLength", 100.0f) * 0.5f;
            o.heightClass = heightClassOfGizmo(source.actor->getFloatField("_gizmoHeight", 100.0f));
            o.isHole = int(source.actor->getFloatField("_obstacleIsHole", 0.0f)) != 0;
            break;
        case eObstacleNameKind::INVALID:
            eErrorfAt(
                eErrorSite{"ode_horse", 622},
                "Przeszkoda '%s' nie zawiera wymiar\xC3\xB3w\nw nazwie skryptu '%s'.\n\nPrawid\xC5\x82owy "
                "format to 'gpobjects\\obstacle_(h)_(w)_(r)'\nnp.: "
                "'gpobjects\\obstacle_100_200_30_oxer\\_scripts\\Przeszkoda.def'\nlub "
                "'gpObjects\\obstacle_invisible\\_scripts\\przeszkoda.def",
                source.fullName.c_str(), script);
        }
        // The bars are the actors under the obstacle whose names start with "+belka". The obstacle
        // itself is skipped in case the search returns its own root.
        if (o.actor) {
            eArray<eNode*> found;
            collectNodesByNameStartsWith(found, o.actor, eString("+belka"), &Actor::typeInfo);
            for (eNode* bar : found)
                if (bar != o.actor)
                    o.bars.push_back(static_cast<Actor*>(bar));
        }
        // With update false the fit and the flat course flag are left out, so the first zones
        // depend only on the bases, the height factor and the success percentage.
        computeZones(o, zones, false, o.heightClass);
        // Without a course each parameter stays 0, and the stable sort below then keeps the order
        // in which the sources were found.
        if (hasCourse) {
            float t = 0.0f;
            closestSplineParameterFromKnots(t, *course, worldOf(o.actor).position, 0.001f, false, 0);
            o.courseParam = t;
        }
        _obstacles.push_back(std::move(o));
    }
    std::stable_sort(
        _obstacles.begin(), _obstacles.end(),
        [](const eHorseObstacle& a, const eHorseObstacle& b) { return a.courseParam < b.courseParam; });
    findCombinations();
    for (eHorseObstacle& o : _obstacles)
        computeOutline(o);
}

void eHorseObstacleTable::setZoneBases(eHorseZoneSettings& zones, bool freeJumping) {
    zones.zoneStartBase = ZONE_START;
    zones.zoneEndBase = freeJumping ? ZONE_END_FREE : ZONE_END;
}

// Recomputes only the zone and success distances. The outline points stay where build put them,
// and the class 120 for followers is passed to the calculation without being stored.
void eHorseObstacleTable::updateZones(eHorseZoneSettings& zones, bool hasFollowActor, const void* owner) {
    // The records' class stays the level's: "getHeightObstacle" and the "$hero" horse read it.
    for (eHorseObstacle& o : _obstacles)
        computeZones(o, zones, true, hasFollowActor ? 120 : o.heightClass);
    _zonesOwner = owner;
}

// A pair is two neighbours in course order, the second within 100 of the point 1000 along the
// first's -y axis, both facing within about 26 degrees of each other. Obstacles at y 0, -1000 and
// -2000 become 1, 2 and 3.
void eHorseObstacleTable::findCombinations() {
    int n = count();
    for (eHorseObstacle& o : _obstacles) {
        o.inCombination = false;
        o.combinationPosition = 0;
    }
    for (int i = 0; i + 1 < n; ++i) {
        const eSRP& si = worldOf(_obstacles[i].actor);
        const eSRP& sn = worldOf(_obstacles[i + 1].actor);
        ePoint3 ai = si.rotation.rotate(ePoint3(0, 1, 0));
        ePoint3 an = sn.rotation.rotate(ePoint3(0, 1, 0));
        float d = pointDistance(sn.position, si.position);
        ePoint3 expected = si.rotation.rotate(ePoint3(0, -1000, 0)) + si.position;
        // An obstacle that already has a place cannot open another combination. In a row of four
        // the first three form a triple, and the fourth is left free to start one of its own.
        if (!(d > 900.0f && d < 1100.0f) || pointDistance(sn.position, expected) >= 100.0f ||
            _obstacles[i].combinationPosition != 0 || ai.dot(an) <= 0.9f)
            continue;
        _obstacles[i].inCombination = _obstacles[i + 1].inCombination = true;
        _obstacles[i].combinationPosition = 1;
        _obstacles[i + 1].combinationPosition = 2;
        if (i < n - 2) {
            const eSRP& s2 = worldOf(_obstacles[i + 2].actor);
            float d2 = pointDistance(s2.position, si.position);
            // The third is measured from the first, not the second. Only its distance, 1800 to
            // 2200, and its facing are checked, not its sideways offset.
            if (d2 > 1800.0f && d2 < 2200.0f && ai.dot(s2.rotation.rotate(ePoint3(0, 1, 0))) > 0.9f) {
                _obstacles[i + 2].inCombination = true;
                _obstacles[i + 2].combinationPosition = 3;
            }
        }
    }
}

void eHorseObstacleTable::resetProgress() {
    for (eHorseObstacle& o : _obstacles) {
        o.passed = false;
        o.spareWords[0] = o.spareWords[1] = 0;
    }
}

void eHorseObstacleTable::buildGeoms(eOdeWorldBase& world) {
    char name[32];
    for (int i = 0; i < count(); ++i) {
        eHorseObstacle& o = _obstacles[i];
        // Every horse builds its bodies, but the shared table needs one set: a second set would stay
        // in the world unmanaged, blocking even while its obstacle is hidden.
        if (o.barGeom)
            continue;
        const eSRP& srp = worldOf(o.actor);
        if (!o.invisible) {
            o.postLeft = createOdeCapsule(world.auxSpace(), o.depth, POST_LENGTH);
            // The post's centre lies one radius outside the opening, so its inner side touches the
            // edge. With half width 100 and depth 30 the centre is at 130 and the post covers 100
            // to 160.
            placeOdeGeom(o.postLeft, srp.position + srp.rotation.rotate(ePoint3(o.halfWidth + o.depth, 0, 0)),
                         eQuat::identity());
            odeGeomSetFlags(o.postLeft, OBSTACLE_FLAG);
            world.registerGeom(nullptr, o.postLeft, "geomSlupL");
            o.postRight = createOdeCapsule(world.auxSpace(), o.depth, POST_LENGTH);
            placeOdeGeom(o.postRight,
                         srp.position + srp.rotation.rotate(ePoint3(-o.halfWidth - o.depth, 0, 0)),
                         eQuat::identity());
            odeGeomSetFlags(o.postRight, OBSTACLE_FLAG);
            world.registerGeom(nullptr, o.postRight, "geomSlupR");
        }
        // Visible obstacles get a bar that reaches the post centres: half width 100 and depth 30
        // give 260, from -130 to 130. Invisible ones have no posts, so their bar is just the
        // opening.
        float width = 2.0f * o.halfWidth + (o.invisible ? 0.0f : 2.0f * o.depth);
        o.barGeom = createOdeBox(world.auxSpace(), ePoint3(width, 2.0f * o.depth, BAR_HEIGHT));
        // The box's axes are the obstacle's own x and y: its rotation is the obstacle's.
        placeOdeGeom(o.barGeom, srp.position, srp.rotation);
        odeGeomSetFlags(o.barGeom, OBSTACLE_FLAG);
        std::snprintf(name, sizeof name, "_obst[%i]", i);
        world.registerGeom(nullptr, o.barGeom, name);
    }
}

// The actor's visibility decides: hidden obstacles, and records without an actor, have their geoms
// disabled and their response turned off.
void eHorseObstacleTable::updateGeoms() {
    for (eHorseObstacle& o : _obstacles) {
        if (!o.barGeom)
            continue;
        bool shown = o.actor && o.actor->isVisible();
        if (shown) {
            if (!isOdeGeomEnabled(o.barGeom))
                setOdeGeomEnabled(o.barGeom, true);
            odeGeomSetFlags(o.barGeom, OBSTACLE_FLAG);
            // An invisible obstacle that is not a hole stays enabled but gives no response, so it
            // does not push the horse back. A hole keeps the obstacle flag and blocks like a
            // visible bar.
            if (o.invisible && !o.isHole)
                odeGeomSetFlags(o.barGeom, ODE_NO_RESPONSE);
        } else {
            setOdeGeomEnabled(o.barGeom, false);
            odeGeomSetFlags(o.barGeom, ODE_NO_RESPONSE);
        }
        for (dxGeom* post : {o.postLeft, o.postRight}) {
            if (!post)
                continue;
            setOdeGeomEnabled(post, shown);
            odeGeomSetFlags(post, shown ? OBSTACLE_FLAG : ODE_NO_RESPONSE);
        }
    }
}

int eHorseObstacleTable::findByBar(const dxGeom* geom) const {
    for (int i = 0; i < count(); ++i)
        if (sameGeom(_obstacles[i].barGeom, geom))
            return i;
    return -1;
}

int eHorseObstacleTable::findByPost(const dxGeom* geom) const {
    for (int i = 0; i < count(); ++i)
        if (sameGeom(_obstacles[i].postLeft, geom) || sameGeom(_obstacles[i].postRight, geom))
            return i;
    return -1;
}

// Past the last obstacle this still answers for the last one, unlike the accessors below: with 8
// obstacles, index 8 reads record 7. A negative index gives 0.
int eHorseObstacleTable::checkIfIsMulti(int nextObstacle) const {
    if (isEmpty())
        return 0;
    int i = nextObstacle >= count() ? count() - 1 : nextObstacle;
    return i >= 0 ? _obstacles[i].combinationPosition : 0;
}

int eHorseObstacleTable::getHeightObstacle(int nextObstacle) const {
    return nextObstacle >= 0 && nextObstacle < count() ? _obstacles[nextObstacle].heightClass : 0;
}

Actor* eHorseObstacleTable::getActiveObstacle(int nextObstacle) const {
    return nextObstacle >= 0 && nextObstacle < count() ? _obstacles[nextObstacle].actor : nullptr;
}

// A negative index, as before the first obstacle, means the first one. In an empty table even
// index 0 fails the range check, so the answer is null.
Actor* eHorseObstacleTable::getCurrentObstacle(int currentObstacle) const {
    int i = currentObstacle < 0 ? 0 : currentObstacle;
    return i < count() ? _obstacles[i].actor : nullptr;
}

Actor* eHorseObstacleTable::getIthObstacleTransform(int index) const {
    return index >= 0 && index < count() ? _obstacles[index].actor : nullptr;
}

// Created on the first call and the same object for every caller, so a change made through one
// horse is seen by all of them.
eHorseObstacleTable& theHorseObstacles() {
    static eHorseObstacleTable table;
    return table;
}

std::vector<Actor*>& theHorseFoals() {
    static std::vector<Actor*> foals;
    return foals;
}

// Obstacles found by name come first, and those known only by their script are added after them.
// This order lasts only until build sorts along the course, but it still decides ties.
std::vector<eObstacleSource> collectObstacleSources(eNode* sceneRoot) {
    std::vector<eObstacleSource> sources;
    if (!sceneRoot)
        return sources;
    eArray<eNode*> found;
    // data() can serve as a C string here because the view covers a whole literal, which ends in a
    // zero.
    collectNodesByNameStartsWith(found, sceneRoot, eString(OBSTACLE_PREFIX.data()), &Actor::typeInfo);
    // An actor named otherwise still counts when its script lies in an obstacle's folder, unless
    // it is a part of an obstacle (its bars run scripts from the same folder).
    eArray<eNode*> byScript;
    collectNodesByScriptStartsWith(byScript, sceneRoot, eString(OBSTACLE_PREFIX.data()));
    // Walks up from the parent, so a node does not count as being inside itself.
    auto insideOneOf = [](eNode* node, const eArray<eNode*>& obstacles) {
        for (eNode* above = node->getParent(); above; above = above->getParent())
            if (std::find(obstacles.begin(), obstacles.end(), above) != obstacles.end())
                return true;
        return false;
    };
    // A bar beneath an obstacle runs a script from the same folder and would otherwise become an
    // obstacle of its own. Checking against byScript as well catches bars whose obstacle is itself
    // known only by its script.
    for (eNode* node : byScript)
        if (std::find(found.begin(), found.end(), node) == found.end() && !insideOneOf(node, found) &&
            !insideOneOf(node, byScript))
            found.push(node);
    for (eNode* node : found) {
        eObstacleSource source;
        source.actor = static_cast<Actor*>(node);
        source.fullName = node->getFullName();
        eString script;
        // An actor without a script is parsed by its node name, which is how it was found.
        if (actorScriptLink().scriptName(node, script) && !script.isEmpty())
            source.scriptName = normalizePath(script, PATH_LOWER);
        else
            source.scriptName = node->getName();
        sources.push_back(source);
    }
    return sources;
}

// Clears the list before looking at the root, so a missing scene leaves no pointers to the last
// level's foals. Crossed foals come before tame horses whatever their order in the scene, because
// each prefix has its own search.
void collectHorseFoals(eNode* sceneRoot) {
    std::vector<Actor*>& foals = theHorseFoals();
    foals.clear();
    if (!sceneRoot)
        return;
    for (const char* prefix : {"c_foal_crossed", "horseTame"}) {
        eArray<eNode*> found;
        collectNodesByNameStartsWith(found, sceneRoot, eString(prefix), &Actor::typeInfo);
        for (eNode* node : found)
            foals.push_back(static_cast<Actor*>(node));
    }
}

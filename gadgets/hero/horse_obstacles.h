// The jumping course's obstacle table: one per level, built by the "$hero" horse at its begin from
// the obstacle actors of the scene (ordered along the course spline), shared by every horse and
// emptied by the end of any horse. Each record carries the obstacle's size, its approach zones, its
// place in a double or triple combination, and its posts and bar in the global physics world (the
// world keeps those geoms until it is destroyed; the table only points at them). A misnamed obstacle
// is fatal; more than MAX_OBSTACLES is an error naming the level. Main thread only.
#pragma once

#include "engine/anim/spline_search.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/string.h"

#include <string_view>
#include <vector>

class Actor;
class eNode;
class eOdeWorldBase;
struct dxGeom;

// The three numbers of "gpobjects\obstacle_<h>_<w>_<d>"; the name may go on after the third number
// past a '_', '\' or '/' (a style suffix, the script's folder).
struct eObstacleSize {
    int height = 0;
    int width = 0;
    int depth = 0;
};

enum class eObstacleNameKind { SIZED, INVISIBLE, INVALID };

// Whole decimal numbers of at most six digits each, no sign; the prefix ignores letter case. A name
// that does not parse and starts with "gpobjects\obstacle_invisible" is invisible.
eObstacleNameKind parseObstacleName(std::string_view name, eObstacleSize& size);
// 140 from 135 up, 130 from 125, 120 from 110, else 100.
int heightClassOfGizmo(float height);

// The horse's settings that shape the zones (its script properties and natives).
struct eHorseZoneSettings {
    // 265 and 670 (1670 in free jumping): set by the "$hero" horse's begin when it finds obstacles,
    // and by any other horse's first update that finds a table (with 0 its zones would all be empty).
    float zoneStartBase = 0.0f;
    float zoneEndBase = 0.0f;
    float z100 = 1.0f;
    float z120 = 0.9f;
    float z130 = 0.8f;
    float z140 = 0.7f;
    float succesPercentZone = 0.5f;
    // The native "setupFitJump"; 1 after restart.
    float fitJump = 1.0f;
    // The native "checkifIsPlane"; true after restart.
    bool checkifIsPlane = true;
};

struct eHorseObstacle {
    float courseParam = 0.0f;
    Actor* actor = nullptr;
    std::vector<Actor*> bars;
    float halfWidth = 0.0f;
    float depth = 0.0f;
    int heightClass = 0;
    float zoneStart = 0.0f;
    float zoneEnd = 0.0f;
    float successStart = 0.0f;
    float successEnd = 0.0f;
    dxGeom* postLeft = nullptr;
    dxGeom* postRight = nullptr;
    dxGeom* barGeom = nullptr;
    ePoint3 outline[16];
    bool inCombination = false;
    // 0 alone, else 1, 2 or 3 within the combination.
    int combinationPosition = 0;
    bool passed = false;
    int spareWords[2] = {0, 0};
    bool invisible = false;
    bool isHole = false;

    // (successStart + successEnd) / 2.
    float successMiddle() const noexcept { return (successStart + successEnd) * 0.5f; }
};

// An obstacle actor of the scene with the names its record is parsed from.
struct eObstacleSource {
    Actor* actor = nullptr;
    eString fullName;
    eString scriptName;
};

class eHorseObstacleTable {
public:
    // The horse keeps each obstacle's posts in fixed arrays of this size.
    static constexpr int MAX_OBSTACLES = 256;

    int count() const noexcept { return int(_obstacles.size()); }
    bool isEmpty() const noexcept { return _obstacles.empty(); }
    eHorseObstacle& operator[](int index) { return _obstacles[index]; }
    const eHorseObstacle& operator[](int index) const { return _obstacles[index]; }
    void clear() {
        _obstacles.clear();
        _zonesOwner = nullptr;
    }

    // The records of the sources in the order found, then ordered along the course (a spline list
    // with a spline, or none), with their zones, combinations and outlines.
    void build(const std::vector<eObstacleSource>& sources, const eSplineList* course,
               eHorseZoneSettings& zones, bool freeJumping, const char* levelName);
    // Every zone again from one horse's settings, as each horse's update does (hasFollowActor: the
    // horse is not "$hero" and takes every obstacle as 120 high, leaving the records' own class).
    // owner names the horse whose zones the records now hold.
    void updateZones(eHorseZoneSettings& zones, bool hasFollowActor, const void* owner = nullptr);
    // The horse whose settings last gave the zones; none after a build or a clear.
    const void* zonesOwner() const noexcept { return _zonesOwner; }
    // The zone constants for a horse that jumps freely or along the course.
    static void setZoneBases(eHorseZoneSettings& zones, bool freeJumping);
    // Marks pairs and triples standing 1000 apart in line (recomputed from scratch).
    void findCombinations();
    // Restart: the passed flags and the spare words back to 0.
    void resetProgress();

    // The posts and bars in the world's auxiliary space, in table order; records that have them keep
    // them.
    void buildGeoms(eOdeWorldBase& world);
    // Each step: an enabled obstacle's geoms respond as obstacles, a disabled one's not at all.
    void updateGeoms();
    // The record whose bar is the geom; -1 for none.
    int findByBar(const dxGeom* geom) const;
    // The record one of whose posts is the geom; -1 for none.
    int findByPost(const dxGeom* geom) const;

    // The script accessors. Outside the table they answer 0 and none.
    int checkIfIsMulti(int nextObstacle) const;
    int getHeightObstacle(int nextObstacle) const;
    Actor* getActiveObstacle(int nextObstacle) const;
    Actor* getCurrentObstacle(int currentObstacle) const;
    Actor* getIthObstacleTransform(int index) const;

private:
    std::vector<eHorseObstacle> _obstacles;
    const void* _zonesOwner = nullptr;
};

// The level's one table.
eHorseObstacleTable& theHorseObstacles();
// The foal actors of the level ("c_foal_crossed..." then "horseTame..."), collected with the table.
std::vector<Actor*>& theHorseFoals();

// The scene's obstacle actors: names starting "gpobjects\obstacle_" (any case), in pre-order, each
// with its full name and its script's name (the node name when the actor has no script).
std::vector<eObstacleSource> collectObstacleSources(eNode* sceneRoot);
// Fills theHorseFoals from the scene.
void collectHorseFoals(eNode* sceneRoot);

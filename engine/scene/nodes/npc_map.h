// eNPCMap: a group covering a box of the level with a grid of cells, each a weight (free to
// blocked) and a ground height, for crowds of non-player characters. Its actors (children and
// registered ones) and circular obstacles steer by the flow field read from the grid, by mutual
// repulsion and by corridor tests along the grid. An embedded eNPCMapGroupManager keeps a list of
// actors and named semaphores. Registering an actor twice, unregistering or removing what is not
// there, and reading a semaphore never set are fatal. The map's actors are not owned. Main thread.
#pragma once

#include "engine/scene/core/group.h"
#include "lang/math/box.h"

#include <cstdint>
#include <vector>

// What the map's actor queries ask of the script runtime, which installs its link at start-up
// (setNPCMapActorLink); until then no actor is of any script kind or in any state, every
// exclusion word is 0 and there is no hero.
class eNPCMapActorLink {
public:
    virtual ~eNPCMapActorLink();

    // Whether the actor's script is the named one or extends it.
    virtual bool isScriptKindOf(const eNode* actor, const eString& scriptName);
    // Whether the actor's active state path matches ("Outer::Inner").
    virtual bool isInState(const eNode* actor, const eString& stateName);
    // The actor-level word that keeps an actor out of the separation when not 0.
    virtual std::uint32_t exclusionWord(const eNode* actor);
    // The game's hero, or null.
    virtual eTransform* hero();
};

// The installed link, or the one with the defaults above.
eNPCMapActorLink& npcMapActorLink();
// Not owned; null goes back to the defaults.
void setNPCMapActorLink(eNPCMapActorLink* link);

class eNPCMapGroupManager : public eRefCounter {
    E_CLASS(eNPCMapGroupManager)

    void serialize(Archive& archive) override;
    // The index of the actor, appended when not listed.
    int addActor(eNode* actor);
    // The first listed actor whose active state path matches, or null.
    eNode* findActorInState(const eString& stateName) const;
    bool anyActorInState(const eString& stateName) const { return findActorInState(stateName) != nullptr; }
    bool isActorInState(eNode* actor, const eString& stateName) const;
    int getSemaphore(const eString& name) const;
    void setSemaphore(const eString& name, int state);
    const std::vector<eNode*>& actors() const noexcept { return _actors; }

private:
    struct NpcSemaphore {
        eString name;
        std::uint8_t state;
    };
    std::vector<eNode*> _actors;
    std::vector<NpcSemaphore> _semaphores;
};

class eNPCMap : public eGroup {
    E_CLASS(eNPCMap)

    static constexpr std::uint8_t BLOCKED = 0x80;
    static constexpr int BLOCKED_VALUE = 15;

    eNPCMap();
    ~eNPCMap() override;

    void serialize(Archive& archive) override;
    int accept(eIsectAction& visitor) override;
    void computeBound() override;
    void restoreInitialState(eAnimate* animation) override;
    // Navigation points go first (and are counted), other nodes last.
    void attachChild(eNode* node, int index = -1) override;
    void detachChild(eNode* node) override;
    // A reserved operation that does nothing.
    virtual void reserved() {}
    // While the debug key '?' is toggled, the grid drawn as the quads of debugQuads.
    void debugDraw(eSceneDraw& context) override;

    // A debug quad: four corners (counter-clockwise seen from above) and a colour.
    struct DebugQuad {
        ePoint3 corners[4];
        ePoint4 colour;
    };
    // One quad per cell but those of the last column and row: the centres of the cell and of its
    // right, lower and lower-right neighbours, moved back by half a cell so that the quad covers
    // the cell, raised by 8. Grey 0.5 - value / 30, 5 % darker on alternate cells, reddened for
    // class 3 and blued for class 4. Cells whose four corners all have class 5 are left out.
    std::vector<DebugQuad> debugQuads() const;

    // cols x rows cells of cellSize over box, all free at height 0.
    void setGrid(int cols, int rows, float cellSize, const eBox3& box);
    std::uint8_t* cell(int col, int row) noexcept { return &_cells[std::size_t(col + row * _cols) * 4]; }
    const std::uint8_t* cell(int col, int row) const noexcept {
        return &_cells[std::size_t(col + row * _cols) * 4];
    }
    void setCellState(int col, int row, std::uint8_t state) noexcept { cell(col, row)[0] = state; }
    void setCellHeight(int col, int row, std::int16_t height) noexcept;
    // Bits 4-6 of the state: the class the debug drawing shows.
    int cellClass(int col, int row) const noexcept { return (cell(col, row)[0] >> 4) & 7; }
    // 15 when blocked, else the weight.
    int cellValue(int col, int row) const noexcept;
    ePoint3 cellCentre(int col, int row) const;
    bool worldToCell(const ePoint3& p, int& col, int& row) const;
    bool isCellFree(const ePoint3& p) const;
    // The cell's four bytes at p, or null outside the map.
    const std::uint8_t* getCell(const ePoint3& p) const;

    // Whether a corridor of width cells from one point to the other crosses only cells whose value is
    // below maxValue: four parallel lines from the corners of a square of half side 0.45 x width are
    // sampled every half cell; a sample off the grid counts as blocked, and so do ends outside the box.
    bool isCorridorClear(const ePoint3& from, const ePoint3& to, int maxValue, int width) const;
    // The same between two cell centres given as col | row << 8.
    bool isCorridorClearPacked(int a, int b, int maxValue, int width) const;
    // The corridor test with both ends raised by 2, every sample also above its cell's ground.
    bool isAboveGround(const ePoint3& from, const ePoint3& to, int maxValue, int width) const;

    // The flow-field force at p from the weighted cells within radius cells and, when asked, the obstacles.
    void getFF(ePoint3& force, const ePoint3& p, int radius, bool withObstacles) const;
    // The repulsion of the other actors on asker, scaled: visible children other than asker and
    // excluded, and registered actors, each only while its exclusion word is 0.
    void separation(ePoint3& force, eTransform* asker, eNode* excluded, float scale) const;
    ePoint3 boxRepulsion(float x, float y, float z) const;

    // The first actor, children before registered ones and visible only when asked, other than
    // asker, nearer than maxDistance in XY, less than maxDz apart in height and whose script is of
    // kind scriptName; null when none.
    eTransform* findActor(eTransform* asker, const eString& scriptName, float maxDistance, float maxDz,
                          bool visibleOnly) const;
    // Whether some child or registered actor is visible.
    bool hasVisibleActor() const;
    // Whether the hero and the goal point both lie in the map and the ground under the goal point is
    // within 400 of the hero's height; without a hero the log gets " No actr " and the answer is false.
    bool isHeroNear() const;

    void registerActor(eTransform* actor);
    void unregisterActor(eTransform* actor);
    void addObstacle(float x, float y, float z, float radius);
    void removeObstacle(float x, float y, float z);
    bool isInsideObstacle(float x, float y, float z) const;
    void setGoalPoint(float x, float y, float z) { _goalPoint = ePoint3(x, y, z); }
    int getNaviPointCount() const noexcept { return _naviPointCount; }
    eNode* findNaviPoint(const eString& name) const;
    void realTimeRegeneration();
    // rows, cols (u32), then each cell's value column by column; false when the file cannot be written.
    bool dumpToFile(const char* path) const;

    int cols() const noexcept { return _cols; }
    int rows() const noexcept { return _rows; }
    const eBox3& box() const noexcept { return _box; }
    eNPCMapGroupManager& groupManager() noexcept { return *_groupManager; }

private:
    // The corridor test in cell units; with heights, z is interpolated and checked against the ground.
    bool corridorInCells(const ePoint3& from, const ePoint3& to, int maxValue, int width, bool heights) const;
    bool insideForCorridor(const ePoint3& p) const;

    std::uint8_t _settingByte = 0;
    std::int32_t _cols = 1;
    std::int32_t _rows = 1;
    float _cellSize = 48.0f;
    float _spare[2] = {32.0f, 64.0f};
    std::vector<std::uint8_t> _cells;
    eBox3 _box{ePoint3(0, 0, 0), ePoint3(0, 0, 0)};
    eRef<eNPCMapGroupManager> _groupManager;
    eArray<std::uint32_t> _values;
    std::int32_t _naviPointCount = 0;
    ePoint3 _goalPoint{0, 0, 0};
    struct NpcObstacle {
        ePoint3 position;
        float radius;
    };
    std::vector<NpcObstacle> _obstacles;
    std::vector<eTransform*> _registeredActors;
};

/*
 * Answers questions about positions on a level grid and computes steering forces for the actors on
 * it. World positions become cells through worldToCell or, for corridors, are scaled to cell
 * units; the answers then come from a four-byte cell record: a state byte at offset 0 and a 16-bit
 * height at offset 2. setGrid or a reading serialize sizes the cell array, and cell() does not
 * check its arguments, so callers must keep to the grid. Actors come from two places, the children
 * and the registered list, and what only scripts know about them is asked through the installed
 * actor link.
 */
#include "engine/scene/nodes/npc_map.h"

#include "engine/scene/core/isect_action.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/navi_point.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

E_TABLE_CLASS_RECORD(eNPCMapGroupManager, eRefCounter, eCreate<eNPCMapGroupManager>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNPCMap, eGroup, eCreate<eNPCMap>, eGroup::meta);

namespace {

constexpr eErrorSite NPC_MAP_SITE = eErrorSite::here("NPCMap");
constexpr eErrorSite GROUP_MANAGER_SITE = eErrorSite::here("NPCMapGroupManager");
constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;

// Climbs the type chain and compares class ids, so classes derived from the actor class match too
// and this code needs no declaration of that class. The queries below cast to eTransform on the
// strength of this test.
bool isActor(const eObject* object) {
    for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent())
        if (type->classId() == ACTOR_CLASS_ID)
            return true;
    return false;
}

eNPCMapActorLink theDefaultNPCMapActorLink;
eNPCMapActorLink* theInstalledNPCMapActorLink = nullptr;

} // namespace

eNPCMapActorLink::~eNPCMapActorLink() = default;

bool eNPCMapActorLink::isScriptKindOf(const eNode*, const eString&) {
    return false;
}

bool eNPCMapActorLink::isInState(const eNode*, const eString&) {
    return false;
}

std::uint32_t eNPCMapActorLink::exclusionWord(const eNode*) {
    return 0;
}

eTransform* eNPCMapActorLink::hero() {
    return nullptr;
}

eNPCMapActorLink& npcMapActorLink() {
    // The default link is a static object, so callers get a usable reference even before a link is
    // installed or after it is set back to null.
    return theInstalledNPCMapActorLink ? *theInstalledNPCMapActorLink : theDefaultNPCMapActorLink;
}

void setNPCMapActorLink(eNPCMapActorLink* link) {
    theInstalledNPCMapActorLink = link;
}

// Only the actor list is stored. The semaphores are not, so after loading into a new manager they
// must be set again before getSemaphore may read them.
void eNPCMapGroupManager::serialize(Archive& archive) {
    std::int32_t count = std::int32_t(_actors.size());
    archive.serializeCount(count, 4);
    // The list gets its final size first, filled with null, so that the loop below can read each
    // reference into its slot. Entries may stay null, which is why findActorInState tests them.
    if (archive.isReading())
        _actors.assign(std::size_t(count), nullptr);
    for (eNode*& actor : _actors)
        archive.serializeObject(actor);
}

// Indices are stable, because actors are only ever appended here: adding A, B and then A again
// returns 0, 1 and 0.
int eNPCMapGroupManager::addActor(eNode* actor) {
    auto found = std::find(_actors.begin(), _actors.end(), actor);
    if (found != _actors.end())
        return int(found - _actors.begin());
    _actors.push_back(actor);
    return int(_actors.size()) - 1;
}

eNode* eNPCMapGroupManager::findActorInState(const eString& stateName) const {
    for (eNode* actor : _actors)
        if (actor && npcMapActorLink().isInState(actor, stateName))
            return actor;
    return nullptr;
}

bool eNPCMapGroupManager::isActorInState(eNode* actor, const eString& stateName) const {
    return actor && npcMapActorLink().isInState(actor, stateName);
}

int eNPCMapGroupManager::getSemaphore(const eString& name) const {
    for (const NpcSemaphore& s : _semaphores)
        if (s.name == name)
            return s.state;
    eErrorfAt(GROUP_MANAGER_SITE, "Try to get semaphore %s state, but semaphore is not defined !",
              name.c_str());
}

// Overwrites the semaphore of that name or creates it; this is the only way one comes into being.
// The state is kept in a byte, so getSemaphore returns 0 to 255.
void eNPCMapGroupManager::setSemaphore(const eString& name, int state) {
    for (NpcSemaphore& s : _semaphores)
        if (s.name == name) {
            s.state = std::uint8_t(state);
            return;
        }
    _semaphores.push_back({name, std::uint8_t(state)});
}

// Four zero bytes are the one free cell of the default 1 x 1 grid, so cell(0, 0) is valid before
// setGrid.
eNPCMap::eNPCMap() : _cells(4, 0), _groupManager(new eNPCMapGroupManager) {
    setFlags(DRAW_PASS_1, true);
}

eNPCMap::~eNPCMap() = default;

// Discards the former cells. The box is taken as given and not derived from the grid; cols x
// cellSize should span its width and rows x cellSize its depth, or worldToCell will put positions
// past the grid's end into the last cells.
void eNPCMap::setGrid(int cols, int rows, float cellSize, const eBox3& box) {
    _cols = cols;
    _rows = rows;
    _cellSize = cellSize;
    _box = box;
    _cells.assign(std::size_t(cols) * std::size_t(rows) * 4, 0);
}

void eNPCMap::setCellHeight(int col, int row, std::int16_t height) noexcept {
    // memcpy, here and in cellCentre, reads and writes the height inside the byte array without
    // alignment or aliasing trouble.
    std::memcpy(cell(col, row) + 2, &height, 2);
}

int eNPCMap::cellValue(int col, int row) const noexcept {
    // The state byte holds the blocked bit at the top, the class in bits 4 to 6 and the weight in
    // the low four bits. So 0x35 is class 3 with value 5, while 0x85 is blocked and gives 15
    // whatever its weight.
    const std::uint8_t state = cell(col, row)[0];
    return (state & BLOCKED) ? BLOCKED_VALUE : state & 0x0F;
}

ePoint3 eNPCMap::cellCentre(int col, int row) const {
    // The height counts steps of 2 units from the middle of the box. In a box from z 0 to 100, a
    // stored 10 means 2 x 10 + 50 = 70; with cells of 48 from x 0, column 2 has its centre at 120.
    std::int16_t height;
    std::memcpy(&height, cell(col, row) + 2, 2);
    return ePoint3(_box.minimum.x + _cellSize * (float(col) + 0.5f),
                   _box.minimum.y + _cellSize * (float(row) + 0.5f),
                   2.0f * height + (_box.minimum.z + _box.maximum.z) * 0.5f);
}

bool eNPCMap::worldToCell(const ePoint3& p, int& col, int& row) const {
    // The height test uses a level 1 above the floor of the box, not p.z. Points at any height
    // therefore map to a cell, but a box less than 1 high, such as the default one, contains no
    // point.
    const float z = _box.minimum.z + 1.0f;
    if (p.x < _box.minimum.x || p.x > _box.maximum.x || p.y < _box.minimum.y || p.y > _box.maximum.y ||
        z < _box.minimum.z || z > _box.maximum.z)
        return false;
    // With cells of 48 from x 0, x = 100 falls in column 2. On a grid of 10 columns, x = 480 gives
    // 10 and is brought back to 9 below. When the point is outside, col and row stay unset.
    col = int((p.x - _box.minimum.x) / _cellSize);
    row = int((p.y - _box.minimum.y) / _cellSize);
    // The far faces belong to the last cells.
    col = std::min(col, _cols - 1);
    row = std::min(row, _rows - 1);
    return true;
}

bool eNPCMap::isCellFree(const ePoint3& p) const {
    int col, row;
    if (!worldToCell(p, col, row))
        return false;
    const std::uint8_t state = cell(col, row)[0];
    // An unblocked cell of weight 15 is not free either, which agrees with cellValue giving 15 for
    // both.
    return !(state & BLOCKED) && (state & 0x0F) < BLOCKED_VALUE;
}

const std::uint8_t* eNPCMap::getCell(const ePoint3& p) const {
    int col, row;
    return worldToCell(p, col, row) ? cell(col, row) : nullptr;
}

// The same test as in worldToCell, without computing a cell; again p.z plays no part.
bool eNPCMap::insideForCorridor(const ePoint3& p) const {
    return p.x >= _box.minimum.x && p.x <= _box.maximum.x && p.y >= _box.minimum.y && p.y <= _box.maximum.y &&
           _box.minimum.z + 1.0f <= _box.maximum.z;
}

bool eNPCMap::corridorInCells(const ePoint3& from, const ePoint3& to, int maxValue, int width,
                              bool heights) const {
    // The factor 0.45 keeps the square slightly narrower than width cells, so a corridor of width
    // 1 from a cell centre reaches 0.45 to each side and stays within that cell.
    const float half = 0.45f * float(width);
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    const ePoint3 d = to - from;
    // With heights the length includes z in world units, so steep lines are sampled more densely
    // than every half cell in XY, never more sparsely.
    const float length = heights ? d.length() : std::sqrt(d.x * d.x + d.y * d.y);
    // Half a cell at a time; ends in one place give the one sample at the start.
    const float step = length > 0.0f ? 0.5f / length : 2.0f;
    for (const auto& corner : corners)
        for (float t = 0.0f; t < 1.0f; t += step) {
            const float x = from.x + corner[0] + d.x * t;
            const float y = from.y + corner[1] + d.y * t;
            // Tested before the conversion to int, which would turn -0.3 into cell 0. Written in
            // the negative, the test also turns away NaN.
            if (!(x >= 0.0f && y >= 0.0f))
                return false;
            const int c = int(x), r = int(y);
            // A maxValue of 15 refuses blocked cells and those of weight 15; 1 lets through only
            // cells of value 0.
            if (c >= _cols || r >= _rows || cellValue(c, r) >= maxValue)
                return false;
            if (heights && from.z + d.z * t < cellCentre(c, r).z)
                return false;
        }
    return true;
}

bool eNPCMap::isCorridorClear(const ePoint3& from, const ePoint3& to, int maxValue, int width) const {
    if (!insideForCorridor(from) || !insideForCorridor(to))
        return false;
    auto inCells = [&](const ePoint3& p) { return (p - _box.minimum) * (1.0f / _cellSize); };
    return corridorInCells(inCells(from), inCells(to), maxValue, width, false);
}

bool eNPCMap::isCorridorClearPacked(int a, int b, int maxValue, int width) const {
    // The low byte is the column and the next byte the row, so only cells up to 255 can be named:
    // 0x0302 is column 2, row 3. These ends skip the box test, and corridorInCells checks the
    // samples against the grid.
    auto centre = [](int packed) {
        return ePoint3(float(packed & 0xFF) + 0.5f, float((packed >> 8) & 0xFF) + 0.5f, 0);
    };
    return corridorInCells(centre(a), centre(b), maxValue, width, false);
}

bool eNPCMap::isAboveGround(const ePoint3& from, const ePoint3& to, int maxValue, int width) const {
    const ePoint3 a(from.x, from.y, from.z + 2.0f), b(to.x, to.y, to.z + 2.0f);
    if (!insideForCorridor(a) || !insideForCorridor(b))
        return false;
    // Only x and y are scaled to cells. z stays in world units, because corridorInCells compares
    // it with the height from cellCentre.
    auto inCells = [&](const ePoint3& p) {
        return ePoint3((p.x - _box.minimum.x) / _cellSize, (p.y - _box.minimum.y) / _cellSize, p.z);
    };
    return corridorInCells(inCells(a), inCells(b), maxValue, width, true);
}

void eNPCMap::getFF(ePoint3& force, const ePoint3& p, int radius, bool withObstacles) const {
    force = ePoint3(0, 0, 0);
    int col, row;
    if (!worldToCell(p, col, row)) {
        // Logged once per run for all maps together, as the flag is static; the force stays zero.
        static bool logged = false;
        if (!logged) {
            logged = true;
            eLogf(" getFF() -> character outside map !!!\n");
        }
        return;
    }
    // Directions are taken from the centre of the cell under p, distances from p itself. The cell
    // under p thus adds nothing, since its own offset is zero.
    const ePoint3 m = cellCentre(col, row);
    for (int r = std::max(0, row - radius); r <= std::min(_rows - 1, row + radius); ++r)
        for (int c = std::max(0, col - radius); c <= std::min(_cols - 1, col + radius); ++c) {
            const std::uint8_t state = cell(c, r)[0];
            if (!(state & BLOCKED) && (state & 0x0F) == 0)
                continue;
            const ePoint3 k = cellCentre(c, r);
            // The lower limit of 0.1 avoids a division by zero when p is on a cell centre.
            const float d = std::max((p.x - k.x) * (p.x - k.x) + (p.y - k.y) * (p.y - k.y), 0.1f);
            const float weight = float(cellValue(c, r)) / 15.0f;
            // Pushes away from the weighted cell. With p on its own cell's centre, a blocked
            // neighbour 48 units away adds 48 x 1 / 2304, about 0.021.
            force += ePoint3(m.x - k.x, m.y - k.y, 0.0f) * (weight / d);
        }
    if (!withObstacles)
        return;
    for (const NpcObstacle& o : _obstacles) {
        const ePoint3 d = p - o.position;
        // The push grows towards the obstacle's rim. With radius 50, a distance of 60 gives q =
        // 3600 - 2500 = 1100 and a push of about 0.055; at or inside the rim q would be zero or
        // negative and turn the force round, so it becomes 0.1.
        float q = d.dot(d) - o.radius * o.radius;
        if (!(q > 0.0f))
            q = 0.1f;
        force += d * (1.0f / q);
    }
}

void eNPCMap::separation(ePoint3& force, eTransform* asker, eNode* excluded, float scale) const {
    eNPCMapActorLink& link = npcMapActorLink();
    ePoint3 sum(0, 0, 0);
    auto push = [&](const eTransform* other) {
        const ePoint3 d = asker->getWorldSRP().position - other->getWorldSRP().position;
        // 16384 is 128 squared, so the push rises steeply as two actors come within 128 units. At
        // 160 apart q is 9216 and the push about 0.017; at 128 or less q is fixed at 0.1.
        float q = d.dot(d) - 16384.0f;
        if (!(q > 0.0f))
            q = 0.1f;
        sum += d * (1.0f / q);
    };
    for (int i = 0; i < childCount(); ++i) {
        eNode* node = child(i);
        if (node != asker && node != excluded && isActor(node) && (node->getFlags() & VISIBLE) &&
            link.exclusionWord(node) == 0)
            push(static_cast<eTransform*>(node));
    }
    for (const eTransform* actor : _registeredActors)
        if (actor != asker && link.exclusionWord(actor) == 0)
            push(actor);
    force = sum * scale;
}

eTransform* eNPCMap::findActor(eTransform* asker, const eString& scriptName, float maxDistance, float maxDz,
                               bool visibleOnly) const {
    eNPCMapActorLink& link = npcMapActorLink();
    const ePoint3 from = asker->getWorldSRP().position;
    // The cast relies on the isActor test before it. The script runtime is asked last, only for
    // actors that already passed the visibility and distance tests; both limits are exclusive.
    auto matches = [&](eNode* node) {
        if (node == asker || !isActor(node) || (visibleOnly && !(node->getFlags() & VISIBLE)))
            return false;
        const ePoint3 d = static_cast<eTransform*>(node)->getWorldSRP().position - from;
        return std::sqrt(d.x * d.x + d.y * d.y) < maxDistance && std::fabs(d.z) < maxDz &&
               link.isScriptKindOf(node, scriptName);
    };
    for (int i = 0; i < childCount(); ++i)
        if (matches(child(i)))
            return static_cast<eTransform*>(child(i));
    for (eTransform* actor : _registeredActors)
        if (matches(actor))
            return actor;
    return nullptr;
}

bool eNPCMap::hasVisibleActor() const {
    for (int i = 0; i < childCount(); ++i)
        if (isActor(child(i)) && (child(i)->getFlags() & VISIBLE))
            return true;
    for (const eTransform* actor : _registeredActors)
        if (isActor(actor) && (actor->getFlags() & VISIBLE))
            return true;
    return false;
}

bool eNPCMap::isHeroNear() const {
    const eTransform* hero = npcMapActorLink().hero();
    if (!hero) {
        eLogf(" No actr ");
        return false;
    }
    const ePoint3 at = hero->getWorldSRP().position;
    int col = 0;
    int row = 0;
    // The second call overwrites col and row, so the height compared below is that of the goal
    // point's cell. The hero's call only checks that he is on the map.
    if (!worldToCell(at, col, row) || !worldToCell(_goalPoint, col, row))
        return false;
    return std::fabs(cellCentre(col, row).z - at.z) <= 400.0f;
}

// Adds the reciprocal distances to the two faces on each axis, the far one negative, so the result
// points inwards and vanishes in the middle. In a box from 0 to 100, x = 10 gives 0.1 - 0.011 =
// 0.089. The point must lie strictly inside, as a coordinate on a face divides by zero.
ePoint3 eNPCMap::boxRepulsion(float x, float y, float z) const {
    return ePoint3(1.0f / (x - _box.minimum.x) + 1.0f / (x - _box.maximum.x),
                   1.0f / (y - _box.minimum.y) + 1.0f / (y - _box.maximum.y),
                   1.0f / (z - _box.minimum.z) + 1.0f / (z - _box.maximum.z));
}

// The list keeps a bare pointer, so an actor must be unregistered before it is destroyed; the
// actor queries would otherwise follow a dead pointer.
void eNPCMap::registerActor(eTransform* actor) {
    if (std::find(_registeredActors.begin(), _registeredActors.end(), actor) != _registeredActors.end())
        eErrorfAt(NPC_MAP_SITE, "Cannot register actor %s. Actor already registered on map %s",
                  actor->getName().c_str(), getName().c_str());
    _registeredActors.push_back(actor);
}

void eNPCMap::unregisterActor(eTransform* actor) {
    auto found = std::find(_registeredActors.begin(), _registeredActors.end(), actor);
    if (found == _registeredActors.end())
        eErrorfAt(NPC_MAP_SITE, "Cannot unregister actor %s. Actor not found on map %s",
                  actor->getName().c_str(), getName().c_str());
    // erase keeps the order of the remaining actors, on which findActor's choice of the first
    // match depends.
    _registeredActors.erase(found);
}

void eNPCMap::addObstacle(float x, float y, float z, float radius) {
    _obstacles.push_back({ePoint3(x, y, z), radius});
}

void eNPCMap::removeObstacle(float x, float y, float z) {
    for (auto it = _obstacles.begin(); it != _obstacles.end(); ++it)
        if ((it->position - ePoint3(x, y, z)).length() < 1.0f) {
            _obstacles.erase(it);
            return;
        }
    eErrorfAt(NPC_MAP_SITE, "Cannot remove obstacle !!");
}

bool eNPCMap::isInsideObstacle(float x, float y, float z) const {
    for (const NpcObstacle& o : _obstacles)
        if ((o.position - ePoint3(x, y, z)).length() <= o.radius)
            return true;
    return false;
}

// Searches only the front of the child list, where attachChild puts the navigation points. The
// first match wins when names repeat.
eNode* eNPCMap::findNaviPoint(const eString& name) const {
    for (int i = 0; i < std::min(_naviPointCount, childCount()); ++i)
        if (child(i)->getName() == name)
            return child(i);
    return nullptr;
}

void eNPCMap::realTimeRegeneration() {
    std::printf("eNPCMap::realTimeRegeneration not implemented...\n");
}

bool eNPCMap::dumpToFile(const char* path) const {
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const std::uint32_t size[2] = {std::uint32_t(_rows), std::uint32_t(_cols)};
    bool written = std::fwrite(size, 4, 2, file) == 2;
    for (int c = 0; c < _cols; ++c)
        for (int r = 0; r < _rows; ++r) {
            const std::uint8_t value = std::uint8_t(cellValue(c, r));
            written = written && std::fwrite(&value, 1, 1, file) == 1;
        }
    // fclose comes first so that the file is closed even after a failed write. Its own result
    // counts because buffered data may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

// The index is honoured for actors only. Navigation points are put at the front, so the one
// attached last comes first, and they are counted so that findNaviPoint knows where they end.
void eNPCMap::attachChild(eNode* node, int index) {
    if (isActor(node)) {
        eGroup::attachChild(node, index);
    } else if (node->isKindOf(&eNaviPoint::typeInfo)) {
        ++_naviPointCount;
        eGroup::attachChild(node, 0);
    } else {
        eGroup::attachChild(node, -1);
    }
}

void eNPCMap::detachChild(eNode* node) {
    if (node->isKindOf(&eNaviPoint::typeInfo))
        --_naviPointCount;
    eGroup::detachChild(node);
}

std::vector<eNPCMap::DebugQuad> eNPCMap::debugQuads() const {
    constexpr int HIDDEN_CLASS = 5;
    const ePoint3 back(-0.5f * _cellSize, -0.5f * _cellSize, 8.0f);
    std::vector<DebugQuad> quads;
    // The last row and column serve only as corners of their neighbours' quads, so a grid with a
    // single row or column yields none.
    for (int r = 0; r + 1 < _rows; ++r)
        for (int c = 0; c + 1 < _cols; ++c) {
            if (cellClass(c, r) == HIDDEN_CLASS && cellClass(c + 1, r) == HIDDEN_CLASS &&
                cellClass(c, r + 1) == HIDDEN_CLASS && cellClass(c + 1, r + 1) == HIDDEN_CLASS)
                continue;
            DebugQuad quad;
            quad.corners[0] = cellCentre(c, r) + back;
            quad.corners[1] = cellCentre(c + 1, r) + back;
            quad.corners[2] = cellCentre(c + 1, r + 1) + back;
            quad.corners[3] = cellCentre(c, r + 1) + back;
            // Value 0 gives mid-grey 0.5 and value 15 gives black.
            float grey = 0.5f - float(cellValue(c, r)) / 30.0f;
            // A checkerboard, so that cells of one value still read as a grid.
            if ((c + r) & 1)
                grey *= 0.95f;
            quad.colour = ePoint4(grey, grey, grey, 1.0f);
            const int kind = cellClass(c, r);
            if (kind == 3)
                quad.colour.x += 0.35f;
            else if (kind == 4)
                quad.colour.z += 0.35f;
            quads.push_back(quad);
        }
    return quads;
}

void eNPCMap::debugDraw(eSceneDraw& context) {
    eGroup::debugDraw(context);
    // The quads are built only past this test, so the grid costs nothing while the key is off.
    if (!isDebugKeyToggled('?'))
        return;
    // One triangle list per colour: a map has a few dozen colours but thousands of cells.
    std::map<std::tuple<float, float, float>, std::vector<ePoint3>> lists;
    for (const DebugQuad& quad : debugQuads()) {
        std::vector<ePoint3>& list = lists[{quad.colour.x, quad.colour.y, quad.colour.z}];
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i : order)
            list.push_back(quad.corners[i]);
    }
    // The grid is in the frame of the transform above the map, the context's top matrix.
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    for (const auto& [colour, list] : lists)
        context.drawPrimitives(eSceneDraw::TRIANGLES, list.data(), int(list.size()),
                               ePoint4(std::get<0>(colour), std::get<1>(colour), std::get<2>(colour), 1.0f));
    context.resetStateCache();
}

int eNPCMap::accept(eIsectAction& visitor) {
    return visitor.visitNPCMap(this);
}

// The bound encloses the grid's box together with the children's sphere, so the map keeps its
// extent even without children.
void eNPCMap::computeBound() {
    eGroup::computeBound();
    eBox3 box = _box;
    box.mergeSphere(_bound);
    const ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    _bound = eSphere(centre, (box.maximum - centre).length());
}

// Obstacles and registrations do not survive a reset. Their owners must add them again, and
// removing or unregistering an earlier one afterwards is a fatal error.
void eNPCMap::restoreInitialState(eAnimate* animation) {
    eGroup::restoreInitialState(animation);
    _obstacles.clear();
    _registeredActors.clear();
}

void eNPCMap::serialize(Archive& archive) {
    eGroup::serialize(archive);
    archive.serialize(_cols);
    archive.serialize(_rows);
    archive.serializeBytes(&_box, 24);
    archive.serialize(_cellSize);
    archive.serialize(_spare[0]);
    archive.serialize(_spare[1]);
    archive.serializeArray(_values);
    // The box stands twice in the format; on reading, the second copy is the one that remains.
    archive.serializeBytes(&_box, 24);
    if (archive.isReading()) {
        // Multiplied in 64 bits, since 70000 x 70000 cells would overflow an int. The size is
        // checked against the bytes left before any memory is taken for the cells.
        const long long cells = (long long)_cols * _rows;
        if (_cols < 1 || _rows < 1 || cells * 4 > archive.bytesLeft())
            eErrorf("%s: NPC map '%s' with a grid of %i x %i cells.", archive.name(), getName().c_str(),
                    _cols, _rows);
        _cells.assign(std::size_t(cells) * 4, 0);
    }
    archive.serializeBytes(_cells.data(), int(_cells.size()));
    // Older archives hold no manager; the one made by the constructor then stays as it is.
    if (archive.version() >= 67)
        _groupManager->serialize(archive);
    if (archive.version() >= 73) {
        archive.serialize(_naviPointCount);
        if (archive.isReading() && (_naviPointCount < 0 || _naviPointCount > childCount()))
            eErrorf("%s: NPC map '%s' counts %i navigation points among %i children.", archive.name(),
                    getName().c_str(), _naviPointCount, childCount());
    } else if (archive.isReading()) {
        // Older maps: the navigation points move to the front, in order, and are counted.
        std::vector<eRef<eNode>> points;
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->isKindOf(&eNaviPoint::typeInfo))
                points.push_back(eRef<eNode>(child(i)));
        // Going backwards and inserting at 0 keeps the order: of A and B, B goes to the front
        // first and then A before it. The references in points keep a node alive while it has no
        // parent, and the eGroup calls bypass this class's counting, as the count is set below.
        for (std::size_t i = points.size(); i-- > 0;) {
            eGroup::detachChild(points[i].get());
            eGroup::attachChild(points[i].get(), 0);
        }
        _naviPointCount = int(points.size());
    }
    // Fields that an older archive lacks are set to their defaults, so reading leaves no earlier
    // value behind.
    if (archive.version() >= 75)
        archive.serializePoint3(_goalPoint);
    else if (archive.isReading())
        _goalPoint = ePoint3(0, 0, 0);
    if (archive.version() >= 93)
        archive.serialize(_settingByte);
    else if (archive.isReading())
        _settingByte = 0;
}

/*
 * Keeps the navigation meshes of the game world, and reads, checks and writes the file that holds
 * them. serialize runs the same opening steps in both directions; when reading, readMeshes then
 * builds the meshes and checkLinks compares their numbering and links, before load attaches them
 * and the navi points to the scene. The table count ties these parts together: it must be a power
 * of two, because passage bits select a table by mask. Scripts reach the object through the
 * methods listed in meta.
 */
#include "engine/navi/navi_world.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene_root.h"
#include "io/file_system.h"
#include "io/raw_file.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/runtime/actor/static_pool.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

E_TABLE_CLASS_RECORD(eNaviWorld, Gadget, eCreate<eNaviWorld>, eNaviWorld::meta);

eNaviWorld theNaviWorld;

namespace {

// "-n2c": measure the distance from the meshes to the collision geometry after each generation.
bool measureToCollision = false;

constexpr eErrorSite NAVI_WORLD_SITE = eErrorSite::here("NaviWorld");

// clang-format off
constexpr eClassRegistration NAVI_CLASSES[] = {
    eRegistrationOf<eNaviWorld>(),
};
// clang-format on

} // namespace

void initNaviWorldModule() {
    static bool done = false;
    if (done)
        return;
    // Set before the gadget is added, so repeated calls put the global into the pool only once.
    done = true;
    theStaticPool.addGadget(&theNaviWorld);
}

void bindNaviClasses() {
    ClassTable::bind(NAVI_CLASSES);
}

eNaviWorld::eNaviWorld() {
    setName(eString("theNaviWorld"));
}

eNaviWorld::~eNaviWorld() = default;

Actor* eNaviWorld::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Without an application there is nothing to register with; end makes the same test before it
    // removes the callback.
    if (theApplication)
        theApplication->addPostUpdateCallback(this);
    return result;
}

void eNaviWorld::end(Actor* owner, State* state) {
    if (theApplication)
        theApplication->removePostUpdateCallback(this);
    clear();
    Gadget::end(owner, state);
}

void eNaviWorld::restart() {
    // -1 has all bits set, so masking it with the table count less one gives the last table,
    // number 7 of 0 to 7 when there are eight.
    _currentNaviTable = -1;
    _genWaypointBits = 0;
    _moveToBoundaryBits = 6;
}

void eNaviWorld::onPostUpdate() {
    _frameScratch = 0;
}

void eNaviWorld::clear() {
    _meshes.clear();
    numInvertedTris = 0;
}

void eNaviWorld::setMeshes(const std::vector<eRef<eNaviMesh>>& meshes, int numNaviTables) {
    _meshes = meshes;
    _numNaviTables = numNaviTables;
    for (std::size_t i = 0; i < _meshes.size(); ++i) {
        // A mesh's index has to equal its place in the list; checkLinks refuses a file where the
        // two differ.
        _meshes[i]->setMeshIndex(int(i));
        _meshes[i]->setTableCount(numNaviTables);
    }
}

void eNaviWorld::setPassage(int idx, bool open) {
    // The first passage set after a restart begins from no bits instead of all: -1 becomes 0, and
    // opening passage 1 then gives 2.
    if (_currentNaviTable < 0)
        _currentNaviTable = 0;
    // The mask keeps the shift within the width of an int; idx 33 lands on bit 1.
    int bit = 1 << (idx & 31);
    if (open)
        _currentNaviTable |= bit;
    else
        _currentNaviTable &= ~bit;
    std::cout << "theNaviWorld.setPassage(" << idx << ", " << open
              << "), _currentNaviTable=" << _currentNaviTable << "\n";
    // With 4 tables the mask is 3, so idx 2 (bit value 4) lies outside it and is reported. The bit
    // has been stored all the same, but the mask drops it when a table is chosen.
    if ((bit & (_numNaviTables - 1)) == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "setPassage: idx out of range (idx = %i, _numNaviTables = %i).\n",
                      idx, _numNaviTables);
        std::cout << colorRed << text << colorDefault;
    }
    std::cout.flush();
}

void eNaviWorld::setMoveToBoundaryBitsBC(int bits) {
    std::cout << colorGreen << "setMoveToBoundaryBitsBC( " << bits << " )" << colorDefault << "\n";
    _moveToBoundaryBits = bits;
}

void eNaviWorld::setGenWaypointBitsBC(int bits) {
    std::cout << colorGreen << "setGenWaypointBitsBC( " << bits << " )" << colorDefault << "\n";
    _genWaypointBits = bits;
}

bool eNaviWorld::scriptGenWaypoint(ePoint3 start, ePoint3 goal, int bits) {
    // Cleared first, so that a failed search does not leave the previous answer for the getters.
    // The world holds one such result, so a script must read it before asking again.
    _scriptWaypoint = NaviWaypoint{};
    return genWaypoint(_scriptWaypoint, start, goal, bits);
}

int eNaviWorld::meta(eObject* object, eMsg* msg) {
    // This branch does not return, so Gadget's handler receives the enum message as well.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eNaviWorld>(visitor, "setPassage", &eNaviWorld::setPassage, ST_VOID,
                                     {ST_INT, ST_BOOL});
        enumNativeMethod<eNaviWorld>(visitor, "setMoveToBoundaryBitsBC", &eNaviWorld::setMoveToBoundaryBitsBC,
                                     ST_VOID, {ST_INT});
        enumNativeMethod<eNaviWorld>(visitor, "setGenWaypointBitsBC", &eNaviWorld::setGenWaypointBitsBC,
                                     ST_VOID, {ST_INT});
        // Scripts get only success or failure from this call and fetch the waypoint itself through
        // the three getters below.
        enumNativeMethod<eNaviWorld>(visitor, "genWaypoint", &eNaviWorld::scriptGenWaypoint, ST_BOOL,
                                     {ST_VEC3F, ST_VEC3F, ST_INT});
        enumNativeMethod<eNaviWorld>(visitor, "getWaypointPoint", &eNaviWorld::scriptGetWaypointPoint,
                                     ST_VEC3F, {});
        enumNativeMethod<eNaviWorld>(visitor, "getWaypointLinkKind", &eNaviWorld::scriptGetWaypointLinkKind,
                                     ST_INT, {});
        enumNativeMethod<eNaviWorld>(visitor, "getWaypointLinkTarget",
                                     &eNaviWorld::scriptGetWaypointLinkTarget, ST_VEC3F, {});
    } else if (msg->name() == "parseOption") {
        eString option;
        if (optionText(msg, option) && option == "-n2c") {
            // Returning 1 at once keeps this option from reaching Gadget's handler.
            measureToCollision = true;
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

void eNaviWorld::serialize(Archive& archive) {
    // A local copy serves both directions: writing sends FILE_VERSION out, reading replaces it
    // with the file's value, which has to match exactly.
    std::uint8_t version = FILE_VERSION;
    archive.serialize(version);
    if (version != FILE_VERSION)
        eErrorfAt(
            NAVI_WORLD_SITE,
            "'%s' - wrong version %i (current version is %i).\nPlease rebuild this file using the latest pc "
            "version of the game.\n",
            archive.name(), version, FILE_VERSION);
    // Kept in a local while it is checked. A power of two shares no bit with itself less one: 4 &
    // 3 is 0 and passes, 6 & 5 is 4 and is refused.
    std::uint32_t tables = std::uint32_t(_numNaviTables);
    archive.serialize(tables);
    if (tables > MAX_NAVI_TABLES)
        eErrorfAt(NAVI_WORLD_SITE,
                  "'%s' - too many naviTables (%u, MAX_NAVI_TABLES=%i).\nPlease upgrade your game.\n",
                  archive.name(), tables, MAX_NAVI_TABLES);
    // The table is chosen by masking with the count less one.
    if (tables == 0 || (tables & (tables - 1)) != 0)
        eErrorf("%s: navigation world with %u tables (_numNaviTables); 1, 2, 4 or 8 allowed.", archive.name(),
                tables);
    std::int32_t count = std::int32_t(_meshes.size());
    // A mesh takes at least its tag, class id, vertex tag, five numbers, one triangle and a tree frame.
    archive.serializeCount(count, 4 * 8 + 16 + 24);
    if (!archive.isReading()) {
        for (const eRef<eNaviMesh>& mesh : _meshes) {
            eNaviMesh* written = mesh.get();
            archive.serializeObject(written);
        }
        return;
    }
    // Set before readMeshes, which gives this count to each mesh ahead of that mesh's own
    // serialize.
    _numNaviTables = int(tables);
    readMeshes(archive, count);
}

void eNaviWorld::readMeshes(Archive& archive, int count) {
    _meshes.clear();
    std::vector<eRef<eNaviMesh>> read;
    for (int i = 0; i < count; ++i) {
        // The tag and class id are read by hand here, so that the mesh can be created and given
        // its table count before its body is read.
        std::int32_t tag = archive.readReferenceTag();
        if (tag != 0)
            eErrorf("%s: navigation mesh %i is not a new object (tag %i).", archive.name(), i, tag);
        std::uint32_t classId = 0;
        archive.serialize(classId);
        if (classId != eNaviMesh::typeInfo.classId())
            eErrorf("%s: navigation mesh %i has class id 0x%08X, not 0x%08X.", archive.name(), i, classId,
                    eNaviMesh::typeInfo.classId());
        eRef<eNaviMesh> mesh(new eNaviMesh);
        archive.addObject(mesh.get());
        mesh->setTableCount(_numNaviTables);
        mesh->serialize(archive);
        read.push_back(mesh);
    }
    // The list is filled only after every mesh has been read, and the check comes last because a
    // portal or jump link may point to a later mesh.
    _meshes = std::move(read);
    checkLinks(archive);
}

void eNaviWorld::checkLinks(const Archive& archive) const {
    const int count = int(_meshes.size());
    int firstNode = 0;
    for (const eRef<eNaviMesh>& mesh : _meshes)
        firstNode += mesh->numTris();
    // Nodes number the triangles of all meshes in one sequence. Meshes of 10, 20 and 5 triangles
    // begin at nodes 0, 10 and 30, and each table row is 35 wide. Queries such as steerDirection
    // compute table columns this way, so a mismatch would make them read the wrong entry.
    const int rowSize = firstNode;
    firstNode = 0;
    for (int i = 0; i < count; ++i) {
        const eNaviMesh& mesh = *_meshes[std::size_t(i)];
        if (mesh.meshIndex() != i || mesh.tableRowSize() != rowSize || mesh.firstNode() != firstNode)
            eErrorf(
                "%s: navigation mesh %i has index %i, meta nodes %i from %i; expected %i, %i nodes from %i.",
                archive.name(), i, mesh.meshIndex(), mesh.tableRowSize(), mesh.firstNode(), i, rowSize,
                firstNode);
        firstNode += mesh.numTris();
        for (std::size_t p = 0; p < mesh.portals().size(); ++p) {
            const NaviPortal& portal = mesh.portals()[p];
            // The mesh index is tested first, since the triangle test uses it to pick the mesh.
            if (portal.targetMesh >= count ||
                portal.targetTri >= _meshes[std::size_t(portal.targetMesh)]->numTris())
                eErrorf("%s: navigation mesh %i: portal %i targets mesh %i triangle %i.", archive.name(), i,
                        int(p), portal.targetMesh, portal.targetTri);
        }
        for (std::size_t j = 0; j < mesh.jumpLinks().size(); ++j) {
            const NaviJumpLink& link = mesh.jumpLinks()[j];
            if (link.targetMesh >= count ||
                link.targetTri >= _meshes[std::size_t(link.targetMesh)]->numTris())
                eErrorf("%s: navigation mesh %i: jump link %i targets mesh %i triangle %i.", archive.name(),
                        i, int(j), link.targetMesh, link.targetTri);
        }
    }
}

void eNaviWorld::load(const char* path) {
    Archive archive;
    // A level's stream serves only its own items in order; the world file is the per-user folder's
    // (or the media folder's) plain file.
    std::vector<std::uint8_t> bytes;
    // bytes is declared outside this branch, so the buffer is still alive while serialize reads
    // from the archive.
    if (eFS::isStreamOpen()) {
        eFileHandle file = RawFS::openCounted(path, false);
        bytes.resize(std::size_t(RawFS::size(file)));
        RawFS::read(file, bytes.data(), int(bytes.size()));
        RawFS::close(file);
        archive.openRead(bytes.data(), int(bytes.size()), path);
    } else {
        archive.openRead(path);
    }
    archive.beginRead(OLDEST_ARCHIVE_VERSION, ARCHIVE_VERSION, false);
    serialize(archive);
    archive.endRead();
    attachMeshesToScene();
    attachNaviPoints(currentSceneRoot());
}

void eNaviWorld::attachNaviPoints(eNode* root) {
    // Emptied first, so that a second run does not enter a point twice; without a root the lists
    // simply stay empty.
    for (const eRef<eNaviMesh>& mesh : _meshes)
        mesh->naviPoints().clear();
    // A lambda cannot name itself in its own body, so it receives itself as self for the
    // recursion.
    auto visit = [this](auto& self, eNode* node) -> void {
        // Both the type and the first nine characters of the name must match: NaviPoint_07 is
        // taken, an eNaviPoint with another name is passed over.
        if (node->isKindOf(&eNaviPoint::typeInfo) &&
            std::strncmp(node->getName().c_str(), "NaviPoint", 9) == 0) {
            auto* point = static_cast<eNaviPoint*>(node);
            ePoint3 on;
            // Asks with the fixed mask 7 rather than the passages open at the moment. A point for
            // which no mesh answers enters no list.
            Location location = moveToBoundaryS(on, point->getWorldSRP().position, 7, false);
            if (location.mesh)
                location.mesh->naviPoints().push_back(point);
        }
        if (node->isKindOf(&eGroup::typeInfo)) {
            auto* group = static_cast<eGroup*>(node);
            for (int i = 0; i < group->childCount(); ++i)
                self(self, group->child(i));
        }
    };
    if (root)
        visit(visit, root);
}

std::vector<std::uint8_t> eNaviWorld::saveToMemory() {
    Archive archive;
    archive.beginWrite(ARCHIVE_VERSION, false);
    serialize(archive);
    archive.endWrite();
    // Copied out, because the archive ends with this function.
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

bool eNaviWorld::save(const char* path) {
    Archive archive;
    archive.beginWrite(ARCHIVE_VERSION, false);
    serialize(archive);
    archive.endWrite();
    std::string name = path;
    // Backslashes are turned into slashes before name is used for the directories and the target.
    // The local common path is put in front of it, so path has to be relative.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    createDirectories(name.c_str());
    eString target = getLocalCommonPath() + name.c_str();
    return archive.saveToFile(target.c_str());
}

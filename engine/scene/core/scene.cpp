/*
 * Builds, loads, saves, updates and tears down the scene root, and keeps the current scene and the
 * current collision manager in step. One serialize routine both reads and writes, so the order of
 * its calls is the archive format, and the version number decides which parts exist. loadXref
 * takes a single node out of another archive and puts the former current scene back. The
 * visibility groups are captured into and applied from a bit mask indexed by their place in the
 * list.
 */
#include "engine/scene/core/scene.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/scene_load_link.h"
#include "engine/scene/core/scene_root.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/core/visible_cells.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cstring>

E_TABLE_CLASS_RECORD(eScene, ePivot, eCreate<eScene>, ePivot::meta);

namespace {

// The report names its source and no line.
constexpr eErrorSite XREF_ACTOR_NOT_FOUND{"Scene", 0};

// Sets the current scene back however the load ends.
class KeepCurrentScene {
public:
    KeepCurrentScene() : _saved(eScene::current()) {}
    ~KeepCurrentScene() { eScene::setCurrent(_saved); }
    KeepCurrentScene(const KeepCurrentScene&) = delete;
    KeepCurrentScene& operator=(const KeepCurrentScene&) = delete;

private:
    eScene* _saved;
};

} // namespace

eScene* eScene::current() noexcept {
    return static_cast<eScene*>(currentSceneRoot());
}

void eScene::setCurrent(eScene* scene) noexcept {
    setCurrentSceneRoot(scene);
    // The collision manager follows the scene, so the two stay paired; no scene means no current
    // manager.
    eCollisionMgr::setCurrent(scene ? &scene->_collisionMgr : nullptr);
}

eScene::eScene() : _collisionMgr(this) {
    setCurrent(this);
    animation()->playUnbounded(0, 0.0f);
    setName(eString("$"));
}

eScene::eScene(const eScene& source, eCloner& cloner) : ePivot(source, cloner), _collisionMgr(this) {
    std::memcpy(clearColor, source.clearColor, sizeof clearColor);
    ambientColor = source.ambientColor;
}

// Bones are released while the tree still hangs together, before clear detaches it. The current
// scene is dropped only when it is this one, so the end of a side scene leaves another current
// scene in place.
eScene::~eScene() {
    ::releaseSkinBones(this);
    clear();
    if (current() == this)
        setCurrent(nullptr);
}

void eScene::clear() {
    _visGroups.clear();
    visPortals.clear();
    visCells.clear();
    antEdgePoints.clear();
    antTrianglePoints.clear();
    nonConvexSphere.radius = -1.0f;
    debugSegments.clear();
    badPortalOutlines.clear();
    while (childCount() > 0)
        detachChild(child(0));
    _collisionMgr.reset();
}

std::uint32_t eScene::visibleCells(const eSceneDraw& context) const {
    // Without cells there is nothing to cull by, so the answer is the same as without an observer.
    const eObserver* observer = context.observer;
    if (visCells.isEmpty() || !observer)
        return ALL_CELLS;
    eVisView view;
    view.eye = observer->getPosition();
    view.view = context.getViewMatrix();
    view.projection = observer->getProjection();
    view.planes = &observer->getPlane(0);
    view.orthographic = observer->isOrtho();
    return visibleCellsFrom(visCells, visPortals, view);
}

void eScene::serialize(Archive& archive) {
    bool reading = archive.isReading();
    int version = archive.version();
    archive.serializeString(_sourceFileName);
    archive.serializeString(_buildNotes);
    // The old content goes before the manager and the tree are read, so that loading into a used
    // scene does not mix the two.
    if (reading)
        clear();
    _collisionMgr.serialize(archive);
    ePivot::serialize(archive);
    if (reading) {
        // The manager was read ahead of the tree; its finishLoad runs once the pivot's part has
        // been read.
        _collisionMgr.finishLoad(archive);
        validateTriMeshes(this);
        setWSCDirty(this);
    }
    archive.serialize(clearColor[0]);
    archive.serialize(clearColor[1]);
    archive.serialize(clearColor[2]);

    // A list no longer used: read and dropped, written empty.
    std::int32_t unused = 0;
    archive.serializeCount(unused, 4);
    for (int i = 0; i < unused; ++i) {
        eObject* dropped = nullptr;
        archive.serializeObject(dropped);
    }

    archive.serialize(ambientColor.x);
    archive.serialize(ambientColor.y);
    archive.serialize(ambientColor.z);
    archive.serialize(ambientColor.w);

    if (version > 139) {
        archive.serialize(_visMode);
        archive.serializeArray(_visGroups);
        checkVisGroupLimit();
    } else if (reading) {
        _visGroups.clear();
    }

    if (version > 140) {
        // Version 149 files are refused with a message, in Polish, that asks for a new export of
        // the file.
        if (version == 149)
            eErrorf("Pliki w wersji 149 nie nadają się do użytku.\nProszę przeekportować ten plik.\n\n"
                    "Plik gry: \"%s\".\nPlik max: \"%s\".\n",
                    archive.name(), _sourceFileName.c_str());
        // Two words that have to be zero. They are still read, to leave the archive at the right
        // place for what follows.
        std::int32_t retired[2] = {0, 0};
        archive.serialize(retired[0]);
        archive.serialize(retired[1]);
        if (retired[0] != 0 || retired[1] != 0)
            eErrorf("eScene::serialize(): Vis2 NO longer supported.");
        // Versions 141 to 148 carry the two words above but no cells; on reading, the lists stay
        // as clear left them.
        if (version > 148) {
            archive.serializeArray(visPortals, 31,
                                   [&archive](eVisPortal& portal) { portal.serialize(archive); });
            archive.serializeArray(visCells, 20, [&archive](eVisCell& cell) { cell.serialize(archive); });
            if (reading)
                checkVisLimits(visCells, visPortals, archive.name());
            archive.serializePoint3Array(antEdgePoints);
            archive.serializePoint3Array(antTrianglePoints);
            archive.serializePoint3(nonConvexSphere.centre);
            archive.serialize(nonConvexSphere.radius);
        }
    } else if (reading) {
        visPortals.clear();
        visCells.clear();
    }
    if (version > 151)
        archive.serializeArray(badPortalOutlines, 4, [&archive](eArray<ePoint3>& outline) {
            archive.serializePoint3Array(outline);
        });
    // Segments go in as raw bytes, so the memory layout of eVisDebugSegment is part of the format.
    if (version > 152)
        archive.serializeArray(
            debugSegments, int(sizeof(eVisDebugSegment)),
            [&archive](eVisDebugSegment& segment) { archive.serializeBytes(&segment, int(sizeof segment)); });
    if (reading)
        setName(eString("$"));
}

void eScene::dump(std::ostream& os, int indent) {
    os << eString('-', 66) << "\n";
    ePivot::dump(os, indent);
    os << eString('=', 66) << "\n";
}

void eScene::restoreInitialState(eAnimate*) {
    _eventSys.reset();
    ePivot::restoreInitialState(animation());
}

void eScene::update(float step, float timeFrames) {
    _eventSys.update(step);
    time = timeFrames;
    this->step = step;
    // updateFrame gets a copy, so its pointer does not lead to the scene's own _localSRP.
    eSRP own = _localSRP;
    updateFrame(animation(), step, timeFrames, &own, false);
}

eRef<eNode> eScene::loadXref(const char* path) {
    eRef<eNode> result;
    {
        // Creating an archive's root scene makes it current. This guard outlives root, so root
        // lets go of the loaded scene first and the saved one is put back last.
        KeepCurrentScene keep;
        eRef<eRefCounter> root;
        eObject* loaded = loadObjectFromArchive(path, OLDEST_VERSION, NEWEST_VERSION);
        if (loaded && loaded->isKindOf(&eRefCounter::typeInfo))
            root = static_cast<eRefCounter*>(loaded);
        if (root && root->isKindOf(&eGroup::typeInfo)) {
            eGroup* group = static_cast<eGroup*>(root.get());
            sceneLoadLink().prepareLoadedScene(group);
            eNode* found = group->findChild(eString("xref-pivot"));
            for (int i = 0; !found && i < group->childCount(); ++i)
                if (isActor(group->child(i)))
                    found = group->child(i);
            if (found) {
                // The reference is taken before detach, since the parent may hold the only other
                // one, and it lives outside the block so that the node outlasts its root.
                result = found;
                found->detach();
            }
        }
    }
    if (!result)
        eErrorfAt(XREF_ACTOR_NOT_FOUND, "eScene::loadXref(): Actor not found\nin file '%s'.", path);
    return result;
}

void eScene::checkVisGroupLimit() const {
    // Exactly 512 groups pass. Both mask routines rely on this limit: group 511 uses bit 7 of byte
    // 63, the last one.
    if (_visGroups.count() > MAX_VIS_GROUPS)
        eErrorf("Too many visibility nodes/groups - %i. (max %i).", _visGroups.count(), MAX_VIS_GROUPS);
}

void eScene::getVisMask(std::uint8_t mask[VIS_MASK_BYTES]) const {
    checkVisGroupLimit();
    std::memset(mask, 0, VIS_MASK_BYTES);
    std::uint32_t bit = _visMode ? VISIBLE : ENABLED;
    for (int i = 0; i < _visGroups.count(); ++i)
        if (_visGroups[i]->getFlags() & bit)
            mask[i / 8] |= std::uint8_t(1u << (i & 7));
}

void eScene::applyVisMask(const std::uint8_t mask[VIS_MASK_BYTES]) {
    checkVisGroupLimit();
    bool any = false;
    for (int i = 0; i < VIS_MASK_BYTES; ++i)
        any = any || mask[i] != 0;
    if (!any)
        return;
    for (int i = 0; i < _visGroups.count(); ++i) {
        // A set bit leaves the group as it is; a group already hidden or disabled is not brought
        // back.
        if (mask[i / 8] & (1u << (i & 7)))
            continue;
        eNode* node = _visGroups[i];
        // _visMode chooses the flag here as in getVisMask, so a mask has to be applied in the mode
        // it was captured in.
        if (_visMode)
            node->setVisible(false);
        else
            node->setFlags(ENABLED | RESTART_ENABLED, false);
    }
}

void dumpScene(eNode* root, std::ostream& os) {
    if (root)
        root->dump(os, 0);
}

void launchScene(eNode* node) {
    if (node)
        node->launch();
}

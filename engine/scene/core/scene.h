// eScene: the root of a level or model archive, a pivot named "$" that also owns the scene's
// collision manager with its axis lists, its event system, its clear and ambient colours, a list
// of visibility groups whose state can be captured as a bit mask, and the cell-and-portal data of
// the level build. One scene at a time is current (not counted): a new scene becomes current,
// destroying the current one leaves none, and attaching nodes below a scene while one is current
// enters their collision boxes. Main thread only.
#pragma once

#include "engine/scene/core/pivot.h"
#include "engine/scene/core/vis_data.h"
#include "engine/world/collision_mgr.h"
#include "engine/world/event_sys.h"
#include "lang/math/point.h"

#include <cstdint>

class eSceneDraw;

class eScene : public ePivot {
    E_CLASS(eScene)

    // At most this many visibility groups.
    static constexpr int MAX_VIS_GROUPS = 512;
    static constexpr int VIS_MASK_BYTES = MAX_VIS_GROUPS / 8;
    // The archive versions scenes are read with.
    static constexpr int OLDEST_VERSION = 139;
    static constexpr int NEWEST_VERSION = 177;

    // Named "$", playing track 0 unbounded, and current.
    eScene();
    // The pivot's copy with the colours; an empty manager, event system and visibility data. The
    // copy does not become current.
    eScene(const eScene& source, eCloner& cloner);
    ~eScene() override;

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eScene(*this, cloner); }
    // The pivot's dump between a rule of 66 '-' and one of 66 '='.
    void dump(std::ostream& os, int indent) override;
    // The event system restarts, then the pivot with the scene's own animation.
    void restoreInitialState(eAnimate* animation) override;
    bool isSceneRoot() const override { return true; }

    // One simulation sub-step, both values in frames: the event system advances, then the tree.
    void update(float step, float time);
    // Empties the visibility data, detaches every child and resets the collision manager.
    void clear();
    // The mask of the cells the context's observer sees through this scene's portals, with the
    // context's view (all ones without an observer).
    std::uint32_t visibleCells(const eSceneDraw& context) const;

    // The child "xref-pivot" (else the first Actor child) of the archive at path, detached from its
    // root; the current scene is set back whatever happens. Fatal when there is none.
    static eRef<eNode> loadXref(const char* path);

    // 64 bytes: bit i of the mask is visibility group i's VISIBLE (visMode not 0) or ENABLED.
    void getVisMask(std::uint8_t mask[VIS_MASK_BYTES]) const;
    // An all-zero mask changes nothing; otherwise groups whose bit is clear are hidden or disabled
    // for good.
    void applyVisMask(const std::uint8_t mask[VIS_MASK_BYTES]);
    void addVisGroup(eNode* node) { _visGroups.pushRef(node); }
    int visGroupCount() const noexcept { return _visGroups.count(); }
    std::uint8_t visMode() const noexcept { return _visMode; }
    void setVisMode(std::uint8_t mode) noexcept { _visMode = mode; }

    const eString& getSourceFileName() const noexcept { return _sourceFileName; }
    void setSourceFileName(const eString& name) { _sourceFileName = name; }
    const eString& getBuildNotes() const noexcept { return _buildNotes; }
    void appendBuildNotes(const eString& text) { _buildNotes += text; }
    eCollisionMgr& collisionMgr() noexcept { return _collisionMgr; }
    eEventSys& eventSys() noexcept { return _eventSys; }

    // The clear colour (red, green, blue) and the global ambient colour.
    float clearColor[3] = {0.5f, 0.5f, 0.5f};
    ePoint4 ambientColor = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    // Handed to the sound emitters at the end of every frame; the second is the scene time in frames.
    float soundValue = 0.0f;
    float time = 0.0f;
    // The last sub-step, in frames.
    float step = 0.0f;
    // Developer drawing switched on for this scene (not archived).
    static constexpr std::uint32_t SPLINE_DEBUG_DRAW = 0x8000;
    std::uint32_t debugDrawFlags = 0;

    // The level build's cells and portals.
    eArray<eVisPortal> visPortals;
    eArray<eVisCell> visCells;
    eArray<ePoint3> antEdgePoints;
    eArray<ePoint3> antTrianglePoints;
    // Radius -1: none.
    eSphere nonConvexSphere = eSphere(ePoint3(0.0f, 0.0f, 0.0f), -1.0f);
    eArray<eVisDebugSegment> debugSegments;
    eArray<eArray<ePoint3>> badPortalOutlines;

    static eScene* current() noexcept;
    static void setCurrent(eScene* scene) noexcept;

protected:
    DebugAxes debugAxes() const override { return {400.0f, 2.0f, true}; }

private:
    void checkVisGroupLimit() const;

    eCollisionMgr _collisionMgr;
    eEventSys _eventSys;
    eString _buildNotes;
    eString _sourceFileName;
    eArray<eRef<eNode>> _visGroups;
    std::uint8_t _visMode = 0;
};

// A text dump of a node tree: here the tree's own debug dump.
void dumpScene(eNode* root, std::ostream& os);

void launchScene(eNode* node);

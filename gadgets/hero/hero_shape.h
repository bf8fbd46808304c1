// The collision volumes that hang in an actor's node tree without being drawn in the game.
// eHShape is the hero's collision shape: a vertical stack of three sections (a cone standing on
// its apex, a cylinder, a cone narrowing to a point) set by the hero's movement physics and read
// by the hero collision action (eMerekIA, merek.h). eSCylinder is a plain upright cylinder volume.
// Neither answers queries itself, and neither archives fields of its own: one read from an
// archive starts empty. Main thread only.
#pragma once

#include "engine/scene/nodes/geometry.h"

class eHShape : public eGeometry {
    E_CLASS(eHShape)

    static constexpr int SECTIONS = 3;

    eHShape();
    eHShape(const eHShape& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new eHShape(*this, cloner); }

    // Only the node's own update: the shape keeps no collision box of its own.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void debugDraw(eSceneDraw& context) override;
    // Visits nothing: no query, trace or camera test hits the shape.
    int accept(eIsectAction& visitor) override;
    void computeBound() override;
    void computeLocalBox() override;

    // Set-up, always in this order: beginEdit, setBase, setSection for 0, 1 and 2, endEdit.
    void beginEdit() noexcept;
    void setBase(float baseHeight, float bottomRadius) noexcept;
    void setSection(int index, float radius, float height) noexcept;
    void endEdit();

    float getTotalHeight() const noexcept;
    float getMaxRadius() const noexcept { return _maxRadius; }
    float getSectionHeight(int s) const noexcept { return _heights[s]; }
    float getSectionBottomRadius(int s) const noexcept { return _radii[s]; }
    float getSectionTopRadius(int s) const noexcept { return _radii[s + 1]; }
    float getSectionLevel(int s) const noexcept { return _levels[s]; }
    void getSectionBase(ePoint3& out, int s, const ePoint3& position) const noexcept {
        out = position + ePoint3(0.0f, 0.0f, _levels[s]);
    }
    int getSectionCount() const noexcept { return _sectionCount; }
    float getBaseHeight() const noexcept { return _baseHeight; }
    bool isEditing() const noexcept { return _editing; }

private:
    float _baseHeight = 0.0f;
    float _heights[SECTIONS] = {};
    float _radii[SECTIONS + 1] = {};
    float _levels[SECTIONS] = {};
    int _sectionCount = -1;
    bool _editing = false;
    // The largest radius given since construction: it only grows.
    float _maxRadius = -1.0f;
};

class eSCylinder : public eGeometry {
    E_CLASS(eSCylinder)

    eSCylinder();
    eSCylinder(const eSCylinder& source, eCloner& cloner);
    // Not copied with its tree.
    eObject* clone(eCloner&) override { return nullptr; }

    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void debugDraw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void computeLocalBox() override;

    void setSize(float radius, float height);
    float radius() const noexcept { return _radius; }
    float height() const noexcept { return _height; }

private:
    float _radius = 0.0f;
    float _height = 0.0f;
    // Kept as the volume's own offset; nothing reads it.
    ePoint3 _offset{0.0f, 0.0f, 0.0f};
};

// eGeometry: the drawable leaf of the scene graph: a node with a material and a bounding box in
// its own coordinates. Its material picks the node's draw pass (blending materials pass 2, all
// others pass 1); its box keeps the node's collision box in step when the node moves. The box is
// recomputed lazily: invalidateBox marks it dirty (and the bounds above), reading it refreshes it
// through computeLocalBox. Subclasses (meshes and other drawables) compute the box from their
// data. The class itself makes no objects. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "lang/math/box.h"
#include "lang/ref.h"

#include <iosfwd>

class eMaterial;

class eGeometry : public eNode {
    E_CLASS(eGeometry)

    eGeometry();
    eGeometry(const eString& name, eGroup* parent, eMaterial* material);
    // A material with a texture transform is cloned (its animation is per node), others shared.
    eGeometry(const eGeometry& source, eCloner& cloner);
    ~eGeometry() override;

    // Material, then the box (an empty box is written as (1, 1, 1)-(0, 0, 0)).
    void serialize(Archive& archive) override;
    // The node's description, then "BD/" or "__/" (dirty) and "BS" or "__" (locked).
    eString describe() const override;
    void dump(std::ostream& os, int indent) override;
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void debugDraw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void restoreInitialState(eAnimate* animation) override;

    // Refused while the material is locked (the answer is then true as well).
    virtual bool setMaterial(eMaterial* material);
    virtual void emptyHook(void* argument);
    virtual void prepareForDrawing();
    virtual void releaseDrawingResources();
    // Grows box to enclose the local box (refreshed first); an empty local box adds nothing.
    virtual void addLocalBoxTo(eBox3& box);
    // Empty here.
    virtual void computeLocalBox();

    // A touch report describes the material.
    eString reportDetail() const override;
    eMaterial* getMaterial() const noexcept { return material; }
    void lockMaterial(bool on) { setFlags(MATERIAL_LOCKED, on); }
    // Stores the box and marks it clean.
    void setLocalBox(const eBox3& box);
    // Marks the box dirty and the bounds above; nothing when the box is locked or already dirty.
    void invalidateBox();
    // The box, recomputed first when dirty.
    const eBox3& getLocalBox();
    // Shows the material's dump (or " NULL material ") in an information box.
    void showMaterialInfo();

    // "setMaterial", "getMaterial" and the message "showMaterialInfo"; the rest goes to eNode's.
    static int meta(eObject* object, eMsg* msg);

    eBox3 localBox = eBox3(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));
    eRef<eMaterial> material;

private:
    // The collision box around the local box as the nearest transform above places it.
    void refreshCollisionBox();
    void scriptSetMaterial(eMaterial* newMaterial) { setMaterial(newMaterial); }
    eMaterial* scriptGetMaterial() { return material; }

    // The reference of archives before version 130, kept as read.
    eRef<eRefCounter> _obsolete;
};

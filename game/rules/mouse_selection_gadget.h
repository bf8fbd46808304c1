// eMouseSelectionGadget: answers whether the pointer lies on the screen image of a sphere, the
// sphere projected through the current view. Its "selected" flag only ever goes back to false
// (restart); the events it declares are never sent by it. The parent node is found at begin and
// held without a reference (the scene holds it). Main thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class eNode;

class eMouseSelectionGadget : public Gadget {
    E_CLASS(eMouseSelectionGadget)

    eMouseSelectionGadget();

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;

    // Script interface.
    bool isSelected() { return _selected; }
    bool isSphereSelected(ePoint3 centre, float radius);

    // The sphere's circle on the virtual screen from the observer at eye: its centre and radius;
    // false when the centre or every rim point fails to project.
    static bool screenCircle(const ePoint3& eye, const ePoint3& centre, float radius, ePoint3& screen,
                             float& screenRadius);

    eNode* parentNode() const noexcept { return _parent; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    float extensionAfterSelected = 1.0f;
    eString selectionMeshName;
    eString parentName;

private:
    eNode* _parent = nullptr;
    bool _selected = false;
};

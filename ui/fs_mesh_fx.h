// eFSMeshFX: the gadget that loads a small model as a full-screen mesh effect: the model's
// content is placed in a 480 x 272 orthographic space, prepared for drawing, and the gadget can
// make itself the current full-screen mesh effect ("showEffect", "hideEffect"). A model without a
// triangle mesh, a material or a texture ends the program through the gadget's error report.
// The gadget holds the loaded group; nothing in the engine draws it yet. Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "lang/ref.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eMaterial;
class eSceneDraw;

class eFSMeshFX : public Gadget {
    E_CLASS(eFSMeshFX)

    static constexpr float SCREEN_WIDTH = 480.0f;
    static constexpr float SCREEN_HEIGHT = 272.0f;

    eFSMeshFX() = default;

    Actor* begin(Actor* owner, State* state) override;
    // No longer the current effect, then the gadget's end.
    void end(Actor* owner, State* state) override;
    void restart() override;
    // Advances the loaded group by the current scene's frame step and draws it in every pass.
    void drawMesh(eSceneDraw& context);

    eGroup* group() const noexcept { return _group; }
    eMaterial* material() const noexcept { return _material; }

    static int meta(eObject* object, eMsg* msg);

    eString name;
    bool isClearAllowed = false;

private:
    eRef<eGroup> _group;
    eMaterial* _material = nullptr;
};

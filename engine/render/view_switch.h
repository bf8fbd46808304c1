// eViewSwitch: a group of two looks of one player's object: the first child in that player's own
// view, the second in every other player's view while players share the game. eInstallViewSwitch
// builds switches in its actor when it begins, from meshes named with two prefixes or, failing
// that, from ghost-textured clones of the actor's meshes. Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <span>

class eViewSwitch : public eGroup {
    E_CLASS(eViewSwitch)

    eViewSwitch() = default;
    eViewSwitch(const eViewSwitch& source, eCloner& cloner) : eGroup(source, cloner), _view(source._view) {}

    eObject* clone(eCloner& cloner) override { return new eViewSwitch(*this, cloner); }
    void setView(int index) noexcept { _view = index; }
    int view() const noexcept { return _view; }
    // Child 1 while players share the game and another player's view is drawn, else child 0; a
    // child that is not there shows nothing.
    void draw(eSceneDraw& context) override;

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }

private:
    std::int32_t _view = 0;
};

class eInstallViewSwitch : public Gadget {
    E_CLASS(eInstallViewSwitch)

    eInstallViewSwitch();
    Actor* begin(Actor* owner, State* state) override;

    static int meta(eObject* object, eMsg* msg);

    eString prefix1;
    eString prefix2;
    eString defaultGhostTextureName;
};

std::span<const eClassRegistration> viewSwitchClassRegistrations();

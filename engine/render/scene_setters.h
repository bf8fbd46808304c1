// Gadgets and a group that adjust how part of a scene is updated or drawn: eALBoxEntryCreator
// asks the current scene's collision manager for an axis-list entry of its actor's box when it
// begins; eLODSetter shows one of up to three level-of-detail children of its actor by the
// viewer's distance (with a hysteresis band) and stops the update of subtrees with nothing to
// animate; eTexGenSwitcher draws its children with generated texture coordinates. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "engine/scene/core/group.h"
#include "lang/math/point.h"
#include "lang/registration.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <span>

class eALBoxEntryCreator : public Gadget {
    E_CLASS(eALBoxEntryCreator)

    eALBoxEntryCreator() = default;
    // An actor without a collision box asks for nothing.
    Actor* begin(Actor* owner, State* state) override;

    static int meta(eObject* object, eMsg* msg) { return Gadget::typeInfo.handler()(object, msg); }
};

class eLODSetter : public Gadget, public ePostUpdateCallback {
    E_CLASS(eLODSetter)

    eLODSetter();
    ~eLODSetter() override;
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate*) override {}
    // Chooses the level for the viewer's distance; levels 1 to 3, a change only when the choice
    // differs from the current one.
    void onPostUpdate() override;
    int currentLevel() const noexcept { return current; }

    static int meta(eObject* object, eMsg* msg);

    // Distances; -1 is no limit.
    float lod1D = -1.0f;
    float lod2D = -1.0f;
    float lod3D = -1.0f;
    eString lod1Name;
    eString lod2Name;
    eString lod3Name;
    std::int32_t current = -1;
    eNode* lod1 = nullptr;
    eNode* lod2 = nullptr;
    eNode* lod3 = nullptr;
    // Added to the limit of the current level, so a level is not left back and forth.
    float bufferSize = 10.0f;

private:
    void choose(int level);
    bool _registered = false;
};

// Clears UPDATE on every node of the subtree with nothing to animate; answers whether node needs
// updates.
bool pruneUpdates(eNode* node);

class eTexGenSwitcher : public eGroup {
    E_CLASS(eTexGenSwitcher)

    eTexGenSwitcher() = default;
    eTexGenSwitcher(const eTexGenSwitcher& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override { return new eTexGenSwitcher(*this, cloner); }
    void setPlanes(const ePoint3& origin, const ePoint3& pointU, const ePoint3& pointV);
    void drawNode(eSceneDraw& context) override;

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }

private:
    // Points; the fourth float of each is kept for the stored layout and unused.
    float _origin[4] = {};
    float _pointU[4] = {};
    float _pointV[4] = {};
};

std::span<const eClassRegistration> sceneSetterClassRegistrations();

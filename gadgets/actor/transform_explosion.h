// eTransformExplosion breaks its actor's model into pre-cut parts (transforms and meshes whose
// names start with a prefix): on "activate" it shows the part meshes, hides the skin and throws
// every part off; after each world update the flying parts fall, bounce off the world with a
// collision sphere, spin and fade; when none is active any more the gadget goes idle by itself.
// "restartHierarchy" and the actor's restart put every part back. With "useShaft", electric
// strips crackle between random pairs of parts: the strips live in the particle library, which
// installs an eExplosionShaftLink at start-up; without one no strip is built. Launching away
// from the hero needs the hero; without one the parts fly away from the owner's own position.
// Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eGroup;
class eMsg;
class eNode;
class eTransform;
template <class T>
class eCtrl;

// One electric strip between two nodes.
class eExplosionShaft : public eRefCounter {
public:
    virtual void setSource(eNode* node) = 0;
    virtual void setTarget(eNode* node) = 0;
    virtual void setLifeTime(float frames) = 0;
    virtual void update(float dt) = 0;
    // The transform holding the strip's particle effect.
    virtual eTransform* effectTransform() = 0;
};

class eExplosionShaftLink {
public:
    virtual ~eExplosionShaftLink() = default;
    // Builds count strips hanging in group (the effect, its bitmap and material set up, each
    // strip's own electricity value drawn); appends them to out.
    virtual void buildShafts(eGroup* group, int count, eArray<eRef<eExplosionShaft>>& out) = 0;
};

// Null removes the link.
void setExplosionShaftLink(eExplosionShaftLink* link);
eExplosionShaftLink* explosionShaftLink();

struct ePhysicInfo {
    ePhysicInfo();

    ePoint3 velocity{0.0f, 0.0f, 0.0f};
    ePoint3 spinAxis{0.0f, 0.0f, 1.0f};
    float spinAngle = 0.0f;
    eQuat baseRotation = eQuat::identity();
    eRef<eTransform> node;
    // Counted, so that a restart after the parent was removed finds it gone rather than freed.
    eRef<eGroup> parent;
    eRef<eCtrl<eSRP>> savedCtrl;
    eSRP savedLocalSRP = eSRP::identity();
    bool moving = false;
    bool launched = false;
    float fade = 1.0f;
    bool hit = false;
};

class eTransformExplosion : public Gadget, public ePostUpdateCallback {
    E_CLASS(eTransformExplosion)

    static constexpr int SHAFT_COUNT = 16;

    eTransformExplosion();
    ~eTransformExplosion() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void onPostUpdate() override;

    void activate();
    void detachXform(eTransform* node);
    void restartHierarchy();
    // One explosion step of dt frames.
    void step(float dt);
    bool isRunning() const;

    static int meta(eObject* object, eMsg* msg);

    std::vector<ePhysicInfo> parts;
    eArray<eRef<eExplosionShaft>> shafts;
    eString hierarchyRoot;
    eGroup* shaftsGroup = nullptr;
    eGroup* detachedGroup = nullptr;
    eRef<eTransform> detachTransform;
    eString skinName{"?????"};
    eString partsPrefix{"??????"};
    std::vector<eNode*> skinMeshes;
    std::vector<eNode*> partMeshes;
    bool useShaft = false;
    float dumpFactor = 0.4f;
    float gravityFactor = 5.0f;
    float power = 35.0f;
    float rotationFactor = 2.0f;
    float blendTime = 10.0f;
    float partSize = 32.0f;
    bool menhirParamters = false;
    std::int32_t circleIndex = 0;
    bool autoBuildXforms = false;
    bool explodeOnCircle = false;
    bool canHideSkin = true;
    bool verboseMode = false;

private:
    void collect(eNode* node, const eString& partsFull, const eString& skinFull);
    void launch(ePhysicInfo& part);
    void buildShafts();
    void moveTo(ePhysicInfo& part, const eQuat& rotation, const ePoint3& position);
    bool _registered = false;
};

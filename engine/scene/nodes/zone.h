// Trigger volumes: an eZone notices actors of one script class entering and leaving it and runs
// its enter and leave action tables with the actor as invoker. Its collision box (an
// eALZoneSensor) collects the actors overlapping its bounds; the narrow test is whether an actor's
// position, raised by 50 units, lies inside the zone's shape in the zone's own frame. eBoxZone's
// shape is a box. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "engine/scene/nodes/action_table.h"
#include "lang/math/box.h"

#include <cstdint>
#include <vector>

class ePivot;

// The collision box of a zone: records the actors whose script is of its actor class.
class eALZoneSensor : public eALBox {
    E_CLASS(eALZoneSensor)

    eALZoneSensor();
    // A unit box around the zone's origin, entered into the current scene's lists if any.
    explicit eALZoneSensor(eALBoxOwner* zone);
    eALZoneSensor(const eALZoneSensor& source, eCloner& cloner);

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eALZoneSensor(*this, cloner); }
    void addCollider(eALBox* other) override;
    void removeCollider(eALBox* other) override;

    const std::vector<eNode*>& actors() const noexcept { return _actors; }
    const eString& actorClass() const noexcept { return _actorClass; }
    void setActorClass(const eString& name) { _actorClass = name; }

private:
    std::vector<eNode*> _actors;
    eString _actorClass = eString("Hero");
};

class eZone : public eNode {
    E_CLASS(eZone)

    // Live zones (a statistic).
    static std::int32_t instanceCount() noexcept;

    struct Inside {
        eNode* actor = nullptr;
        std::uint8_t seen = 0;
    };

    eZone();
    eZone(const eZone& source, eCloner& cloner);
    ~eZone() override;

    void serialize(Archive& archive) override;
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void unregisterObject() override;
    void restoreInitialState(eAnimate* animation) override;

    // Fits the collision box to the shape placed by world.
    virtual void updateBox(const eSRP& world) = 0;
    // Whether a point of the zone's frame lies in its shape.
    virtual bool contains(const ePoint3& local) = 0;

    eActionTable& enterActions() noexcept { return _enter; }
    eActionTable& leaveActions() noexcept { return _leave; }
    eNode* lastActionInvoker() const noexcept { return _lastInvoker; }
    const std::vector<Inside>& insideInfo() const noexcept { return _inside; }
    void emptyInsideInfo() { _inside.clear(); }
    eALZoneSensor* sensor() const;
    // Sets the sensor's actor class; a zone with a parent is detached and attached again at the same
    // child index, so that its collision box is registered anew under the new filter.
    void changeActorClass(const eString& name);

    // Natives: an action with this target and message, no parameter, at once, not once-only.
    void scriptAddEnterAction(eRefCounter* target, eString message);
    void scriptAddLeaveAction(eRefCounter* target, eString message);
    ePivot* scriptGetLastActionInvoker();

    static int meta(eObject* object, eMsg* msg);

private:
    eActionTable _enter;
    eActionTable _leave;
    eNode* _lastInvoker = nullptr;
    std::vector<Inside> _inside;
};

class eBoxZone : public eZone {
    E_CLASS(eBoxZone)

    eBoxZone() = default;
    eBoxZone(const eBoxZone& source, eCloner& cloner) : eZone(source, cloner), box(source.box) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eBoxZone(*this, cloner); }
    void updateBox(const eSRP& world) override;
    bool contains(const ePoint3& local) override;
    // With the box-zone draw switch: the box as a wireframe (green, or the colour 0xRRGGBB of the
    // layer mask's low bits when they are not all set), axes and the name at the box's centre.
    void debugDraw(eSceneDraw& context) override;

    static int meta(eObject* object, eMsg* msg) { return eZone::meta(object, msg); }

    // Zone-local.
    eBox3 box;
};

// What a zone asks of the script runtime, which installs its link when it binds its classes
// (setZoneActorLink); until then no actor is recorded.
class eZoneActorLink {
public:
    virtual ~eZoneActorLink();

    // Whether a node is an actor whose script is of the named class (or derives from it); false
    // here.
    virtual bool isActorOfClass(eNode* node, const eString& actorClass);
};

// The installed link, or the one that answers false.
eZoneActorLink& zoneActorLink();
// Not owned; null goes back to the link that answers false.
void setZoneActorLink(eZoneActorLink* link);

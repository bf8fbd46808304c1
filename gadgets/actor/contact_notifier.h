// eContactNotifier: turns the hero's wall contacts into script events and statuses. The hero
// physics holds it after "setContactNotifier" and, each frame, clears the frame's contacts
// (beginFrame), reports every wall contact with the hero's rotation (reportContact) and ends the
// frame (endFrame): a contact that begins sends "leftContact", "rightContact" or "frontContact" to
// the actor, one that ends the same with "Off", and while a side contact lasts the hero may be
// turned a little away from the wall. Main thread only.
#pragma once

#include "gadgets/hero/contact_listener.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eContactNotifier : public Gadget, public eHeroContactListener {
    E_CLASS(eContactNotifier)

    static constexpr std::uint32_t LEFT = 1;
    static constexpr std::uint32_t RIGHT = 2;
    static constexpr std::uint32_t FRONT = 16;

    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    void beginFrame() override;
    // direction: the wall's push on the hero, from the wall towards the hero. A contact within
    // frontAngleThreshold degrees of straight ahead is a front contact, one beyond it a side one.
    void reportContact(const ePoint3& direction, const eQuat& heroRotation) override;
    void endFrame(eQuat& rotation) override;

    static int meta(eObject* object, eMsg* msg);

    std::uint32_t contacts = 0;
    std::uint32_t previousContacts = 0;
    float frontAngleThreshold = 30.0f;
    bool allowRotationModification = false;
    float rotationStep = 3.0f;
};

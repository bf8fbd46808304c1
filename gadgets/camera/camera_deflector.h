// eCameraDeflector: a roof-like zone around its actor that caps the height of the follow camera
// and eases the camera down when the target comes near, while the actor's invisible camera-blocking
// faces are taken out of the camera query. A deflector joins the deflector list of the game camera
// that is the current observer when its gadget begins, and leaves it when the gadget ends or dies;
// a list that goes first tells its deflectors. applyCameraDeflectors is the follow camera's step
// over such a list. Lengths are world units, time steps frames of 1/30 s. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

#include <span>
#include <vector>

class eCameraDeflector;
class eNode;

class eCameraDeflectorList {
public:
    eCameraDeflectorList() = default;
    ~eCameraDeflectorList();
    eCameraDeflectorList(const eCameraDeflectorList&) = delete;
    eCameraDeflectorList& operator=(const eCameraDeflectorList&) = delete;

    // Appends, duplicates included; the deflector remembers the list it joined last.
    void add(eCameraDeflector* deflector);
    // Every entry of the deflector.
    void remove(eCameraDeflector* deflector);
    int count() const noexcept { return int(_items.size()); }
    eCameraDeflector* at(int i) const noexcept { return _items[std::size_t(i)]; }

private:
    std::vector<eCameraDeflector*> _items;
};

// What a game camera offers the deflectors: the list they join. The deflector finds it by asking the
// current observer for this interface.
class eDeflectorHost {
public:
    virtual eCameraDeflectorList& deflectorList() = 0;

protected:
    ~eDeflectorHost() = default;
};

class eCameraDeflector : public Gadget {
    E_CLASS(eCameraDeflector)

    static constexpr float INACTIVE = -3.37e38f;

    eCameraDeflector() = default;
    ~eCameraDeflector() override;

    // Joins the current game camera's list, then finds the two invisible faces below the owner's
    // parent; a missing face is left out of every later step.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    void restart() override;

    // Activates with the strength (the camera height to lose) when inactive, taking the faces out
    // of the camera query, then advances the time by dt.
    void startDeflection(float dt, float strength);
    // The height still to lose: eases from the strength to 0 over the ease time.
    float getDeflection() const;
    // Inactive again; with restoreFaces the faces block the camera query once more.
    void stopDeflection(bool restoreFaces);

    bool isActive() const noexcept { return time != INACTIVE; }
    float getEaseTime() const noexcept { return easeTime; }
    eNode* face(int i) const noexcept { return _faces[i]; }
    // Called by a list that is going away.
    void forgetList(const eCameraDeflectorList* list) noexcept;

    // Radius of the full cap, its height, the height change out to r2, the outer radius; h2 is
    // stored for the level files but nothing reads it.
    float r1 = 470.0f;
    float h1 = 180.0f;
    float h12 = -30.0f;
    float r2 = 750.0f;
    float h2 = 500.0f;

    float time = INACTIVE;
    float strength = 0.0f;
    float easeTime = 0.0f;

private:
    void setFacesSkipped(bool skipped);

    friend class eCameraDeflectorList;

    eNode* _faces[2] = {};
    eCameraDeflectorList* _list = nullptr;
};

// The follow camera's deflector step: candidate p as seen from s raised by heightOffset, moved
// sideways out of each deflector's roof and capped below it; deflectors the target has left are
// stopped.
ePoint3 applyCameraDeflectors(const eCameraDeflectorList& list, const ePoint3& s, float heightOffset,
                              const ePoint3& p, float dt);

std::span<const eClassRegistration> cameraDeflectorClassRegistrations();

// What the customisation library offers gadgets that paint on an actor's customised textures: a
// callback run by the actor's customisation controller before it uploads the baked textures, and
// the link through which such a gadget registers it. The customisation library sits above the game
// rules, so it installs its link at start-up; until then no controller takes callbacks and a gadget
// does the work (and the upload) itself at begin. Main thread only.
#pragma once

class Actor;

// The controller names this type as its nested IPreUploadTexturesCallback.
class IPreUploadTexturesCallback {
public:
    virtual void preUploadTextures() = 0;

protected:
    ~IPreUploadTexturesCallback() = default;
};

class eCustomisationLink {
public:
    virtual ~eCustomisationLink();

    // Hands the callback to the actor's customisation controller; false when there is none (here
    // always), and the caller then runs the callback itself.
    virtual bool addPreUploadCallback(Actor* actor, IPreUploadTexturesCallback* callback);
    // Forgets the callback; nothing when it was not added.
    virtual void removePreUploadCallback(Actor* actor, IPreUploadTexturesCallback* callback);
};

// The installed link, or the one without controllers.
eCustomisationLink& customisationLink();
// Not owned; null goes back to the link without controllers.
void setCustomisationLink(eCustomisationLink* link);

// The materials the shared models hold outside any scene tree. The scene's material actions reach
// them through the link the model library installs at start-up (setSharedMaterialsLink); until
// then there are none. The walk hands every such material to the processor and stores what it
// answers. Main thread only.
#pragma once

class eMaterialProcessor;

class eSharedMaterialsLink {
public:
    virtual ~eSharedMaterialsLink();

    // Hands every shared material to the processor; nothing here.
    virtual void processMaterials(eMaterialProcessor& processor);
};

// The installed link, or the one that knows no shared materials.
eSharedMaterialsLink& sharedMaterialsLink();
// Not owned; null takes the walk away.
void setSharedMaterialsLink(eSharedMaterialsLink* link);
void processSharedMaterials(eMaterialProcessor& processor);

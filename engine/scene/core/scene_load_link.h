// What the scene root asks of the loading library above the scene core: eScene::loadXref hands the
// content it read to the loaded-scene preparation (loaded_scene_preparation.h). The loading library
// installs its implementation at start-up (installSceneLoadLink, with the scene classes); until one
// is installed, content is used as it was read. Main thread only.
#pragma once

class eGroup;

class eSceneLoadLink {
public:
    virtual ~eSceneLoadLink();

    // Fix-ups of a tree freshly read from an archive; nothing here.
    virtual void prepareLoadedScene(eGroup* root);
};

// The installed link, or the one that does nothing.
eSceneLoadLink& sceneLoadLink();
// Not owned; null goes back to the link that does nothing.
void setSceneLoadLink(eSceneLoadLink* link);

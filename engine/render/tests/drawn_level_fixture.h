// The drawn test level (draw01) loaded, prepared and started with its actors the way the program
// and the viewer start a level, for pictures of what its scripts make; and its draw from an eye,
// fog off, as player view 0.
#pragma once

#include "engine/scene/scene.h"
#include "lang/math/point.h"
#include "testing/media_folder.h"
#include "testing/render_fixture.h"

#include <memory>

// The classes every drawing test of this program needs, registered once: the first test to
// register decides the set for the whole process, so all of them ask for the same.
void registerRenderTestClasses();

class DrawnLevelFixture : public RenderFixture {
protected:
    // Loads the level and runs its steps (geoproxies and object proxies); the scripts are not
    // compiled yet.
    void loadLevel();
    // Compiles the level's scripts and starts the level.
    void startLevel();
    void TearDown() override;

    // One frame of the level seen from the eye towards the direction.
    Picture drawFrom(const ePoint3& eye, const ePoint3& direction);

    std::unique_ptr<ScopedCommonPaths> media;
    eRef<eScene> scene;
};

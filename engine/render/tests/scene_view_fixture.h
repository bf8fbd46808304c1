// A scene and its observer on the render fixture: the view is drawn through the renderer's scene
// draw over a clear colour, and the pixels that differ from that colour are what the scene drew.
#pragma once

#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "platform/debug_keys.h"
#include "testing/render_fixture.h"

#include <cmath>
#include <cstdlib>

class SceneViewFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        clearDebugKeyCounts();
        scene = new eScene();
        observer = new eObserver(eString("eye"));
    }
    void TearDown() override {
        eScene::setCurrent(nullptr);
        scene = nullptr;
        observer = nullptr;
        clearDebugKeyCounts();
        RenderFixture::TearDown();
    }

    void look(const ePoint3& from, const ePoint3& direction, float nearZ, float farZ) {
        observer->setNearFar(nearZ, farZ);
        observer->setPosition(from);
        observer->setViewDir(direction);
    }

    Picture drawView() {
        beginFrame(clear[0], clear[1], clear[2]);
        drawSceneView(scene, context, observer);
        return readPicture();
    }

    int drawnPixels(const Picture& picture) const {
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const std::uint8_t* p = picture.at(x, y);
                for (int c = 0; c < 3; ++c)
                    if (std::abs(p[c] - int(std::lround(clear[c] * 255.0f))) > 2) {
                        ++count;
                        break;
                    }
            }
        return count;
    }

    float clear[3] = {0.1f, 0.2f, 0.4f};
    eRef<eScene> scene;
    eRef<eObserver> observer;
};

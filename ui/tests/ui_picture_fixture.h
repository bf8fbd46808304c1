// What the UI's picture tests share: the renderer started headless on a 320 x 240 picture, the
// built-in fonts, a current scene and the built media (the sample assets with the plates the
// picture generator makes), and a frame drawn on the 4:3 virtual screen.
#pragma once

#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/scene.h"
#include "testing/media_folder.h"
#include "testing/render_fixture.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_fonts.h"

#include <functional>
#include <memory>

class UIPictureFixture : public RenderFixture {
protected:
    static constexpr int PICTURE_W = 320;
    static constexpr int PICTURE_H = 240;
    // The virtual screen of a 4:3 picture.
    static constexpr float SCREEN_W = 448.0f * 4.0f / 3.0f;
    static constexpr float SCREEN_H = 448.0f;

    static void SetUpTestSuite() {
        registerUIClassTable();
        registerBitmapAssetType();
    }
    void SetUp() override {
        installDXRenderer();
        startRenderer(PICTURE_W, PICTURE_H, false);
        releaseFonts();
        loadFonts(1);
        scene->step = 1.0f;
        eScene::setCurrent(scene.get());
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    }
    void TearDown() override {
        paths.reset();
        eScene::setCurrent(nullptr);
        releaseFonts();
        RenderFixture::TearDown();
        setRenderLink(nullptr);
    }

    Picture draw(const std::function<void()>& content) {
        beginFrame(0.2f, 0.25f, 0.3f);
        context->begin2D(0.0f, SCREEN_W, SCREEN_H, 0.0f);
        glDisable(GL_CULL_FACE);
        content();
        context->end2D();
        return readPicture();
    }

    eRef<eScene> scene{new eScene};
    std::unique_ptr<ScopedCommonPaths> paths;
};

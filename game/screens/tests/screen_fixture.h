// What the screen tests share: the class table with the screens' rows, the fonts, the built media
// (frames and the screens' pictures) and an owner actor that records the events it hears.
#pragma once

#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/ui_classes.h"
#include "ui/ui_fonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> received;
};

// What the code writes on both standard streams (warnings included).
template <class Code>
std::string consoleOf(Code&& code) {
    OutputCapture err(2);
    OutputCapture out(1);
    code();
    std::string written = out.finish();
    return written + err.finish();
}

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerScreenClassTable(); }
    void SetUp() override {
        releaseFonts();
        loadFonts(1);
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        owner = new RecordingActor;
    }
    void TearDown() override {
        paths.reset();
        releaseFonts();
    }
    // The events heard since the last call.
    std::vector<std::string> events() {
        std::vector<std::string> heard;
        heard.swap(owner->received);
        return heard;
    }

    std::unique_ptr<ScopedCommonPaths> paths;
    eRef<RecordingActor> owner;
};

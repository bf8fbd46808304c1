// What the script runtime's tests share: the classes registered once, a fixture that checks
// that every object, gadget, actor and text block a test made is gone again at its end, and
// helpers that start a fixture's scene and run it for some frames.
#pragma once

#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/interpreter/assembler.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/runtime/interpreter/script_print.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

inline void registerRuntimeTestClasses() {
    registerScriptRuntimeClasses();
    for (auto registrations : {sceneClassRegistrations(), worldClassRegistrations()})
        for (const eClassRegistration& registration : registrations)
            if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
                Object::registerClass(registration);
    installErrorfThrower();
}

// Starts the scene the way a level starts: current, registered, restarted, launched.
inline void startScene(eScene* scene) {
    eScene::setCurrent(scene);
    beginScene(scene);
    scene->restoreInitialState(scene->animation());
    launchScene(scene);
}

// One world sub-step of a thirtieth of a second.
inline void runFrames(eScene* scene, int frames) {
    for (int i = 0; i < frames; ++i)
        scene->update(1.0f, scene->time + 1.0f);
}

class RuntimeTest : public ::testing::Test {
public:
    void SetUp() override {
        registerRuntimeTestClasses();
        setRuntimeLink(nullptr);
        ScriptPrint::setLineStart(true);
        // Texts that live for the program: the string pool and the static records.
        StringPool::at(-1);
        basicRuntimeType(ST_VOID);
        _pool = StringPool::count();
        _objects = eObject_InstanceCount;
        _gadgets = Gadget::liveCount();
        _actors = Actor::liveCount();
        _blocks = eTextBlock_LiveCount;
        _empty = theEmptyStringBlock.header.count;
        _wideEmpty = theEmptyWStringBlock.header.count;
    }
    void TearDown() override {
        _fixture.reset();
        eScene::setCurrent(nullptr);
        setRuntimeLink(nullptr);
        EXPECT_EQ(eObject_InstanceCount, _objects) << "live objects";
        EXPECT_EQ(Gadget::liveCount(), _gadgets) << "live gadgets";
        EXPECT_EQ(Actor::liveCount(), _actors) << "live actors";
        EXPECT_EQ(eTextBlock_LiveCount - (StringPool::count() - _pool), _blocks) << "live text blocks";
        EXPECT_EQ(theEmptyStringBlock.header.count, _empty) << "counts of the empty text";
        EXPECT_EQ(theEmptyWStringBlock.header.count, _wideEmpty) << "counts of the empty wide text";
    }

    // Loads a fixture that lives until the end of the test.
    Fixture& load(const char* text) {
        _fixture = std::make_unique<Fixture>();
        loadFixture(*_fixture, text, "test");
        return *_fixture;
    }
    Fixture& fixture() { return *_fixture; }

    // Loads, starts the scene and runs it; returns what the scripts printed.
    std::string run(const char* text, int frames) {
        load(text);
        return stdoutOf([&] {
            startScene(_fixture->scene());
            runFrames(_fixture->scene(), frames);
        });
    }

private:
    std::unique_ptr<Fixture> _fixture;
    int _objects = 0;
    int _gadgets = 0;
    int _actors = 0;
    int _blocks = 0;
    int _pool = 0;
    int _empty = 0;
    int _wideEmpty = 0;
};

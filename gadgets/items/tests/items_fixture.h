// What the throwing-gadget tests share: a scene, fatal reports that throw quietly, and actors that
// keep the names of the messages they hear.
#pragma once

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class HearingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        heard.push_back(msg->name().c_str());
        return 1;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& h : heard)
            n += h == name;
        return n;
    }
    std::vector<std::string> heard;
};

// A name-only message handed to the gadget's class handler, as a script's send does.
inline int sendMsgFrom(Gadget* gadget, const char* name) {
    eMsg msg(name);
    return gadget->getTypeInfo()->handler()(gadget, &msg);
}

class ItemsTest : public FatalReportTest {
protected:
    void SetUp() override {
        previous = eScene::current();
        scene = new eScene();
        eScene::setCurrent(scene.get());
    }
    void TearDown() override { eScene::setCurrent(previous); }

    eRef<eScene> scene;
    eScene* previous = nullptr;
};

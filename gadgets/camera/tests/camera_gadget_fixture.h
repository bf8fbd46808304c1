// What the camera gadget tests share: the class rows, an application with a scene, and stand-ins
// for the game above this library (the player views and which player an actor belongs to).
#pragma once

#include "engine/app/application.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "gadgets/camera/camera_gadgets.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_test_classes.h"
#include "gadgets/hero/pad_gadget_link.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <string>
#include <vector>

namespace camera_gadget_test {

// The player table of a game: its views' observers and whether a network game runs.
class Views : public eMPGameLink {
public:
    int netIndex() const override { return net; }
    int observerCount() const override { return count; }
    eObserver* observer(int player) const override {
        return player >= 0 && player < 4 ? observers[player] : nullptr;
    }

    int net = -1;
    int count = 0;
    eObserver* observers[4] = {};
};

// Every actor belongs to the player slot given.
class Slots : public ePadPlayerLink {
public:
    int playerSlot(const Actor*) override { return slot; }

    int slot = 0;
};

// An observer that keeps what it was sent, in order, as "<message>" or "<message>:<argument class>".
class RecordingCamera : public eObserver {
public:
    int handleMsg(eMsg* msg) override {
        std::string line = msg->name().c_str();
        if (msg->isKindOf(&eRefMsg::typeInfo) && static_cast<eRefMsg*>(msg)->object())
            line += std::string(":") + static_cast<eRefMsg*>(msg)->object()->getTypeInfo()->name();
        heard.push_back(line);
        lastMsg = msg;
        return answer;
    }

    std::vector<std::string> heard;
    eMsg* lastMsg = nullptr;
    int answer = 1;
};

class CameraGadgetTest : public FatalReportTest {
protected:
    static void SetUpTestSuite() { bindCameraTestClasses(); }
    void SetUp() override {
        scene = new eScene;
        eScene::setCurrent(scene);
        camera = new RecordingCamera;
        application.observer = camera.get();
        setMPGameLink(&views);
        setPadPlayerLink(&slots);
        rider = new Actor;
        rider->setName(eString("$rider"));
        scene->attachChild(rider);
    }
    void TearDown() override {
        setMPGameLink(nullptr);
        setPadPlayerLink(nullptr);
        setGameCameraLink(nullptr);
        theFactory.clear();
        eScene::setCurrent(nullptr);
    }

    eApplication application;
    eRef<eScene> scene;
    eRef<RecordingCamera> camera;
    eRef<Actor> rider;
    Views views;
    Slots slots;
};

} // namespace camera_gadget_test

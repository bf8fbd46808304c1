// What the rule-gadget tests share: a current scene, actors that keep the names of the messages
// they receive instead of running a script, scripts that declare gadgets in their root state,
// and an animation context with a chosen frame step.
#pragma once

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using Events = std::vector<std::string>;

class EventActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        events.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    Events events;
};

inline float degrees(float d) {
    return d * std::numbers::pi_v<float> / 180.0f;
}

// A rotation about the vertical.
inline eQuat turn(float radians) {
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, radians);
}

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override { scene = new eScene; }
    void TearDown() override {
        if (scene)
            scene->clear();
        scene = nullptr;
    }

    // A transform attached to the scene at (x, y).
    eTransform* place(const char* name, float x, float y, eGroup* parent = nullptr) {
        auto* node = new eTransform(eString(name), parent ? parent : scene.get());
        node->placeAt(ePoint3(x, y, 0.0f), eQuat::identity());
        return node;
    }
    // An actor bound to the script, attached to the scene.
    EventActor* makeActor(Script* script, const char* name) {
        auto* actor = new EventActor;
        actor->setName(eString(name));
        actor->setScript(script);
        scene->attachChild(actor);
        return actor;
    }
    eAnimate* frames(float step) {
        animation.setFrameStep(step);
        return &animation;
    }

    eRef<eScene> scene;
    eAnimate animation;
};

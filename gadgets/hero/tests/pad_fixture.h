// What the pad and access-control tests share: an actor whose script declares a pad gadget (and
// optionally an access control) in its root state, with When clauses bound to the pad in chosen
// states, and the combined pad record written directly as the input layer would fill it.
#pragma once

#include "engine/window/pads.h"
#include "gadgets/hero/pad_gadget.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/string_pool.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Keeps the names of the messages it receives instead of running a script.
class EventActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        events.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> events;
};

class PadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetPads();
        script = new Script(eString("rider"));
        padSlot = script->declareGadget(script, eString("pad"), &ePadGadget::typeInfo);
    }
    void TearDown() override {
        if (pad && pad->owner())
            pad->end(actor, script);
        resetPads();
    }

    State* addState(const char* name) { return script->addNewState(eString(name)); }
    // When clauses bound to the pad gadget, in the script's root state unless a state is given.
    void handle(std::initializer_list<const char*> names, State* state = nullptr) {
        for (const char* name : names)
            (state ? state : script.get())
                ->addWhen(new WhenGadget(nullptr, StringPool::add(eString(name)), padSlot));
    }
    // Binds the actor to the script and begins the pad as its state is entered.
    void start() {
        actor = new EventActor;
        actor->setName(eString("hero"));
        actor->setScript(script);
        pad = static_cast<ePadGadget*>(actor->gadget(padSlot));
        pad->begin(actor, script);
        pad->restart();
    }
    PadState& record() { return getPad(0)->current; }
    void hold(int button, bool down = true) { record().buttons[button] = down ? 1 : 0; }
    void stick(float x, float y) {
        record().leftX = x;
        record().leftY = y;
    }
    // One update; the events it sent.
    std::vector<std::string> frame() {
        actor->events.clear();
        pad->update(nullptr);
        return actor->events;
    }
    bool says(const char* status, eObject* argument = nullptr) {
        return pad->status(eString(status), argument);
    }

    eRef<Script> script;
    int padSlot = -1;
    eRef<EventActor> actor;
    ePadGadget* pad = nullptr;
};

using Events = std::vector<std::string>;

// A hero actor with a begun motion history, and a gadget that records every message its actor
// hears into a log shared by several actors (so that the order across actors shows).
#pragma once

#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class MessageLog : public Gadget {
public:
    // Every message the actor hears goes to log as "<actor>:<message>".
    MessageLog(Actor* actor, std::vector<std::string>& log) : _log(log) {
        Gadget::begin(actor, nullptr);
        actor->addListener(this, &MessageLog::record, nullptr, nullptr);
    }
    ~MessageLog() override = default;

private:
    static int record(eObject* gadget, eMsg* msg) {
        auto* self = static_cast<MessageLog*>(gadget);
        self->_log.push_back(std::string(self->owner()->getName().c_str()) + ":" + msg->name().c_str());
        return -1;
    }
    std::vector<std::string>& _log;
};

class HistoryTest : public FatalReportTest {
protected:
    void SetUp() override {
        eHistory::resetDroppedReplicas();
        actor = makeActor("hero");
        const float bounds[6] = {-30, -30, 0, 30, 30, 100};
        new eALBox(actor.get(), bounds);
        history = new eHistory;
        history->begin(actor.get(), nullptr);
        history->restart();
        log.clear();
        recorder = new MessageLog(actor.get(), log);
    }
    void TearDown() override {
        if (history->owner())
            history->end(actor.get(), nullptr);
        for (eRef<Actor>& a : actors)
            a->setALBox(nullptr);
    }

    eRef<Actor> makeActor(const char* name) {
        eRef<Actor> made(new Actor);
        made->setName(eString(name));
        // Listeners hear messages only on an actor that runs a script.
        eRef<Script> script(new Script(eString(name)));
        made->setScript(script.get());
        actors.push_back(made);
        return made;
    }

    // One frame as the game runs it: the update, the movement's writes, then the events pass; the
    // messages sent.
    template <class Move>
    std::vector<std::string> frame(Move&& move) {
        log.clear();
        history->update(nullptr);
        move();
        history->emitSurfaceEvents();
        return log;
    }
    std::vector<std::string> frame() {
        return frame([] {});
    }

    // Records the messages actor hears into log.
    void listen(Actor* to) { gadgets.push_back(eRef<Gadget>(new MessageLog(to, log))); }

    std::vector<eRef<Actor>> actors;
    std::vector<eRef<Gadget>> gadgets;
    eRef<Actor> actor;
    eRef<eHistory> history;
    eRef<MessageLog> recorder;
    std::vector<std::string> log;
};

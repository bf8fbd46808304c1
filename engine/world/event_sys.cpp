/*
 * Runs executables at once or after a delay in frames. post either executes directly or pushes an
 * action with its due time onto a heap, and update advances the clock and pops the heap's root for
 * as long as it is overdue. Delays count from the time the last update left. The class's message
 * handler sets the log flag that isEventLogOn reports.
 */
#include "engine/world/event_sys.h"

#include "lang/registration.h"
#include "lang/switch_table.h"
#include "script/vocabulary/option_text.h"

#include <utility>

namespace {

bool eventLog = true;

int eventSysHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption") {
        eString option;
        if (!optionText(msg, option))
            return -1;
        // Answers as the class handlers do: 1 taken, -1 not this class's switch.
        static constexpr eSwitch<bool, int> SWITCHES[] = {
            {"-eslog", eSwitchMatch::EQUALS,
             [](bool& log, const char*, const char*) {
                 log = true;
                 return 1;
             }},
            {"-noeslog", eSwitchMatch::EQUALS,
             [](bool& log, const char*, const char*) {
                 log = false;
                 return 1;
             }},
        };
        return dispatchSwitch(SWITCHES, eventLog, option.c_str(), eSwitchCase::EXACT, -1);
    }
    return noMsgHandler(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eEventSys, eObject, eCreate<eEventSys>, eventSysHandler);

bool isEventLogOn() noexcept {
    return eventLog;
}

eEventSys::~eEventSys() = default;

void eEventSys::post(eExecable* executable, eObject* sender, eObject* invoker, float delay,
                     eRefCounter* keepAlive) {
    // Negated so that NaN, which fails the comparison, runs now and never enters the heap, where
    // it would break the ordering.
    if (!(delay > 0.0f)) {
        eRef<eRefCounter> keep(keepAlive);
        executable->execute(sender, invoker);
        return;
    }
    push(eLatentAction{_time + delay, _posted++, executable, sender, invoker, eRef<eRefCounter>(keepAlive)});
}

void eEventSys::update(float frames) {
    _time += frames;
    // Strictly past due: posted at time 0 with delay 2, an action runs in the third update of 1
    // frame.
    while (!_queue.isEmpty() && _time > _queue[0].due) {
        // Taken off the heap before it runs, so execute may itself post or reset; the local copy
        // holds the keep-alive reference until the call is over.
        eLatentAction action = popFirst();
        action.executable->execute(action.sender, action.invoker);
    }
}

void eEventSys::reset() {
    _time = 0.0f;
    _queue.clear();
}

// A binary min-heap on (due, order): equal due times leave in posting order.
void eEventSys::push(eLatentAction action) {
    int i = _queue.push(action);
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!_queue[i].before(_queue[parent]))
            break;
        std::swap(_queue[i], _queue[parent]);
        i = parent;
    }
}

eLatentAction eEventSys::popFirst() {
    eLatentAction first = _queue[0];
    int last = _queue.count() - 1;
    if (last > 0)
        std::swap(_queue[0], _queue[last]);
    _queue.removeAt(last);
    int n = _queue.count();
    for (int i = 0;;) {
        int child = 2 * i + 1;
        if (child >= n)
            break;
        // Descend towards the earlier child, so that the one moved up precedes its sibling.
        if (child + 1 < n && _queue[child + 1].before(_queue[child]))
            ++child;
        if (!_queue[child].before(_queue[i]))
            break;
        std::swap(_queue[i], _queue[child]);
        i = child;
    }
    return first;
}

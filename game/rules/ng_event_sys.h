// eNgEventSys: the node-graph event queue. A fired output only posts; advance moves the queue's
// clock and delivers every event due strictly before it, earliest first and events of the same
// time in posting order, by calling the target input's handler on the target object. Events a
// handler posts wait for a later advance, so a chain of objects never recurses. Events name
// their target with a plain pointer: a node-graph object being destroyed takes its pending
// events out (removeEventsFor). theNgEventSys is the one queue of the run; installNgEventPoster
// makes every fired output post to it. Main thread only; handlers run inside advance.
#pragma once

#include "lang/object.h"

#include <cstdint>
#include <vector>

class eTypeProperty;

class eNgEventSys : public eObject {
    E_CLASS(eNgEventSys)

    struct Event {
        std::int32_t first;
        eObject* target;
        const eTypeProperty* input;
        float due;
        std::int32_t last;
        std::int32_t sequence;
    };

    // Due at the clock plus delay, after every event already due then.
    void post(int first, eObject* target, const eTypeProperty* input, float delay, int last);
    // Adds dt to the clock, then delivers each event whose due time is below the new clock.
    void advance(float dt);
    // Forgets the pending events of target; the others keep their order.
    void removeEventsFor(const eObject* target);

    float clock() const noexcept { return _clock; }
    int pendingCount() const noexcept { return int(_heap.size()); }
    // Pending event i in heap order (0 is the next to deliver).
    const Event& pending(int i) const { return _heap[std::size_t(i)]; }

private:
    static bool before(const Event& a, const Event& b) noexcept {
        return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
    }
    // Heap nodes count from 1: node n is _heap[n - 1].
    void siftUp(std::size_t node);
    void siftDown(std::size_t node);

    std::int32_t _sequence = 0;
    float _clock = 0.0f;
    std::vector<Event> _heap;
};

extern eNgEventSys theNgEventSys;

// Fired outputs post to theNgEventSys from now on.
void installNgEventPoster();

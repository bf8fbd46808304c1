/*
 * Keeps pending events in a binary heap ordered by due time, then by posting sequence. post stamps
 * an event with the clock plus its delay and sifts it up; advance moves the clock and pops from
 * the front, calling handlers as it goes. The installed poster forwards fired outputs to the
 * global queue.
 */
#include "game/rules/ng_event_sys.h"

#include "lang/registration.h"
#include "lang/type_property.h"

#include <utility>

E_TABLE_CLASS_RECORD(eNgEventSys, eObject, eCreateNothing, noMsgHandler);

eNgEventSys theNgEventSys;

void eNgEventSys::post(int first, eObject* target, const eTypeProperty* input, float delay, int last) {
    _heap.push_back({first, target, input, _clock + delay, last, _sequence});
    siftUp(_heap.size());
    ++_sequence;
}

void eNgEventSys::advance(float dt) {
    _clock += dt;
    // The comparison is strict: an event posted with no delay at clock 5 is due at 5 and waits
    // until the clock has passed 5.
    while (!_heap.empty() && _clock > _heap.front().due) {
        // The event is copied and taken off the heap before its handler runs, because the handler
        // may post or remove events and so change the vector.
        Event event = _heap.front();
        _heap.front() = _heap.back();
        _heap.pop_back();
        if (!_heap.empty())
            siftDown(1);
        if (event.input && event.input->handler)
            event.input->handler(event.target);
    }
}

void eNgEventSys::removeEventsFor(const eObject* target) {
    std::size_t kept = 0;
    for (const Event& event : _heap)
        if (event.target != target)
            _heap[kept++] = event;
    if (kept == _heap.size())
        return;
    // Closing the gaps can break the heap order, so the nodes with children are sifted again from
    // the last one to the root; with 5 events left these are nodes 2 and 1.
    _heap.resize(kept);
    // Due time and sequence order events totally, so the rebuilt heap delivers as before.
    for (std::size_t node = kept / 2; node >= 1; --node)
        siftDown(node);
}

void eNgEventSys::siftUp(std::size_t node) {
    while (node != 1) {
        std::size_t parent = node / 2;
        if (!before(_heap[node - 1], _heap[parent - 1]))
            return;
        std::swap(_heap[node - 1], _heap[parent - 1]);
        node = parent;
    }
}

void eNgEventSys::siftDown(std::size_t node) {
    std::size_t count = _heap.size();
    for (std::size_t child = node * 2; child <= count; child = node * 2) {
        // child counts from 1, so _heap[child] is the right sibling and _heap[child - 1] the left;
        // the earlier one moves up.
        if (child + 1 <= count && before(_heap[child], _heap[child - 1]))
            ++child;
        if (!before(_heap[child - 1], _heap[node - 1]))
            return;
        std::swap(_heap[child - 1], _heap[node - 1]);
        node = child;
    }
}

void installNgEventPoster() {
    class Poster final : public eNgEventLink {
    public:
        void post(int first, eObject* target, const eTypeProperty* input, float delay, int last) override {
            theNgEventSys.post(first, target, input, delay, last);
        }
    };
    static Poster poster;
    setNgEventLink(&poster);
}

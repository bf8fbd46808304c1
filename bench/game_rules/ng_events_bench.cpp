// The node-graph event queue beside std::priority_queue, as interleaved pairs (paired_runs.h):
// 100,000 events are posted and then delivered, each delivery calling the target input's
// handler. Both sides store the same six-word record, order by due time and then by posting
// order, keep their storage from run to run, and see the same due times (a thousand distinct
// times, so most events tie with others).
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "game/rules/ng_event_sys.h"
#include "lang/type_property.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <queue>
#include <vector>

namespace {

constexpr int EVENTS = 100000;

std::int64_t theDelivered = 0;
void countDelivery(eObject*) {
    ++theDelivered;
}

eTypeProperty theInput = [] {
    eTypeProperty input;
    input.kind = PROPERTY_INPUT;
    input.handler = countDelivery;
    return input;
}();

float delayOf(int i) {
    return float((i * 7919) % 1000) * 0.001f;
}

double queueSeconds() {
    theDelivered = 0;
    double seconds = bench::timed([] {
        for (int i = 0; i < EVENTS; ++i)
            theNgEventSys.post(0, &theNgEventSys, &theInput, delayOf(i), 0);
        theNgEventSys.advance(2.0f);
    });
    if (theDelivered != EVENTS || theNgEventSys.pendingCount() != 0)
        std::abort();
    return seconds;
}

struct Later {
    bool operator()(const eNgEventSys::Event& a, const eNgEventSys::Event& b) const {
        return b.due < a.due || (b.due == a.due && b.sequence < a.sequence);
    }
};

// The peer keeps its storage from run to run, as the event queue keeps its heap.
struct PeerQueue : std::priority_queue<eNgEventSys::Event, std::vector<eNgEventSys::Event>, Later> {
    void reserve(std::size_t n) { c.reserve(n); }
};

double priorityQueueSeconds() {
    theDelivered = 0;
    static PeerQueue queue;
    static float clock = 0.0f;
    static std::int32_t sequence = 0;
    queue.reserve(EVENTS);
    double seconds = bench::timed([] {
        for (int i = 0; i < EVENTS; ++i)
            queue.push({0, &theNgEventSys, &theInput, clock + delayOf(i), 0, sequence++});
        clock += 2.0f;
        while (!queue.empty() && clock > queue.top().due) {
            eNgEventSys::Event event = queue.top();
            queue.pop();
            event.input->handler(event.target);
        }
    });
    if (theDelivered != EVENTS)
        std::abort();
    return seconds;
}

bench::PairedFigure
    queueVsPriorityQueue("100,000 node-graph events posted and delivered vs std::priority_queue",
                         "event queue", "priority_queue", bench::RatioKind::TIME, 2.0);

void NgEvents(benchmark::State& state) {
    queueVsPriorityQueue.clear();
    queueSeconds();
    priorityQueueSeconds();
    for (auto _ : state)
        queueVsPriorityQueue.runPair(queueSeconds, priorityQueueSeconds);
    queueVsPriorityQueue.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("NgEvents", bench::isSmokeRun() ? 2 : 31, NgEvents);
    return bench::runAndPrint(argc, argv, {&queueVsPriorityQueue});
}

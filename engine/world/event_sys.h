// eEventSys: a scene's event system. post runs an executable at once, or, with a delay (in
// frames), queues it and runs it in the first update after which the system's time is past
// its due time. Queued executions with equal due times run in the order they were posted.
// A queued execution may keep one object alive until it runs or the queue is reset (the
// keep-alive argument of post); the executable, sender and invoker are otherwise plain
// pointers that must outlive the queue entry. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

// Anything the event system can run.
class eExecable {
public:
    // The result is not used.
    virtual int execute(eObject* sender, eObject* invoker) = 0;

protected:
    ~eExecable() = default;
};

// One queued execution.
struct eLatentAction {
    float due;
    std::uint32_t order;
    eExecable* executable;
    eObject* sender;
    eObject* invoker;
    eRef<eRefCounter> keepAlive;

    bool before(const eLatentAction& other) const noexcept {
        return due < other.due || (due == other.due && order < other.order);
    }
};

template <>
struct eRelocatable<eLatentAction> : std::true_type {};

class eEventSys : public eObject {
    E_CLASS(eEventSys)

    eEventSys() = default;
    eEventSys(const eEventSys&) = delete;
    eEventSys& operator=(const eEventSys&) = delete;
    ~eEventSys() override;

    // A delay of 0 or less (or NaN) runs the executable now.
    void post(eExecable* executable, eObject* sender, eObject* invoker, float delay,
              eRefCounter* keepAlive = nullptr);
    // Advances the time by frames and runs every execution that is then due.
    void update(float frames);
    // Time 0, nothing queued.
    void reset();

    float time() const noexcept { return _time; }
    int pendingCount() const noexcept { return _queue.count(); }

private:
    void push(eLatentAction action);
    eLatentAction popFirst();

    float _time = 0.0f;
    std::uint32_t _posted = 0;
    eArray<eLatentAction> _queue;
};

// "-eslog" and "-noeslog" switch the event log; on from the start.
bool isEventLogOn() noexcept;

// eNetInputRing: a client's inputs of the last frames (128), each with the scene time and step it
// was recorded with. When the server's state of the local hero arrives, the inputs up to the
// packet's time are dropped and the rest are replayed through the hero's step; a hero more than
// 7 inputs behind is not replayed: the ring starts again from the server's state.
#pragma once

#include "game/framework/net/net_client_packet.h"

class eNetInputRing {
public:
    static constexpr int SIZE = 128;
    static constexpr int MAX_REPLAY = 7;

    struct Entry {
        float time = 0;
        float step = 0;
        eNetInput input;
    };

    void reset() noexcept { _first = _count = 0; }
    // A full ring forgets its oldest input.
    void record(float time, float step, const eNetInput& input) noexcept;
    // Drops the inputs recorded at or before time and hands each later one, oldest first, to
    // step (entry); returns how many were replayed (0 after a reset for too many).
    template <class Step>
    int replayAfter(float time, Step&& step) {
        while (_count > 0 && !(at(0).time > time))
            dropOldest();
        if (_count > MAX_REPLAY) {
            reset();
            return 0;
        }
        for (int i = 0; i < _count; ++i)
            step(at(i));
        return _count;
    }
    int count() const noexcept { return _count; }
    const Entry& at(int i) const noexcept { return _entries[(_first + i) % SIZE]; }

private:
    void dropOldest() noexcept {
        _first = (_first + 1) % SIZE;
        --_count;
    }

    Entry _entries[SIZE];
    int _first = 0;
    int _count = 0;
};

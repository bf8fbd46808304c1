// Gadgets scripts declare while developing: MsgDumper and StateDumper (markers), AnimDumper
// (logs its owner's animation playback after every world update), PropDumper (answers
// "dumpProps" with a gadget by printing that gadget's declared property values) and
// eIntArray (a growable integer array whose content lasts while its state is active).
#pragma once

#include "lang/array.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/runtime_link.h"

#include <cstdint>

class MsgDumper : public Gadget {
    E_CLASS(MsgDumper)
};

class StateDumper : public Gadget {
    E_CLASS(StateDumper)
};

class AnimDumper : public Gadget, public eRuntimeCallback {
    E_CLASS(AnimDumper)

    AnimDumper() = default;
    ~AnimDumper() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override { _lastTrack = -1; }
    // The post-update log.
    void call() override;

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString nameFilter;
    bool perFrameLog = false;

private:
    struct History {
        std::int64_t frame;
        float previousInner, currentInner, previousOuter, currentOuter, time, weight;
    };

    eArray<History> _history;
    std::int64_t _frame = 0;
    int _lastTrack = 0;
    bool _registered = false;
};

class PropDumper : public Gadget {
    E_CLASS(PropDumper)

    static int meta(eObject* object, eMsg* msg);
};

class eIntArray : public Gadget {
    E_CLASS(eIntArray)

    void end(Actor* owner, State* state) override;
    // The element, 0 beyond the end (and for negative indices).
    int get(int index);
    // Grows the array to index + 1 elements (new ones 0) when needed; a negative index is ignored.
    void set(int index, int value);
    int count() const noexcept { return _items.count(); }

    static int meta(eObject* object, eMsg* msg);

private:
    eArray<std::int32_t> _items;
};

// Prints the declared property values of the gadget (nothing when it or its owner is null).
void dumpProps(Gadget* gadget);

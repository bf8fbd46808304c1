// Eight pad gadgets updated each frame, each on an actor whose script handles six buttons, with
// three of those buttons changing every frame, against a plain function over the same pad records:
// it reads the 26 buttons and 4 axes through the input layer, shapes the sticks, folds the word and
// sends the same edges with eObject::sendMsg. Goal: at most 1.3x the plain function's time.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/window/pads.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/math/geometry.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/string_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int GADGETS = 8;
constexpr int FRAMES = 2000;
constexpr int RECORDS = 64;
const int HANDLED[] = {KF_CROSS, KF_CIRCLE, KF_JUMP, KF_L1, KF_R1, KF_QUAD};
const char* const HANDLER_NAMES[] = {"cross", "circle", "jump", "L1", "R1", "quad"};

// Counts what reaches it, as cheaply as a script with nothing to do.
class CountingActor : public Actor {
public:
    int handleMsg(eMsg*) override {
        ++received;
        return 1;
    }
    long received = 0;
};

struct Rig {
    eRef<Script> script{new Script(eString("rider"))};
    std::vector<eRef<CountingActor>> actors;
    std::vector<ePadGadget*> pads;
    std::vector<eRef<Gadget>> senders;
    std::vector<PadState> records;
};

// The plain function's own state for one actor.
struct PlainPad {
    std::uint32_t word = 0;
    std::uint32_t previous = 0;
    std::uint32_t handled = 0;
    ePoint3 left{0.0f, 0.0f, 0.0f};
    ePoint3 right{0.0f, 0.0f, 0.0f};
    float length = 0.0f;
};

const char* const RELEASE_NAMES[24] = {
    "selectUp", "acceptUp", "cancelUp", "speedUp",  "jumpUp",   "brakeUp",  "notesUp", "crossUp",
    "circleUp", "quadUp",   "triUp",    "startUp",  "skipUp",   "dupUp",    "dleftUp", "drightUp",
    "ddownUp",  "debug1Up", "debug2Up", "debug3Up", "debug4Up", "debug5Up", "L1Up",    "R1Up",
};

float shape(float x, float y, float zone, ePoint3& stick) {
    stick = ePoint3(x, -y, 0.0f);
    float length = stick.normalizeGetLength();
    float shaped = std::clamp(applyDeadZone(length, zone), 0.0f, 1.0f);
    stick = stick * shaped;
    return shaped;
}

// The sender is a bare gadget, as the pad gadget sends its own events.
void plainUpdate(PlainPad& pad, eObject* sender, eObject* actor) {
    selectPad(1);
    std::uint32_t word = 0;
    if (isPadButtonDown(23))
        word |= 0x80;
    if (isPadButtonDown(24))
        word |= 0x40;
    if (isPadButtonDown(26))
        word |= 0x100;
    for (int n = 0; n < 23; ++n)
        if (isPadButtonDown(n))
            word |= 0x200u << n;
    pad.length = shape(getPadLeftX(), getPadLeftY(), 0.1f, pad.left);
    shape(getPadRightX(), getPadRightY(), 0.1f, pad.right);
    if (pad.length <= 0.0f) {
        word |= 0x1;
    } else {
        word |= 0x2;
        word |= pad.left.y > 0.0f ? 0x20 : pad.left.y < 0.0f ? 0x10 : 0;
        word |= pad.left.x < 0.0f ? 0x4 : pad.left.x > 0.0f ? 0x8 : 0;
    }
    pad.previous = pad.word;
    pad.word = word;
    std::uint32_t pressed = pad.word & ~pad.previous & pad.handled;
    std::uint32_t released = pad.previous & ~pad.word & pad.handled;
    for (int i = 0; i < 24; ++i) {
        std::uint32_t bit = 0x100u << i;
        if (pressed & bit)
            sender->sendMsg(actor, PAD_BIT_NAMES[i]);
        else if (released & bit)
            sender->sendMsg(actor, RELEASE_NAMES[i]);
    }
    selectPad(0);
}

Rig& rig() {
    static Rig made = [] {
        Rig r;
        int slot = r.script->declareGadget(r.script, eString("pad"), &ePadGadget::typeInfo);
        for (const char* name : HANDLER_NAMES)
            r.script->addWhen(new WhenGadget(nullptr, StringPool::add(eString(name)), slot));
        for (int i = 0; i < GADGETS; ++i) {
            eRef<CountingActor> actor(new CountingActor);
            actor->setScript(r.script);
            auto* pad = static_cast<ePadGadget*>(actor->gadget(slot));
            pad->begin(actor, r.script);
            pad->restart();
            r.actors.push_back(actor);
            r.pads.push_back(pad);
            r.senders.push_back(eRef<Gadget>(new Gadget));
        }
        // Three of the six handled buttons change from one record to the next; the sticks wander.
        PadState state{};
        for (int k = 0; k < RECORDS; ++k) {
            for (int j = 0; j < 3; ++j) {
                int b = HANDLED[(k + 2 * j) % 6];
                state.buttons[b] = state.buttons[b] ? 0 : 1;
            }
            state.leftX = std::sin(float(k) * 0.7f);
            state.leftY = std::cos(float(k) * 0.3f);
            state.rightX = 0.5f * std::sin(float(k));
            state.rightY = -0.2f;
            r.records.push_back(state);
        }
        return r;
    }();
    return made;
}

double runGadgets(Rig& r) {
    return bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f) {
            getPad(0)->current = r.records[std::size_t(f % RECORDS)];
            for (ePadGadget* pad : r.pads)
                pad->update(nullptr);
        }
    });
}

double runPlain(Rig& r, std::vector<PlainPad>& plain) {
    return bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f) {
            getPad(0)->current = r.records[std::size_t(f % RECORDS)];
            for (int i = 0; i < GADGETS; ++i)
                plainUpdate(plain[std::size_t(i)], r.senders[std::size_t(i)].get(),
                            r.actors[std::size_t(i)].get());
        }
    });
}

long received(Rig& r) {
    long total = 0;
    for (auto& actor : r.actors)
        total += actor->received;
    return total;
}

std::vector<PlainPad> plainPads(const Rig& r) {
    std::vector<PlainPad> plain(GADGETS);
    for (PlainPad& p : plain)
        p.handled = r.pads[0]->handledButtons;
    return plain;
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("8 pad gadgets a frame, 6 handled buttons, 3 edges a frame",
                                    "pad gadgets", "plain function", bench::RatioKind::TIME, 1.3);
    return made;
}

// Both sides must send the same number of events over the same frames, from the same start.
void checkAgreement(Rig& r) {
    std::vector<PlainPad> plain = plainPads(r);
    long before = received(r);
    runGadgets(r);
    long gadgetEvents = received(r) - before;
    before = received(r);
    runPlain(r, plain);
    long plainEvents = received(r) - before;
    if (gadgetEvents != plainEvents || gadgetEvents != long(FRAMES) * GADGETS * 3) {
        std::fprintf(stderr, "pad gadgets sent %ld events, the plain function %ld\n", gadgetEvents,
                     plainEvents);
        std::exit(1);
    }
}

void PadGadgets(benchmark::State& state) {
    Rig& r = rig();
    checkAgreement(r);
    std::vector<PlainPad> plain = plainPads(r);
    figure().clear();
    for (auto _ : state)
        figure().runPair([&] { return runGadgets(r); }, [&] { return runPlain(r, plain); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 41;
    bench::registerSampled("BM_PadGadgets", samples, PadGadgets);
    return bench::runAndPrint(argc, argv, {&figure()});
}

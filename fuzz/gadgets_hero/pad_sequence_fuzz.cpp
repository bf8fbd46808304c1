// Random frame sequences of pad records fed to a pad gadget whose script handles a random set of
// buttons. The head chooses the dead zone, the first range, the remapping and the handler names;
// then each frame is 4 axis bytes (values from a table that holds NaN, the infinities and 1e30, or
// raw float bits), 4 bytes of buttons and one byte of steering, latch and state operations. After
// every update the word's stick bits come only with 0x2, 0x1 is set exactly when the shaped
// length is 0 or less, the sticks are finite, and every event is an edge of a handled button.
#include "engine/window/pads.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/string_pool.h"
#include "testing/fuzz_setup.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

class EventActor : public Actor {
public:
    // Keeps the name as a copy, so that check() can read it after the message is gone.
    int handleMsg(eMsg* msg) override {
        events.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> events;
};

// The place in this table is the bit in the input's name word, so 32 names are the most it can
// hold.
const char* const HANDLER_NAMES[] = {
    "select", "stickLeft", "stickRight", "stickUp", "stickDown", "accept",  "cancel",   "speed",
    "jump",   "jumpUp",    "brake",      "notes",   "cross",     "crossUp", "circle",   "quad",
    "tri",    "start",     "skip",       "dup",     "dleft",     "dright",  "ddown",    "debug1",
    "debug5", "L1",        "R1",         "R1Up",    "R2",        "L2",      "selectUp", "triUp",
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Eight values, to fit the three-bit fields of the head; some lie outside 0 to 1 on purpose, and
// one is not a number.
const float DEAD_ZONES[] = {0.0f, 0.1f, 1.0f, 1.5f, -1.0f, 0.5f, NaN, 0.999f};
const float AXES[] = {0.0f, 0.05f, 0.1f, 0.55f, -0.55f, 1.0f,   -1.0f,
                      0.7f, NaN,   INF,  -INF,  1e30f,  -1e30f, 0.6f};

// Walks the input once from front to back; reading past the end gives zeros and moves nothing.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool has(std::size_t n) const { return _at + n <= _size; }
    std::uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
    // Lowest byte first on any machine: bytes 1, 2, 0, 0 give 0x0201, which is 513.
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(byte()) << (8 * i);
        return value;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// Takes one byte for a table value and five for raw bits. Byte 20 gives 20 % 14 = 6, the value -1;
// from 0xF0 up the next four bytes are the float itself.
float axisOf(Reader& in) {
    std::uint8_t b = in.byte();
    if (b < 0xF0)
        return AXES[b % std::size(AXES)];
    std::uint32_t bits = in.word();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The button bit an event names, through the word's own names or the remapped arrows.
bool eventMatchesAnEdge(const std::string& event, const ePadGadget& pad) {
    // An edge is a bit that differs between the previous word and the present one. Buttons no
    // handler asks for are masked out, so an event for one of them matches nothing.
    std::uint32_t pressed = pad.padState & ~pad.previousState & pad.handledButtons;
    std::uint32_t released = pad.previousState & ~pad.padState & pad.handledButtons;
    for (int i = 0; i < 24; ++i) {
        // The names stand in bit order from SELECT up, so index i is found by shifting.
        std::uint32_t bit = PadBits::SELECT << i;
        if (event == PAD_BIT_NAMES[i] && (pressed & bit))
            return true;
        if (event == std::string(PAD_BIT_NAMES[i]) + "Up" && (released & bit))
            return true;
    }
    // Without remapping only a button's own edge can explain its event; with it, a stick
    // direction's edge explains the event of the button that stands for it too.
    if (!pad.remapActionKeysToArrows)
        return false;
    const struct {
        const char* name;
        std::uint32_t bit;
    } remaps[] = {{"cross", PadBits::STICK_RIGHT},
                  {"circle", PadBits::STICK_UP},
                  {"tri", PadBits::STICK_LEFT},
                  {"quad", PadBits::STICK_DOWN}};
    for (const auto& r : remaps) {
        if (event == r.name && (pressed & r.bit))
            return true;
        if (event == std::string(r.name) + "Up" && (released & r.bit))
            return true;
    }
    return false;
}

void check(const ePadGadget& pad, const std::vector<std::string>& events) {
    std::uint32_t word = pad.padState;
    // Any of the four direction bits requires the general stick bit.
    if ((word & 0x3C) && !(word & PadBits::STICK))
        std::abort();
    if (((word & PadBits::NO_STICK) != 0) != (pad.leftLength <= 0.0f))
        std::abort();
    // Written as a negated range so that a length that is not a number fails as well; every
    // comparison with it is false.
    if (!(pad.leftLength >= 0.0f && pad.leftLength <= 1.0f))
        std::abort();
    for (const ePoint3& s : {pad.leftStick, pad.rightStick})
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z))
            std::abort();
    for (const std::string& event : events)
        if (!eventMatchesAnEdge(event, pad))
            std::abort();
    // One event at most for each edge.
    std::uint32_t edges = (pad.padState ^ pad.previousState) & pad.handledButtons;
    // The loop above would accept the same edge reported twice; the count does not. From 0x2 to
    // 0x1 with both handled, two bits differ, so two events are the most.
    if (events.size() > std::size_t(__builtin_popcount(edges)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The head and the name word take five bytes and a frame needs nine more, so inputs below 14
    // bytes test only the setup and the end.
    if (size < 6 || size > 4096)
        return 0;
    Reader in(data, size);
    resetPads();
    eRef<Script> script(new Script(eString("rider")));
    int slot = script->declareGadget(script, eString("pad"), &ePadGadget::typeInfo);
    State* inner = script->addNewState(eString("inner"));
    // Bits 0 to 2 choose the dead zone, 3 to 5 the first range, 6 the remapping and 7 the state
    // that gets the handlers. 0x4B gives zones 1.5 and 0.1, remapping on, and handlers on the
    // script itself.
    std::uint8_t head = in.byte();
    std::uint32_t names = in.word();
    for (std::size_t i = 0; i < std::size(HANDLER_NAMES); ++i) {
        if (!(names & (1u << i)))
            continue;
        // Handlers in the inner state let the frames below enter and leave the state that holds
        // them.
        State* state = (head & 0x80) ? inner : script.get();
        state->addWhen(new WhenGadget(nullptr, StringPool::add(eString(HANDLER_NAMES[i])), slot));
    }
    eRef<EventActor> actor(new EventActor);
    actor->setScript(script);
    auto* pad = static_cast<ePadGadget*>(actor->gadget(slot));
    try {
        pad->begin(actor, script);
        pad->restart();
        // Set after begin() and restart(), so that these are the values the frames start with.
        pad->deadZone = DEAD_ZONES[head & 7];
        pad->firstRangeZone = DEAD_ZONES[(head >> 3) & 7];
        pad->remapActionKeysToArrows = (head & 0x40) != 0;
        // Both properties live outside the loop, as the change messages carry pointers to them.
        Property reset(StringPool::add(eString("resetJump")));
        reset.setBool(true);
        Property punch(StringPool::add(eString("resetPunch")));
        punch.setBool(true);
        // Nine bytes is the shortest frame. Raw axes stretch it to 25, and a frame that then runs
        // out is filled with zeros.
        while (in.has(9)) {
            PadState& record = getPad(0)->current;
            record.leftX = axisOf(in);
            record.leftY = axisOf(in);
            record.rightX = axisOf(in);
            record.rightY = axisOf(in);
            std::uint32_t buttons = in.word();
            // The second bound keeps the shift below 32, beyond which it is undefined; further
            // buttons would stay untouched.
            for (int b = 0; b < KF_COUNT && b < 32; ++b)
                record.buttons[b] = (buttons >> b) & 1;
            std::uint8_t op = in.byte();
            eMsg steering((op & 1) ? "disableSteering" : "enableSteering");
            if (op & 2)
                pad->handleMsg(&steering);
            if (op & 4) {
                ePropChangedMsg changed((op & 8) ? "resetPunch" : "resetJump", (op & 8) ? &punch : &reset,
                                        actor);
                pad->handleMsg(&changed);
            }
            // A static switch shared by all pads: it is touched only with bit 0x10 and otherwise
            // keeps its value from earlier frames.
            if (op & 0x10)
                ePadGadget::globalEnable = (op & 0x20) != 0;
            // Nothing pairs the two, so the inner state may be left before it is entered or
            // entered twice running.
            if (op & 0x40)
                (op & 0x80) ? pad->onStateLeave(inner) : pad->onStateEnter(inner);
            // Cleared after the messages and state changes above, so that only events sent by this
            // update are held against its edges.
            actor->events.clear();
            pad->update(nullptr);
            check(*pad, actor->events);
        }
    } catch (const eException&) {
        // No pad input may raise a fatal report, so an exception is a failure here and not an end
        // to the sequence.
        std::abort();
    }
    pad->end(actor, script);
    // The switch and the pads are global; left as they are, one input would change the outcome of
    // the next.
    ePadGadget::globalEnable = true;
    resetPads();
    return 0;
}

/*
 * Writes script sends into compact byte frames and plays such frames back as sends. Recording runs
 * from beginFrame through recordSend calls to endFrame, which stores the length and lets go of the
 * buffer. Replay walks the block by those lengths, decodes each wanted frame, brings the sender
 * into its recorded state and then delivers the message. State, sender and receiver are written
 * only when they differ from the record before, so writer and reader must start from the same
 * zeros and update in step. A change to the record layout has to be made in both recordSend and
 * decodeFrame.
 */
#include "script/runtime/actor/replicator.h"

#include "lang/boxes.h"
#include "lang/object_table.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "platform/perf_graph_probe.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"
#include "script/vocabulary/boxes.h"

#include <cstring>
#include <iostream>

namespace {

Replicator theOneReplicator;
// Set for the length of replayFrames and read through isReplaying.
bool replaying = false;

enum ParamKind : int {
    PARAM_NONE = 0,
    PARAM_OBJECT = 1,
    PARAM_STRING = 2,
    PARAM_FLOAT = 3,
    PARAM_PAIR = 4,
    PARAM_TRIPLE = 5,
};

int parameterKind(eRefCounter* parameter) {
    if (!parameter)
        return PARAM_NONE;
    // Tested before the box classes: whatever has an object index travels as that index, even if
    // it is also a box.
    if (parameter->objectIndex() >= 0)
        return PARAM_OBJECT;
    if (parameter->isKindOf(&eString2::typeInfo))
        return PARAM_STRING;
    if (parameter->isKindOf(&eFloat::typeInfo))
        return PARAM_FLOAT;
    if (parameter->isKindOf(&eFloatPair::typeInfo))
        return PARAM_PAIR;
    if (parameter->isKindOf(&eFloatTriple::typeInfo))
        return PARAM_TRIPLE;
    eErrorf("Unknown param type: %s.", parameter->getTypeInfo()->name());
}

// The innermost active state's index, the root's when none below it is active.
std::uint16_t activeStateIndex(const Actor* actor) {
    const State* state = actor->innermostState();
    // Index 0 also stands for an actor with no innermost state.
    return std::uint16_t(state ? state->stateIndex() : 0);
}

// A cursor over one frame's records that refuses to read past the frame end.
class FrameCursor {
public:
    FrameCursor(const std::uint8_t* begin, const std::uint8_t* end) : _current(begin), _end(end) {}
    bool atEnd() const noexcept { return _current >= _end; }
    bool byte(std::uint8_t& value) {
        if (_end - _current < 1)
            return false;
        value = *_current++;
        return true;
    }
    bool word(std::uint16_t& value) {
        if (_end - _current < 2)
            return false;
        // High byte first, as putWord writes it: 0x12 0x34 reads as 0x1234.
        value = std::uint16_t((_current[0] << 8) | _current[1]);
        _current += 2;
        return true;
    }
    bool real(float& value) {
        if (_end - _current < 4)
            return false;
        // Low byte first, unlike the words: 00 00 80 3F gives the bits 0x3F800000, which is 1.0.
        std::uint32_t bits = std::uint32_t(_current[0]) | std::uint32_t(_current[1]) << 8 |
                             std::uint32_t(_current[2]) << 16 | std::uint32_t(_current[3]) << 24;
        std::memcpy(&value, &bits, sizeof value);
        _current += 4;
        return true;
    }
    bool text(eString& value) {
        std::uint8_t length = 0;
        // The length is checked against the bytes left before any character is read; length 0
        // gives an empty text.
        if (!byte(length) || _end - _current < length)
            return false;
        value = eString(reinterpret_cast<const char*>(_current), length);
        _current += length;
        return true;
    }

private:
    const std::uint8_t* _current;
    const std::uint8_t* _end;
};

void badFrame(int frame, const char* what) {
    std::cout << "WARNING: replication frame " << frame << ": " << what << "; the rest is dropped."
              << std::endl;
}

eRefCounter* liveObject(int index) {
    // An index outside the table gives null. The 0xFFFF written for a receiver without an index
    // ends here too, unless the table has grown that long.
    return index >= 0 && index < theObjects.count() ? theObjects[index] : nullptr;
}

// One record's fields as read; false when the frame ends inside it.
bool readParameter(FrameCursor& cursor, int kind, eRef<eRefCounter>& parameter, bool& live,
                   const char*& problem) {
    switch (kind) {
    case PARAM_NONE:
        return true;
    case PARAM_OBJECT: {
        std::uint16_t index = 0;
        if (!cursor.word(index))
            return false;
        parameter = liveObject(index);
        // A missing object is not a read failure: the record's bytes are consumed, so the caller
        // can skip it and go on with the next one.
        live = parameter != nullptr;
        return true;
    }
    case PARAM_STRING: {
        eString text;
        if (!cursor.text(text))
            return false;
        parameter = new eString2(text);
        return true;
    }
    case PARAM_FLOAT: {
        float value = 0.0f;
        if (!cursor.real(value))
            return false;
        parameter = new eFloat(value);
        return true;
    }
    case PARAM_PAIR: {
        float first = 0.0f;
        float second = 0.0f;
        if (!cursor.real(first) || !cursor.real(second))
            return false;
        parameter = new eFloatPair(first, second);
        return true;
    }
    case PARAM_TRIPLE: {
        ePoint3 value;
        if (!cursor.real(value.x) || !cursor.real(value.y) || !cursor.real(value.z))
            return false;
        parameter = new eFloatTriple(value);
        return true;
    }
    default:
        // The kind comes from three bits and 0 to 5 are handled above, so only 6 and 7 arrive
        // here.
        problem = kind == 6 ? "Unknown param type (6)." : "Unknown param type (7).";
        return false;
    }
}

// False when the frame is bad; the records before the fault were delivered.
bool decodeFrame(const std::uint8_t* begin, const std::uint8_t* end, int frame) {
    FrameCursor cursor(begin, end);
    // These three live outside the loop because a record without the matching flag reuses the
    // value of the record before. They start at 0 like the previous values in beginFrame.
    std::uint16_t state = 0;
    std::uint16_t sender = 0;
    std::uint16_t receiver = 0;
    while (!cursor.atEnd()) {
        std::uint8_t flags = 0;
        std::uint16_t message = 0;
        const char* problem = "a record passes the frame end";
        // The order of these tests is the byte order of a record, and evaluation stops at the
        // first read that fails.
        if (!cursor.byte(flags) || !cursor.word(message) ||
            ((flags & eRplBuffer::FLAG_STATE) && !cursor.word(state)) ||
            ((flags & eRplBuffer::FLAG_SENDER) && !cursor.word(sender)) ||
            ((flags & eRplBuffer::FLAG_RECEIVER) && !cursor.word(receiver))) {
            badFrame(frame, problem);
            return false;
        }
        eRef<eRefCounter> parameter;
        bool parameterLive = true;
        // For flags 0x46 the bits are sender plus kind 3, so one sender index and then a float
        // follow the message.
        if (!readParameter(cursor, (flags >> 1) & 7, parameter, parameterLive, problem)) {
            badFrame(frame, problem);
            return false;
        }
        // Looked up only after the whole record is read, so that skipping it leaves the cursor at
        // the start of the next.
        Actor* from = sender < theActors.count() ? theActors[sender] : nullptr;
        eRef<eRefCounter> to(liveObject(receiver));
        if (!from || !to || !parameterLive) {
            std::cout << "WARNING: replication frame " << frame << ": a record names no live "
                      << (!from ? "sender"
                          : !to ? "receiver"
                                : "parameter object")
                      << "; skipped." << std::endl;
            continue;
        }
        // Holds the sender while its state changes and the message runs, either of which could
        // drop the last other reference.
        eRef<Actor> keep(from);
        // The current hero is left in its own state; any other sender is first moved to the state
        // it was recorded in.
        if (from != runtimeLink().currentHero())
            syncActorState(from, state);
        // For a native event the message word goes to the gadget as a number and is not looked up
        // as a name. A receiver that is no gadget is passed over without a warning.
        if (flags & eRplBuffer::FLAG_NATIVE) {
            if (to->isKindOf(&Gadget::typeInfo))
                static_cast<Gadget*>(to.get())->replicatedCall(message, parameter);
            continue;
        }
        // Here the word is a string pool index, so the pool must give it the same name as it had
        // at recording.
        const eString& name = StringPool::at(message);
        if (parameter) {
            eRef<eRefMsg> msg(new eRefMsg(name, parameter));
            from->send(to, msg);
        } else {
            eRef<eMsg> msg(new eMsg(name));
            from->send(to, msg);
        }
    }
    return true;
}

} // namespace

Replicator& replicator() noexcept {
    return theOneReplicator;
}

void eRplBuffer::reset() noexcept {
    _writePosition = 2;
    _size = 2;
}

void eRplBuffer::finish() noexcept {
    _size = std::uint32_t(_writePosition);
    // Low byte first: a size of 300 is stored as 0x2C 0x01.
    _data[0] = std::uint8_t(_size & 0xFF);
    _data[1] = std::uint8_t(_size >> 8);
    // With -1 every later put is fatal until reset opens the buffer again.
    _writePosition = -1;
}

void eRplBuffer::makeEmpty() noexcept {
    reset();
    finish();
}

void eRplBuffer::put(const void* bytes, int count) {
    // Checked before copying; a frame of exactly 4096 bytes still fits.
    if (_writePosition < 0 || _writePosition + count > E_MAX_RPL_BUFFER_SIZE)
        eErrorf("eRplBuffer::put: buffer overrun (E_MAX_RPL_BUFFER_SIZE = %i).", E_MAX_RPL_BUFFER_SIZE);
    std::memcpy(_data + _writePosition, bytes, std::size_t(count));
    _writePosition += count;
}

void eRplBuffer::putByte(std::uint8_t value) {
    put(&value, 1);
}

void eRplBuffer::putWord(std::uint16_t value) {
    const std::uint8_t bytes[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
    put(bytes, 2);
}

void eRplBuffer::putDword(std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 8), std::uint8_t(value)};
    put(bytes, 4);
}

void eRplBuffer::putFloat(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Low byte first, to match FrameCursor::real.
    const std::uint8_t bytes[4] = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                                   std::uint8_t(bits >> 24)};
    put(bytes, 4);
}

void eRplBuffer::putString(const char* text, int length) {
    // The length is one byte: a longer text would leave a frame that cannot be read back.
    if (length > MAX_STRING) {
        std::cout << "WARNING: replicated string of " << length << " bytes cut to " << MAX_STRING << "."
                  << std::endl;
        length = MAX_STRING;
    }
    putByte(std::uint8_t(length));
    put(text, length);
}

void Replicator::beginFrame(eRplBuffer* buffer) noexcept {
    _buffer = buffer;
    _buffer->reset();
    // Zeros match the start values in decodeFrame, so a first record with index 0 leaves that
    // index out. They also make each frame readable without the one before it.
    _previousState = 0;
    _previousSender = 0;
    _previousReceiver = 0;
}

void Replicator::endFrame() noexcept {
    if (_buffer) {
        _buffer->finish();
        if (getDebugKeyCount('\\') % 13 == 7)
            perfGraphProbe = {"dataSize / 4", float(_buffer->size() / 4)};
    }
    // From here isRecording is false and recordSend returns at once.
    _buffer = nullptr;
}

void Replicator::recordSend(Actor* sender, eObject* receiver, int message, eRefCounter* parameter,
                            bool native) {
    if (!_buffer || !sender)
        return;
    int senderIndex = theActors.find(sender);
    if (senderIndex < 0)
        return;
    auto s = activeStateIndex(sender);
    auto i = std::uint16_t(senderIndex);
    // A receiver need not be an eRefCounter, and only that class has an object index.
    int receiverIndex = receiver && receiver->isKindOf(&eRefCounter::typeInfo)
                            ? static_cast<eRefCounter*>(receiver)->objectIndex()
                            : -1;
    auto r = std::uint16_t(receiverIndex < 0 ? 0xFFFF : receiverIndex);
    int kind = parameterKind(parameter);
    // Indices are written as 16 bits: a larger one would name another object on replay.
    if (senderIndex > 0xFFFF || receiverIndex > 0xFFFF ||
        (kind == PARAM_OBJECT && parameter->objectIndex() > 0xFFFF)) {
        std::cout << "WARNING: replicator: an index above 65535 cannot be recorded; the send is left out."
                  << std::endl;
        return;
    }
    // The kind sits above the native bit: a native event with a float gives 3 * 2 + 1 = 7.
    std::uint8_t flags = std::uint8_t(kind * 2 + (native ? 1 : 0));
    if (s != _previousState)
        flags |= eRplBuffer::FLAG_STATE;
    if (i != _previousSender)
        flags |= eRplBuffer::FLAG_SENDER;
    if (r != _previousReceiver)
        flags |= eRplBuffer::FLAG_RECEIVER;
    _buffer->putByte(flags);
    _buffer->putWord(std::uint16_t(message));
    if (flags & eRplBuffer::FLAG_STATE)
        _buffer->putWord(s);
    if (flags & eRplBuffer::FLAG_SENDER)
        _buffer->putWord(i);
    if (flags & eRplBuffer::FLAG_RECEIVER)
        _buffer->putWord(r);
    // Updated only for a record that was written. A send left out above must not touch them, or
    // the reader would miss a change.
    _previousState = s;
    _previousSender = i;
    _previousReceiver = r;
    switch (kind) {
    case PARAM_OBJECT:
        _buffer->putWord(std::uint16_t(parameter->objectIndex()));
        break;
    case PARAM_STRING: {
        // The copy keeps the characters alive until putString has read them.
        eString text = static_cast<eString2*>(parameter)->getValue();
        _buffer->putString(text.c_str(), text.length());
        break;
    }
    case PARAM_FLOAT:
        _buffer->putFloat(static_cast<eFloat*>(parameter)->getValue());
        break;
    case PARAM_PAIR:
        _buffer->putFloat(static_cast<eFloatPair*>(parameter)->first());
        _buffer->putFloat(static_cast<eFloatPair*>(parameter)->second());
        break;
    case PARAM_TRIPLE: {
        ePoint3 value = static_cast<eFloatTriple*>(parameter)->getValue();
        _buffer->putFloat(value.x);
        _buffer->putFloat(value.y);
        _buffer->putFloat(value.z);
        break;
    }
    default:
        break;
    }
}

bool RplReader::isReplaying() noexcept {
    return replaying;
}

bool RplReader::replayFrames(const std::uint8_t* data, int size, int skip, int count) {
    replaying = true;
    // Its destructor clears the flag on every way out, the early returns included.
    struct Clear {
        ~Clear() { replaying = false; }
    } clear;
    int position = 0;
    for (int frame = 0; frame < skip + count; ++frame) {
        if (size - position < 2) {
            badFrame(frame, "the block ends before its length");
            return false;
        }
        // For the bytes 0x2C 0x01 this is 300, the two prefix bytes included.
        int length = data[position] | data[position + 1] << 8;
        // A length below 2 would not even cover its own prefix; exactly 2 is an empty frame and is
        // accepted.
        if (length < 2 || length > size - position) {
            badFrame(frame, "its length does not fit the block");
            return false;
        }
        // Skipped frames are stepped over by length alone, with no look at their records.
        if (frame >= skip && !decodeFrame(data + position + 2, data + position + length, frame))
            return false;
        position += length;
    }
    return true;
}

void syncActorState(Actor* actor, int stateIndex) {
    Script* script = actor ? actor->script() : nullptr;
    State* target = script ? script->state(stateIndex) : nullptr;
    if (!target)
        return;
    State* current = actor->activeDepth() > 0 ? actor->innermostState() : nullptr;
    if (current == target)
        return;
    // Climbs from the current state to the nearest one that encloses the target. With B and C both
    // inside A, going from B to C stops at A, which stays active. If none is found the whole path
    // is left.
    State* ancestor = current;
    while (ancestor && !ancestor->isAncestorOf(target, script))
        ancestor = ancestor->getEnclosingState(script);
    // Leaves from the innermost state outward, cutting the active depth to the level of each state
    // left.
    for (State* state = current; state && state != ancestor; state = state->getEnclosingState(script)) {
        state->applyRestores(actor);
        actor->setActiveState(state->level(), nullptr);
        actor->setActiveDepth(state->level());
    }
    State* path[16] = {};
    int depth = 0;
    // Collected from the target outward, so the loop below takes it from the end to enter outer
    // states before inner ones.
    for (State* state = target; state && state != ancestor && depth < 16;
         state = state->getEnclosingState(script))
        path[depth++] = state;
    while (depth > 0) {
        State* state = path[--depth];
        state->applyProperties(actor);
        actor->setActiveState(state->level(), state);
        // The depth is one more than the level: entering a state of level 2 makes it 3.
        actor->setActiveDepth(state->level() + 1);
    }
}

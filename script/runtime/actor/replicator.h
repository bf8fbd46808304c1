// The replicator: records the script messages (and gadgets' own native events) sent on the
// server into replication frames, and replays received frames on a client or from a demo.
// A frame is a 16-bit little-endian length (the 2 bytes included) and back-to-back records:
// a flag byte (bit 0 native, bits 1-3 the parameter kind, 0x20/0x40/0x80 the state, sender
// and receiver indices follow because they changed), the 16-bit message, those indices and
// the parameter. Record integers are big-endian, floats little-endian. Senders are indices
// into theActors, receivers and object parameters into theObjects. Replay checks every frame
// and record against the bytes given: a bad frame is reported by number and the rest of it
// dropped; a record naming no live sender, receiver or object parameter is skipped with a
// warning, never delivered. Main thread only.
#pragma once

#include <cstdint>

class Actor;
class eObject;
class eRefCounter;

constexpr int E_MAX_RPL_BUFFER_SIZE = 4096;

// One frame being written.
class eRplBuffer {
public:
    static constexpr std::uint8_t FLAG_NATIVE = 0x01;
    static constexpr std::uint8_t FLAG_STATE = 0x20;
    static constexpr std::uint8_t FLAG_SENDER = 0x40;
    static constexpr std::uint8_t FLAG_RECEIVER = 0x80;
    static constexpr int MAX_STRING = 255;

    // Write position and size 2: room for the length prefix.
    void reset() noexcept;
    // The size becomes the write position and is stored as the prefix; writing ends (-1).
    void finish() noexcept;
    // A frame of length 2.
    void makeEmpty() noexcept;

    // Fatal when the frame would pass E_MAX_RPL_BUFFER_SIZE bytes.
    void put(const void* bytes, int count);
    void putByte(std::uint8_t value);
    void putWord(std::uint16_t value);
    void putDword(std::uint32_t value);
    void putFloat(float value);
    // One length byte and the characters; a longer text is cut to 255 bytes with a warning.
    void putString(const char* text, int length);

    const std::uint8_t* data() const noexcept { return _data; }
    int size() const noexcept { return _size; }
    int writePosition() const noexcept { return _writePosition; }

private:
    std::int32_t _writePosition = 2;
    std::uint32_t _size = 2;
    std::uint8_t _data[E_MAX_RPL_BUFFER_SIZE] = {};
};

class Replicator {
public:
    void beginFrame(eRplBuffer* buffer) noexcept;
    void endFrame() noexcept;
    bool isRecording() const noexcept { return _buffer != nullptr; }
    // Records one send from a registered actor; nothing outside a frame or from an actor not
    // in theActors. An unsupported parameter class is fatal.
    void recordSend(Actor* sender, eObject* receiver, int message, eRefCounter* parameter, bool native);

private:
    eRplBuffer* _buffer = nullptr;
    std::uint16_t _previousState = 0;
    std::uint16_t _previousSender = 0;
    std::uint16_t _previousReceiver = 0;
};

// The one replicator of the program.
Replicator& replicator() noexcept;

namespace RplReader {

// Replays count frames after skipping skip frames of the block of size bytes at data. False
// when a frame was bad (reported, the rest of that frame and the block dropped).
bool replayFrames(const std::uint8_t* data, int size, int skip, int count);
// True only while replayFrames runs.
bool isReplaying() noexcept;

} // namespace RplReader

// Moves the actor's active path to the state of that index without running any code: the
// restores of the states left, then the properties of the states entered.
void syncActorState(Actor* actor, int stateIndex);

// eMusicDriver, a stand-in until streamed music exists: only the cutscene stream. It plays a
// ".esrtcd" file of blocks (16384 bytes of 16-bit big-endian sound, then one anim subpacket of
// the consumer's size) on the frame clock: the sound itself is not decoded and plays as silence,
// while each block's subpacket goes to the consumer one block ahead of the play position. At the
// end of the file the stream stops. Music tracks are only remembered by index. Main thread only.
#pragma once

#include "lang/string.h"

#include <cstdint>
#include <vector>

// Takes the frame data carried inside a sound stream.
class eIAnimSubpacketConsumer {
public:
    // Bytes of one subpacket, its 16-byte header included.
    virtual int getAnimSubpacketSize() = 0;
    // One subpacket of getAnimSubpacketSize bytes.
    virtual void consumeAnimSubpacket(const std::uint8_t* subpacket) = 0;

protected:
    ~eIAnimSubpacketConsumer() = default;
};

class eMusicDriver {
public:
    static constexpr int SOUND_BLOCK_SIZE = 16384;
    // 16-bit samples at 64000 per second: the rate the cutscene clock's sound time assumes.
    static constexpr int SOUND_BYTES_PER_SECOND = 128000;

    eMusicDriver() = default;
    eMusicDriver(const eMusicDriver&) = delete;
    eMusicDriver& operator=(const eMusicDriver&) = delete;
    ~eMusicDriver();

    // The music track playing, -1 for none.
    int track() const noexcept { return _track; }
    // Nothing for a negative index.
    void play(int index);

    // Replaces any stream. A missing file throws the file layer's not-found exception; a file
    // shorter than one block, or a consumer asking for a subpacket below 16 bytes, is an error
    // naming the file.
    void playStream(const char* path, eIAnimSubpacketConsumer* consumer);
    void stopStream();
    bool isStreaming() const noexcept { return _file != -1; }
    // Advances the play position by seconds of sound and hands over the subpackets now due.
    void update(float seconds);

    // Bytes of sound played, and bytes handed over (whole blocks); the cutscene timeline shows them.
    std::int64_t playPosition() const noexcept { return _playedBytes; }
    std::int64_t deliveredPosition() const noexcept {
        return std::int64_t(_deliveredBlocks) * SOUND_BLOCK_SIZE;
    }

private:
    void deliverBlock();

    int _track = -1;
    int _file = -1; // a plain file's handle
    eString _path;
    eIAnimSubpacketConsumer* _consumer = nullptr;
    int _blockCount = 0;
    int _deliveredBlocks = 0;
    std::int64_t _playedBytes = 0;
    std::vector<std::uint8_t> _block;
};

// The program's one driver.
eMusicDriver& theMusicDriver();

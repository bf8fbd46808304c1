// eMusicDriver: streams level music and cutscene sound tracks from raw files ("music/wii/<name>.raw"
// for music): blocks of 16384 audio bytes (4096 left samples, then 4096 right ones, 16-bit
// big-endian, 32000 Hz) each followed by the extra bytes a cutscene's consumer announces (none for
// music). Blocks are read one at a time with the polled file reads into two read buffers and
// handed to the output, which has them copied, in the machine's byte order, straight into the
// packets of its box; the stream thread takes them from there. Music loops; a cutscene track plays once and
// hands each block's extra data to its consumer. The last block may be short: the rest of it is silence. Main
// thread only; the stream thread never calls it.
#pragma once

#include "lang/string.h"
#include "sound/stream_output.h"

#include <cstdint>
#include <memory>
#include <vector>

class eStreamMixer;

// Takes the extra data that follows each audio block of a cutscene's sound track.
class eIAnimSubpacketConsumer {
public:
    // Extra bytes per block, 0 .. eMusicDriver::MAX_EXTRA_SIZE.
    virtual int getAnimSubpacketSize() = 0;
    // One block's extra data, getAnimSubpacketSize bytes.
    virtual void consumeAnimSubpacket(const std::uint8_t* subpacket) = 0;

protected:
    ~eIAnimSubpacketConsumer() = default;
};

class eMusicDriver : public eIStreamOutputClient {
public:
    static constexpr int RATE = 32000;
    static constexpr int AUDIO_BYTES = 16384;
    static constexpr int CHANNEL_BYTES = AUDIO_BYTES / 2;
    static constexpr int READ_BUFFER_SIZE = 49152;
    static constexpr int MAX_EXTRA_SIZE = READ_BUFFER_SIZE - AUDIO_BYTES;
    // Seconds of sound in one block.
    static constexpr float BLOCK_SECONDS = float(CHANNEL_BYTES / 2) / float(RATE);

    eMusicDriver();
    eMusicDriver(const eMusicDriver&) = delete;
    eMusicDriver& operator=(const eMusicDriver&) = delete;
    ~eMusicDriver();

    // Appends "music/wii/<name>.raw" at position 0 and announces it to the file layer.
    void addTrack(const char* name);
    void clearTracks();
    int trackCount() const noexcept { return int(_tracks.size()); }
    const eString& trackPath(int index) const { return _tracks.at(std::size_t(index)).path; }
    // Bytes into the track where it goes on.
    int savedPosition(int index) const { return _tracks.at(std::size_t(index)).position; }

    // Starts a track where it stopped. Nothing for an index without a track; a file that cannot be
    // found is reported and nothing plays.
    void play(int index);
    // Plays a cutscene's track once from its start, handing each block's extra data to the
    // consumer. More than MAX_EXTRA_SIZE extra bytes is an error naming the track.
    void playWithConsumer(const char* path, eIAnimSubpacketConsumer* consumer);
    // Stops; a music track keeps its position for the next play.
    void stop();
    // Every track starts from its beginning at its next play.
    void rewindAll();
    // No reading while muted; the output is muted (unmute keeps what it holds).
    void mute();
    void unmute();

    // Reads on when a buffer is free, then pumps the output. Every simulation sub-step, and from
    // callers that must keep the stream fed.
    void update();
    // Once per simulated frame with its scaled time: while no stream thread takes the packets (no
    // mixer attached, or one without a device), takes them as a stream would over that time, so
    // that a cutscene's track advances with the game; then update.
    void frameStep(float seconds);

    // The output's pump asks for bytes of each channel.
    bool fill(std::int16_t* left, std::int16_t* right, int bytes) override;

    // Seconds since the track's first block: of packets taken by the mixer, and of blocks read.
    struct Position {
        float taken = 0.0f;
        float read = 0.0f;
    };
    Position getPosition() const;

    // Reach an output operation that does nothing: the music volume is the mixer's.
    void setVolume(float volume);
    void setBaseVolume(float volume);

    // Registers the output's box as the mixer's source and lets the output restart the mixer on
    // each track's first block; null detaches (the mixer keeps its source list until it ends).
    void attachMixer(eStreamMixer* mixer);

    // The playing track, -1 for none (and while a cutscene track plays).
    int current() const noexcept { return _current; }
    bool isPlaying() const noexcept { return _file >= 0; }
    bool isMuted() const noexcept { return _muted; }
    // Reading has ended: a cutscene track whose last block is read.
    bool hasEnded() const noexcept { return _ended; }
    eIAnimSubpacketConsumer* consumer() const noexcept { return _consumer; }
    int blocksRead() const noexcept { return _blocks; }
    eStreamOutputWin32& output() noexcept { return _output; }

private:
    struct Track {
        eString path;
        int position = 0;
    };
    struct ReadBuffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        int count = 0; // unread audio bytes per channel
    };

    void open(const char* path);
    void completeRead();
    void startRead();
    void emptyBuffers();
    ReadBuffer& readBuffer() noexcept { return _buffers[_readIndex]; }
    ReadBuffer& fillBuffer() noexcept { return _buffers[1 - _readIndex]; }
    void toggleWhenDrained();

    std::vector<Track> _tracks;
    int _file = -1; // the track's file handle, -1 for none
    eString _path;
    int _current = -1;
    int _fileSize = 0;
    int _remaining = 0;
    int _pendingBytes = 0;
    bool _muted = false;
    bool _readPending = false;
    bool _ended = false;
    bool _shortBlockReported = false;
    float _baseVolume = 0.0f;
    float _volume = 1.0f;
    eIAnimSubpacketConsumer* _consumer = nullptr;
    int _extraSize = 0;
    int _blocks = 0;
    ReadBuffer _buffers[2];
    int _readIndex = 0; // the buffer fill copies from
    double _unheardSamples = 0.0;
    eStreamMixer* _mixer = nullptr;
    eStreamOutputWin32 _output{this};
};

// The program's one driver.
eMusicDriver& theMusicDriver();

// The name of the cutscene playing (empty for none), as the cutscene player installs it; the music
// volumes follow the effects while one plays. Empty without a hook.
void setCutsceneNameHook(const char* (*hook)());
const char* playingCutsceneName();

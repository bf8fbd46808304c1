#include "sound/music_driver.h"

#include "io/file_system.h"
#include "io/raw_file.h"
#include "platform/fatal_error.h"

#include <cstdio>

eMusicDriver::~eMusicDriver() {
    stopStream();
}

void eMusicDriver::play(int index) {
    if (index >= 0)
        _track = index;
}

void eMusicDriver::playStream(const char* path, eIAnimSubpacketConsumer* consumer) {
    stopStream();
    const int subpacketSize = consumer->getAnimSubpacketSize();
    if (subpacketSize < 16)
        eErrorf("%s: anim subpacket size %i is below its 16-byte header.", path, subpacketSize);
    // A stream is read from its plain file while the game runs, never from a level's loading
    // group, as a music stream is.
    eFileHandle file = RawFS::openCounted(path, false);
    const int size = int(RawFS::size(file));
    const int blockSize = SOUND_BLOCK_SIZE + subpacketSize;
    if (size < blockSize) {
        RawFS::close(file);
        eErrorf("%s: %i bytes hold no whole block of %i bytes.", path, size, blockSize);
    }
    // A torn last block would only ever be half played: it is left out, loudly.
    if (size % blockSize != 0)
        std::printf("WARNING: %s: %i bytes after the last whole block are ignored.\n", path,
                    size % blockSize);
    _file = file;
    _path = path;
    _consumer = consumer;
    _blockCount = size / blockSize;
    _deliveredBlocks = 0;
    _playedBytes = 0;
    _block.assign(std::size_t(blockSize), 0);
}

void eMusicDriver::stopStream() {
    if (_file != NO_FILE)
        RawFS::close(_file);
    _file = NO_FILE;
    _consumer = nullptr;
    _block.clear();
}

void eMusicDriver::update(float seconds) {
    if (_file == NO_FILE)
        return;
    if (seconds > 0.0f)
        _playedBytes += std::int64_t(seconds * float(SOUND_BYTES_PER_SECOND));
    // One block ahead of what has been heard, as a real stream buffers ahead.
    while (_file != NO_FILE && deliveredPosition() <= _playedBytes) {
        if (_deliveredBlocks == _blockCount) {
            stopStream();
            return;
        }
        deliverBlock();
    }
}

void eMusicDriver::deliverBlock() {
    RawFS::read(_file, _block.data(), int(_block.size()));
    ++_deliveredBlocks;
    // The consumer may stop the stream while it takes the subpacket.
    eIAnimSubpacketConsumer* consumer = _consumer;
    consumer->consumeAnimSubpacket(_block.data() + SOUND_BLOCK_SIZE);
}

eMusicDriver& theMusicDriver() {
    static eMusicDriver driver;
    return driver;
}

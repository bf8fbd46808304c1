#include "sound/stream_output.h"

#include "sound/stream_mixer.h"

eStreamOutputWin32::eStreamOutputWin32(eIStreamOutputClient* client) : _client(client) {}

void eStreamOutputWin32::pump() {
    const int asks = (_box.count() - _box.filled() + 7) / 8;
    // Each ask is for a free packet, which the client fills in place; one it refuses stays free.
    for (int k = 0; k < asks; ++k) {
        if (!_client || !_client->fill(_box.writableLeft(), _box.writableRight(), INPUT_SIZE * 2))
            return;
        _box.advanceWrite();
    }
}

void eStreamOutputWin32::reapplyVolume() {
    if (_volumeHook)
        _volumeHook();
}

void eStreamOutputWin32::mute() {
    reapplyVolume();
    _box.setMuted(true);
}

void eStreamOutputWin32::unmute(bool clear) {
    if (clear)
        _box.reset();
    reapplyVolume();
    _box.setMuted(false);
}

void eStreamOutputWin32::resetForFirstBlock() {
    _box.clearCounters();
    reapplyVolume();
    if (_mixer) {
        _mixer->stop();
        _mixer->resume();
    }
}

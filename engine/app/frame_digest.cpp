/*
 * Frames are counted even while no file is being written.
 */
#include "engine/app/frame_digest.h"

void eFrameDigest::onPostTick() {
    if (_file.isOn())
        _file.write(_frame, _checksum());
    ++_frame;
}

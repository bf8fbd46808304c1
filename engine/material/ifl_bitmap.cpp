#include "engine/material/ifl_bitmap.h"

#include "engine/material/material_device.h"
#include "io/image_list.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eIflBitmap, eBitmap, eCreate<eIflBitmap>, noMsgHandler);

eIflBitmap::eIflBitmap() = default;

eIflBitmap::eIflBitmap(const char* fileName) {
    setName(fileName);
    parseIflFile(_frames, fileName);
}

eIflBitmap::eIflBitmap(const eIflBitmap& source, eCloner& cloner)
    : eBitmap(source, cloner), _startTime(source._startTime), _offset(source._offset), _speed(source._speed),
      _frames(source._frames) {}

eIflBitmap::~eIflBitmap() = default;

eObject* eIflBitmap::clone(eCloner& cloner) {
    return new eIflBitmap(*this, cloner);
}

bool eIflBitmap::isUploadable() const {
    for (const eRef<eBitmap>& frame : _frames)
        if (!frame->isUploadable())
            return false;
    return true;
}

void eIflBitmap::startAnimation() {
    _startTime = materialDevice().drawClockTime(nullptr);
}

void eIflBitmap::copy(const eBitmap& other) {
    if (other.isKindOf(&eIflBitmap::typeInfo))
        _frames = static_cast<const eIflBitmap&>(other)._frames;
    else
        eBitmap::copy(other);
}

void eIflBitmap::upload() {
    for (eRef<eBitmap>& frame : _frames)
        frame->upload();
}

void eIflBitmap::releaseTexture() {
    for (eRef<eBitmap>& frame : _frames)
        frame->releaseTexture();
}

eBitmap* eIflBitmap::getFrame(eDrawContext* context) {
    return getFrameAt(materialDevice().drawClockTime(context));
}

eBitmap* eIflBitmap::getFrameAt(float time) const {
    // Only a list made by the class factory has no frames: it draws as its own (empty) bitmap.
    if (_frames.isEmpty())
        return const_cast<eIflBitmap*>(this);
    float count = float(_frames.count());
    float t = (time - _startTime) * _speed + _offset;
    float x = std::fmod(t, count);
    if (x < 0.0f)
        x += count;
    // A remainder just below 0 can round up to the count itself when it is added; a time that is
    // not a number shows the first frame.
    int index = x >= 0.0f && x < count ? int(x) : 0;
    if (index >= _frames.count())
        index = _frames.count() - 1;
    return _frames[index];
}

void parseIflFile(eArray<eRef<eBitmap>>& frames, const char* fileName) {
    // The list's folder with its separator; none for a list named without one.
    const char* lastSeparator = nullptr;
    for (const char* c = fileName; *c; ++c)
        if (*c == '\\' || *c == '/')
            lastSeparator = c;
    eString folder = lastSeparator ? eString(fileName, int(lastSeparator - fileName) + 1) : eString();
    std::vector<IflEntry> entries = readIflFile(fileName);
    for (const IflEntry& entry : entries) {
        eRef<eBitmap> picture = loadSharedBitmap((folder + entry.picture).c_str());
        for (int i = 0; i < entry.count; ++i)
            frames.push(picture);
    }
    if (frames.isEmpty())
        eErrorf("%s: list is empty.", fileName);
}

/*
 * Registers eTrack with the class system, archives its fields and prints it on one line.
 */
#include "engine/anim/track.h"

#include "lang/archive.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eTrack, eRefCounter, eCreate<eTrack>, noMsgHandler);

void eTrack::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    // The order of these calls is the stored layout, so moving one would misread existing
    // archives.
    archive.serializeString(_name);
    archive.serialize(_rangeStart);
    archive.serialize(_rangeEnd);
    archive.serialize(_loopMode);
}

void eTrack::dumpLine(std::ostream& os) const {
    // Mode 1 prints "LT: R"; a mode out of range prints no letter.
    os << "("
       << "name: " << _name << ", "
       << "interval: (" << _rangeStart << ", " << _rangeEnd << ")"
       << ", "
       << "LT: ";
    // Only the three modes have a letter.
    if (_loopMode >= LOOP_SINGLE && _loopMode <= LOOP_QUARTZ)
        os << "SRQ"[_loopMode];
    os << ") ";
}

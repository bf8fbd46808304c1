// The archive forms of the messages and boxes. Their bodies belong with the object
// archive; until it exists, using one is a clear fatal error rather than a silently
// empty record.
#include "lang/boxes.h"
#include "lang/msg.h"
#include "platform/fatal_error.h"

namespace {

[[noreturn]] void noArchive(const eObject* object) {
    eErrorf("%s::serialize(): the object archive is not built.", object->getTypeInfo()->name());
}

} // namespace

void eMsg::serialize(Archive&) {
    noArchive(this);
}
void eFloatMsg::serialize(Archive&) {
    noArchive(this);
}
void eStringMsg::serialize(Archive&) {
    noArchive(this);
}
void eBoolMsg::serialize(Archive&) {
    noArchive(this);
}
void eIntMsg::serialize(Archive&) {
    noArchive(this);
}
void eRefMsg::serialize(Archive&) {
    noArchive(this);
}
void eInt::serialize(Archive&) {
    noArchive(this);
}
void eFloat::serialize(Archive&) {
    noArchive(this);
}
void eFloatTriple::serialize(Archive&) {
    noArchive(this);
}

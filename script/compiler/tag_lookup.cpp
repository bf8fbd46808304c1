/*
 * Passes each tag check to the installed link, or to a built-in one that accepts every tag when
 * none is installed; a null tag is asked for as "".
 */
#include "script/compiler/tag_lookup.h"

namespace {

eTagLookupLink theEveryTag;
eTagLookupLink* theInstalledLookup = nullptr;

} // namespace

eTagLookupLink::~eTagLookupLink() = default;

bool eTagLookupLink::hasTag(const char*) {
    return true;
}

eTagLookupLink& tagLookupLink() {
    return theInstalledLookup ? *theInstalledLookup : theEveryTag;
}

eTagLookupLink* setTagLookupLink(eTagLookupLink* link) noexcept {
    eTagLookupLink* previous = theInstalledLookup;
    theInstalledLookup = link;
    return previous;
}

bool tagExists(const char* tag) {
    return tagLookupLink().hasTag(tag ? tag : "");
}

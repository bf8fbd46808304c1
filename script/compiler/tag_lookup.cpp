#include "script/compiler/tag_lookup.h"

namespace {

TagLookup theLookup = nullptr;

} // namespace

TagLookup setTagLookup(TagLookup lookup) noexcept {
    TagLookup previous = theLookup;
    theLookup = lookup;
    return previous;
}

bool tagExists(const char* tag) {
    return !theLookup || theLookup(tag ? tag : "");
}

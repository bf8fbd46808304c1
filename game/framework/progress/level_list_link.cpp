/*
 * Hands out the installed link, or a do-nothing one when none is set, so callers need no null
 * check.
 */
#include "game/framework/progress/level_list_link.h"

namespace {

eLevelListLink theNullLink;
eLevelListLink* theLink = nullptr;

} // namespace

eLevelListLink::~eLevelListLink() = default;
void eLevelListLink::chapterEntered(int) {}

eLevelListLink& levelListLink() {
    return theLink ? *theLink : theNullLink;
}

void setLevelListLink(eLevelListLink* link) {
    theLink = link;
}

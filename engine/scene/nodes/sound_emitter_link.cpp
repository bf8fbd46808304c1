/*
 * Recognises sound emitters by class id and searches scene subtrees for them, descending through
 * groups. Work on an emitter goes through the installed link, or through a link whose methods do
 * nothing, so callers need no null test.
 */
#include "engine/scene/nodes/sound_emitter_link.h"

#include "engine/scene/core/group.h"
#include "lang/registration.h"

bool isSoundEmitter(const eNode* node) {
    static constexpr std::uint32_t EMITTER_CLASS_ID = ClassTable::rowOf("eSndEmiter").classId;
    // Starts at the node's own class and climbs through its parents, so derived emitter classes
    // match too.
    for (const eTypeInfo* type = node->getTypeInfo(); type; type = type->parent())
        if (type->classId() == EMITTER_CLASS_ID)
            return true;
    return false;
}

eNode* findSoundEmitter(eNode* node) {
    if (isSoundEmitter(node))
        return node;
    if (!node->isKindOf(&eGroup::typeInfo))
        return nullptr;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        if (eNode* found = findSoundEmitter(group->child(i)))
            return found;
    return nullptr;
}

void setSoundEmitterFolders(eNode* node, const char* folder) {
    if (isSoundEmitter(node))
        soundEmitterLink().setFolder(node, folder);
    // No return after an emitter: one that is also a group still has its children visited, whereas
    // findSoundEmitter stops at the first match.
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        setSoundEmitterFolders(group->child(i), folder);
}

namespace {

eSoundEmitterLink theNullSoundEmitterLink;
eSoundEmitterLink* theInstalledSoundEmitterLink = nullptr;

} // namespace

eSoundEmitterLink::~eSoundEmitterLink() = default;

void eSoundEmitterLink::uploadSamples(eNode*) {}

void eSoundEmitterLink::setFolder(eNode*, const char*) {}

void eSoundEmitterLink::fillTrackGaps(eNode*, int) {}

eSoundEmitterLink& soundEmitterLink() {
    return theInstalledSoundEmitterLink ? *theInstalledSoundEmitterLink : theNullSoundEmitterLink;
}

// Only the pointer is kept, so the link must outlive its installation.
void setSoundEmitterLink(eSoundEmitterLink* link) {
    theInstalledSoundEmitterLink = link;
}

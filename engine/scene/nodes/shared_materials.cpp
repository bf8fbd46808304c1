/*
 * Hands a material processor to the installed link, or to a do-nothing default when none is
 * installed, so callers need no null check.
 */
#include "engine/scene/nodes/shared_materials.h"

namespace {

eSharedMaterialsLink theNullLink;
eSharedMaterialsLink* theInstalledLink = nullptr;

} // namespace

eSharedMaterialsLink::~eSharedMaterialsLink() = default;

void eSharedMaterialsLink::processMaterials(eMaterialProcessor&) {}

eSharedMaterialsLink& sharedMaterialsLink() {
    return theInstalledLink ? *theInstalledLink : theNullLink;
}

// Keeps a bare pointer and never deletes it; null brings back the default.
void setSharedMaterialsLink(eSharedMaterialsLink* link) {
    theInstalledLink = link;
}

void processSharedMaterials(eMaterialProcessor& processor) {
    sharedMaterialsLink().processMaterials(processor);
}

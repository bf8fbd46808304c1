#include "engine/scene/nodes/shared_materials.h"

namespace {

eSharedMaterialsWalk theWalk = nullptr;

} // namespace

void setSharedMaterialsWalk(eSharedMaterialsWalk walk) {
    theWalk = walk;
}

void processSharedMaterials(eMaterialProcessor& processor) {
    if (theWalk)
        theWalk(processor);
}

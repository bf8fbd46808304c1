/*
 * Joins the scene graph's class records into one list and binds classes to the class table,
 * together with two hooks that loading uses: the creation log for groups and the scene load link.
 */
#include "engine/scene/loading/scene_classes.h"

#include "engine/material/material_classes.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene_core_classes.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "engine/scene/nodes/node_classes.h"
#include "lang/archive_creation_log.h"
#include "lang/registration.h"
#include "script/vocabulary/vocabulary_classes.h"

#include <vector>

namespace {

constexpr eClassRegistration XREF_CLASSES[] = {
    eRegistrationOf<eXRefTarget>(),
    eRegistrationOf<eXRefProxy>(),
    eRegistrationOf<eXRefManager>(),
};

} // namespace

std::span<const eClassRegistration> sceneClassRegistrations() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    static const std::vector<eClassRegistration> all = [] {
        std::vector<eClassRegistration> list;
        // The array is made a span explicitly because a braced list in a range-for needs one
        // element type.
        for (auto part : {sceneCoreClassRegistrations(), nodeClassRegistrations(),
                          std::span<const eClassRegistration>(XREF_CLASSES)})
            list.insert(list.end(), part.begin(), part.end());
        return list;
    }();
    return all;
}

void bindSceneClasses() {
    bindSceneNodeClasses();
    ClassTable::bind(XREF_CLASSES);
    // loadedMeshesFromLog draws on this log and accepts only group roots, hence the group type
    // here.
    watchArchiveCreations(&eGroup::typeInfo);
    installSceneLoadLink();
}

void bindSceneArchiveClasses() {
    bindScriptVocabularyClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
}

/*
 * Holds the registration records of the scene-graph classes in one constant table and hands them,
 * with those of neighbouring libraries, to the class table. The two bind functions are nested: the
 * archive one calls the scene one, which in turn binds the animation and world classes. Nothing is
 * registered here; binding has to be finished before the caller registers the table.
 */
#include "engine/scene/scene_classes.h"

#include "engine/anim/anim_classes.h"
#include "engine/material/material_classes.h"
#include "engine/scene/action_table.h"
#include "engine/scene/anim_billboard.h"
#include "engine/scene/billboard.h"
#include "engine/scene/camera.h"
#include "engine/scene/camera_ctrl.h"
#include "engine/scene/camera_zone_packet.h"
#include "engine/scene/cyl_node.h"
#include "engine/scene/environment.h"
#include "engine/scene/forest.h"
#include "engine/scene/geometry.h"
#include "engine/scene/geometry_classes.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_classes.h"
#include "engine/scene/multi_transform.h"
#include "engine/scene/observer.h"
#include "engine/scene/proxy.h"
#include "engine/scene/scene.h"
#include "engine/scene/static_switch.h"
#include "engine/scene/traversal.h"
#include "engine/scene/ws_group.h"
#include "engine/scene/xref.h"
#include "engine/scene/zone.h"
#include "engine/world/world_classes.h"
#include "lang/registration.h"
#include "script/vocabulary/vocabulary_classes.h"

namespace {

// clang-format off
constexpr eClassRegistration SCENE_CLASSES[] = {
    eRegistrationOf<eNode>(),
    eRegistrationOf<eGroup>(),
    eRegistrationOf<eTransform>(),
    eRegistrationOf<ePivot>(),
    eRegistrationOf<eScene>(),
    eRegistrationOf<eObserver>(),
    eRegistrationOf<eCamera>(),
    eRegistrationOf<eEnvironment>(),
    eRegistrationOf<eLight>(),
    eRegistrationOf<eDirectionalLight>(),
    eRegistrationOf<eOmniLight>(),
    eRegistrationOf<eAmbientLight>(),
    eRegistrationOf<eCameraCtrl>(),
    eRegistrationOf<eProxy>(),
    eRegistrationOf<eTraverseMsg>(),
    eRegistrationOf<eGeometry>(),
    eRegistrationOf<eStaticSwitch>(),
    eRegistrationOf<eWSGroup>(),
    eRegistrationOf<eWSGroupCtrl>(),
    eRegistrationOf<eBillboard>(),
    eRegistrationOf<eMultiTransform>(),
    eRegistrationOf<eXRefTarget>(),
    eRegistrationOf<eXRefProxy>(),
    eRegistrationOf<eXRefManager>(),
    eRegistrationOf<eAnimBillboardTarget>(),
    eRegistrationOf<eAnimBillboardProxy>(),
    eRegistrationOf<eActionTable>(),
    eRegistrationOf<eALZoneSensor>(),
    eRegistrationOf<eZone>(),
    eRegistrationOf<eBoxZone>(),
    eRegistrationOf<eCameraZonePacket>(),
    eRegistrationOf<eCylNode>(),
    eRegistrationOf<eForest>(),
};
// clang-format on

} // namespace

// The span views the constant array, which lives as long as the program, so callers may keep it.
// Its length comes from the array, so a record added there is bound with no other change here.
std::span<const eClassRegistration> sceneClassRegistrations() {
    return SCENE_CLASSES;
}

// Brings the animation and world classes along, so a caller need not bind those two groups itself.
void bindSceneClasses() {
    bindAnimClasses();
    bindWorldClasses();
    ClassTable::bind(sceneClassRegistrations());
}

void bindSceneArchiveClasses() {
    bindScriptVocabularyClasses();
    // Covers the scene, animation and world records in one call; the material, geometry and mesh
    // tables are then bound one by one.
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
}

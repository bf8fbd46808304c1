/*
 * Lists the scene node classes in one constant table and binds them to the class table.
 * bindSceneNodeClasses() is the entry point: it binds the core scene classes, installs the level
 * mesh link and then hands over the whole list, which nodeClassRegistrations() also gives to other
 * callers.
 */
#include "engine/scene/nodes/node_classes.h"

#include "engine/scene/core/scene_core_classes.h"
#include "engine/scene/nodes/action_table.h"
#include "engine/scene/nodes/alternative_projection.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/fog_env.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/multi_transform.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/npc_map.h"
#include "engine/scene/nodes/ode_tri_meshes.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/static_switch.h"
#include "engine/scene/nodes/touch_sensor.h"
#include "engine/scene/nodes/ws_group.h"
#include "engine/scene/nodes/zone.h"
#include "lang/registration.h"

namespace {

// clang-format off
constexpr eClassRegistration NODE_CLASSES[] = {
    eRegistrationOf<eCamera>(),
    eRegistrationOf<eEnvironment>(),
    eRegistrationOf<eLight>(),
    eRegistrationOf<eDirectionalLight>(),
    eRegistrationOf<eOmniLight>(),
    eRegistrationOf<eAmbientLight>(),
    eRegistrationOf<eProxy>(),
    eRegistrationOf<eAlternativeProjection>(),
    eRegistrationOf<eDepthless>(),
    eRegistrationOf<eGeometry>(),
    eRegistrationOf<eStaticSwitch>(),
    eRegistrationOf<eWSGroup>(),
    eRegistrationOf<eWSGroupCtrl>(),
    eRegistrationOf<eBillboard>(),
    eRegistrationOf<eMultiTransform>(),
    eRegistrationOf<eAnimBillboardTarget>(),
    eRegistrationOf<eAnimBillboardProxy>(),
    eRegistrationOf<eActionTable>(),
    eRegistrationOf<eALZoneSensor>(),
    eRegistrationOf<eZone>(),
    eRegistrationOf<eBoxZone>(),
    eRegistrationOf<eTouchSensor>(),
    eRegistrationOf<eCameraZonePacket>(),
    eRegistrationOf<eCylNode>(),
    eRegistrationOf<eSphNode>(),
    eRegistrationOf<eForest>(),
    eRegistrationOf<eFogEnv>(),
    eRegistrationOf<eBezierSplineNode>(),
    eRegistrationOf<ePathConstrainCtrl>(),
    eRegistrationOf<ePathCamCtrl>(),
    eRegistrationOf<eNaviMesh>(),
    eRegistrationOf<eNaviPoint>(),
    eRegistrationOf<eNPCMapGroupManager>(),
    eRegistrationOf<eNPCMap>(),
};
// clang-format on

} // namespace

// The span points into a constant array with static lifetime, so it can be kept for the whole run.
// A new node class needs its header included above and a line in the array to be bound here; the
// length of the span follows by itself.
std::span<const eClassRegistration> nodeClassRegistrations() {
    return NODE_CLASSES;
}

// Core classes go first because the node classes build on them, as eNaviMesh does on eNode. Keep
// that order when adding a step.
void bindSceneNodeClasses() {
    bindSceneCoreClasses();
    installOdeLevelMeshLink();
    ClassTable::bind(nodeClassRegistrations());
}

/*
 * Turns the movement of foot bones into ground prints, surface particles and water effects. begin
 * builds a ring of prints and looks up or loads what the later calls use; update then compares
 * bone heights with the previous frame and hands a foot that has just come down to emitParticles,
 * which the addFoot messages also reach directly. That method goes from water test to ground kind
 * to print placement and may stop at several points on the way. Foot and body tests share one
 * water trace object, so its results have to be read before the next test. restart takes the
 * prints out of the scene but keeps the ring, while end releases it.
 */
#include "particle/foot_prints.h"

#include "data/global_settings.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/tex_coord_tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/surface_material.h"
#include "gadgets/hero/edge_detector.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "particle/effect_containers.h"
#include "particle/particle_emiter.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eFootPrints, Gadget, eCreate<eFootPrints>, eFootPrints::meta);

namespace {

// The group is looked up by this name in the scene, so gadgets in one scene share it.
constexpr const char* PRINT_GROUP_NAME = "$footPrintsGroup";
constexpr const char* TERRAIN_SHADER = "Terrain3+s_RGB";
// 16-bit angle units a radian.
constexpr float ANGLE_UNITS = 10430.378f;

// Null and nodes that are not transforms count as standing at the origin, so begin works without
// an owner.
eSRP worldOf(eNode* node) {
    if (node && node->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(node)->getWorldSRP();
    return eSRP::identity();
}

// Channel 0 is the low byte: for 0x00336699, channel 0 is 0x99 and channel 1 is 0x66.
std::uint32_t channel(std::uint32_t colour, int i) {
    return colour >> (8 * i) & 0xFF;
}

// The layer's colour at uv; a missing layer reads opaque white like a layer without a bitmap.
std::uint32_t sampleLayer(const eMaterial& material, int layer, const ePoint2& uv) {
    // White counts as bright and not dark in terrainRow, so missing layers give snow above speed
    // 24 and sand below it.
    if (layer >= material.layers.count() || !material.layers[layer])
        return 0xFFFFFFFFu;
    return material.layers[layer]->sample(uv.x, uv.y);
}

// A console line, not the debug log: the surface choice is meant to be watched while playing.
void logSurface(const char* text) {
    if (infoMessagesEnabled)
        std::printf("%s\n", text);
}

} // namespace

eFootPrints::eFootPrints() = default;

eFootPrints::~eFootPrints() = default;

int eFootPrints::rowOf(std::uint32_t stepSurface) noexcept {
    // The whole value is compared, not single bits, so a step value that combines surfaces falls
    // to the default and plays nothing.
    switch (stepSurface) {
    case eSurfaceMaterial::SNOW:
        return ROW_SNOW;
    case eSurfaceMaterial::SAND:
        return ROW_SAND;
    case eSurfaceMaterial::GRASS:
        return ROW_GRASS;
    case eSurfaceMaterial::WOOD:
        return ROW_WOOD;
    case eSurfaceMaterial::STONE:
        return ROW_STONE;
    case eSurfaceMaterial::METAL:
        return ROW_METAL;
    default:
        return -1;
    }
}

// The order of the tests decides: water wins over everything, then bright at speed, then dark.
// With layer4 0x50 (80, over 64) and layer3 0, speed 30 gives snow, 20 gives grass and 10 gives
// -1. A bright layer at low speed is judged by layer3 alone.
int eFootPrints::terrainRow(std::uint32_t layer4, std::uint32_t layer3, float speed, bool inWater) noexcept {
    const bool bright = channel(layer4, 0) > 64 || channel(layer4, 1) > 64 || channel(layer4, 2) > 64;
    const bool dark = channel(layer3, 0) < 16 && channel(layer3, 1) < 16;
    if (inWater)
        return ROW_METAL;
    if (bright && speed > 24.0f)
        return ROW_SNOW;
    if (dark && speed > 16.0f)
        return ROW_GRASS;
    if (dark)
        return -1;
    return ROW_SAND;
}

Actor* eFootPrints::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Taken before anything is loaded, so the print group below goes into the scene that was
    // current on entry.
    eScene* scene = eScene::current();

    eRef<eRefCounter> loaded;
    try {
        loaded = theFactory.getUnique(meshName.c_str(), loadObjectProxy);
    } catch (const eFileNotFoundException&) {
        loaded = nullptr;
    }
    eNode* loadedMesh = loaded && loaded->isKindOf(&eNode::typeInfo)
                            ? findNode(static_cast<eNode*>(loaded.get()), &eTriMesh::typeInfo)
                            : nullptr;
    // The code below uses the mesh without another test, so it relies on errorf not returning. A
    // missing file and a file without a tri-mesh both end here.
    if (!loadedMesh)
        errorf("eFootPrints: no tri-mesh in \"objects/%s\".", meshName.c_str());
    // The ALBox and flag changes are made on a clone, which leaves the loaded mesh as it was.
    eCloner meshCloner;
    eRef<eNode> mesh(static_cast<eNode*>(meshCloner.clone(loadedMesh)));
    mesh->setALBox(nullptr);
    eRef<eTransform> print(new eTransform(eString("footprintXform")));
    print->attachChild(mesh.get());
    print->setFlags(eNode::TRANSIENT, true);
    mesh->setFlags(eNode::TRANSIENT, true);

    prints.clear();
    const eSRP ownerWorld = worldOf(owner);
    // Each copy starts at the owner's place; emitParticles overwrites the whole transform, scale
    // included, when it lays the print.
    for (int i = 0; i < numPrints; ++i) {
        eCloner cloner;
        eRef<eTransform> copy(static_cast<eTransform*>(cloner.clone(print.get())));
        eSRP srp = copy->getLocalSRP();
        srp.position = ownerWorld.position;
        srp.scale = ownerWorld.scale;
        srp.rotation = ownerWorld.rotation;
        copy->setSRP(srp);
        copy->markBoundDirty();
        prepareSceneForDrawing(copy.get());
        prints.pushRef(copy);
    }
    // The template joins its own copies, so the ring holds numPrints + 1 entries, 21 for the
    // default of 20, and is not empty even when numPrints is 0.
    prints.pushRef(print);

    for (int i = 0; i < FEET; ++i) {
        bones[i] = nullptr;
        // A foot without a bone name stays null and is thereby switched off: checkFeet skips it,
        // emitParticles returns at once and loadParticle refuses the null parent.
        if (boneName[i].isEmpty())
            continue;
        eNode* found = owner ? findNodeByNameAndType(owner, boneName[i], &eTransform::typeInfo) : nullptr;
        if (!found)
            eErrorfAt(eErrorSite{"FootPrints", __LINE__}, "eFootPrints: actor %s: node \"%s\" not found.",
                      owner ? owner->getName().c_str() : "", boneName[i].c_str());
        bones[i] = static_cast<eTransform*>(found);
    }

    for (int i = 0; i < FEET; ++i) {
        waterMarks[i] = nullptr;
        if (!owner)
            continue;
        eRef<eTransform> mark(new eTransform);
        owner->attachChild(mark.get());
        waterMarks[i] = mark.get();
        eRef<ePivot> pivot(new ePivot);
        // The pivot does not inherit the owner's transform, so emitParticles can give the mark
        // below it a world position directly.
        pivot->setFlags(eNode::INHERIT_SRP, false);
        pivot->markBoundDirty();
        pivot->setName(eString("pivot of "));
        owner->attachChild(pivot.get());
        pivot->attachChild(mark.get());
    }

    // Indexed by Row, so the names must stand in the order of the enum.
    const eString* names[ROWS] = {&snowParticleName, &sandParticleName,  &grassParticleName,
                                  &woodParticleName, &stoneParticleName, &metalParticleName};
    // Loaded in this order so that the emitters hang under a bone in a fixed order.
    const Row order[ROWS] = {ROW_SAND, ROW_GRASS, ROW_WOOD, ROW_STONE, ROW_SNOW, ROW_METAL};
    for (int i = 0; i < FEET; ++i)
        for (Row row : order) {
            if (names[row]->isEmpty())
                continue;
            // The metal row also serves as the water row, since terrainRow returns it for a foot
            // in water. Its emitters therefore hang under the mark that is moved to the water
            // surface, not under the bone.
            eNode* parent = row == ROW_METAL ? static_cast<eNode*>(waterMarks[i]) : bones[i];
            emitters[row][i] = loadParticle(*names[row], parent);
        }

    history = nullptr;
    // Without a history emitParticles skips that stage and takes the ground kind from the traced
    // material alone.
    if (!isNetClientMachine() && canUseHistory && owner)
        history = static_cast<eHistory*>(owner->findGadget(&eHistory::typeInfo));

    printGroup = nullptr;
    if (scene) {
        eNode* found = scene->findChild(eString(PRINT_GROUP_NAME));
        // A node of that name that is not a group is left alone and a new group is added. The
        // scene owns the group; printGroup is only a plain pointer to it.
        if (found && found->isKindOf(&eGroup::typeInfo)) {
            printGroup = static_cast<eGroup*>(found);
        } else {
            eRef<eGroup> group(new eGroup(eString(PRINT_GROUP_NAME)));
            scene->attachChild(group.get());
            printGroup = group.get();
        }
    }
    horse = owner ? static_cast<eOde_horse*>(owner->findGadget(&eOde_horse::typeInfo)) : nullptr;
    return result;
}

eParticleEmiter* eFootPrints::loadParticle(const eString& name, eNode* parent) {
    if (!parent || !parent->isKindOf(&eGroup::typeInfo))
        return nullptr;
    const eString path = eString("particle/") + name;
    eRef<eRefCounter> loaded;
    try {
        loaded = theFactory.getUnique(path.c_str(), loadGroupFromFile);
    } catch (const eFileNotFoundException&) {
        loaded = nullptr;
    }
    // An absent file was turned into null above, so it is reported here with the same message as a
    // file of the wrong kind.
    if (!loaded || !loaded->isKindOf(&eParticleEmiter::typeInfo))
        errorf("eFootPrints: \"%s\" holds no particle emitter.", path.c_str());
    auto* emitter = static_cast<eParticleEmiter*>(loaded.get());
    static_cast<eGroup*>(parent)->attachChild(emitter);
    return emitter;
}

void eFootPrints::playSurfaceParticle(std::uint32_t stepSurface, int foot) {
    const int row = rowOf(stepSurface);
    // The row is tested first because -1 must not index the array. The emitter is null where no
    // particle name was set or the foot has no bone.
    if (row >= 0 && emitters[row][foot])
        emitters[row][foot]->restartThenPlay();
}

bool eFootPrints::traceWater(eNode* node, ePoint3& waterPoint) {
    waterTrace.reset();
    waterTrace.setSegment(worldOf(node).position, -64.0f, 128.0f, 0.0f);
    waterTrace.skipWater = false;
    waterTrace.skipHurt = true;
    waterTrace.skipOther = true;
    waterTrace.findAll = true;
    if (Actor* actor = owner(); actor && actor->getALBox())
        waterTrace.iterateColliders(actor->getALBox());
    // Written even when the result is false, so callers must look at the result before using the
    // point.
    waterPoint = waterTrace.upperPoint;
    // The test against -1 has to come first: cast to unsigned, -1 has all bits set and would pass
    // as water.
    return waterTrace.upperKind != -1 && (std::uint32_t(waterTrace.upperKind) & eSurfaceMaterial::WATER) != 0;
}

// Handles one step of one foot. Each early return leaves the ring and lastPrintPos untouched,
// though particles may already have been started by then.
void eFootPrints::emitParticles(int foot) {
    eTransform* bone = bones[foot];
    Actor* actor = owner();
    if (!bone || !actor)
        return;
    const eSRP ownerWorld = actor->getWorldSRP();
    const float s2 = actor->motionVector.dot(actor->motionVector);

    ePoint3 waterPoint;
    const bool inWater = traceWater(bone, waterPoint);
    // Stored before the returns below, so the under-water count is right even for a step that lays
    // no print.
    underWater[foot] = inWater ? 1 : 0;
    if (inWater && waterMarks[foot]) {
        eTransform* mark = waterMarks[foot];
        mark->setSRP(eSRP(1.0f, eQuat::identity(), waterPoint));
        mark->markBoundDirty();
        // Faster steps make a stronger splash: speed 30 gives 0.75, used as alpha, while the scale
        // is held to at least 0.8. Speed 10 gives 0.25, raised to 0.5.
        const float s = std::clamp(std::sqrt(s2) / 40.0f, 0.5f, 1.0f);
        mark->setAlpha(s);
        eSRP srp = mark->getLocalSRP();
        srp.scale = std::clamp(s, 0.8f, 0.9f);
        mark->setSRP(srp);
    }

    if (history) {
        if (!history->getGroundNode() || !history->groundMaterial)
            return;
        const std::uint16_t step = history->groundMaterial->step;
        playSurfaceParticle(step, foot);
        // Other surfaces get their particle but no print.
        if (!(step & (eSurfaceMaterial::SNOW | eSurfaceMaterial::SAND)))
            return;
    }

    // Measured between owner positions, not feet. The counter lets three attempts through near the
    // last print and stops the fourth; moving 16 units away clears it. An attempt counts even if
    // the ground trace then misses.
    const float d = (lastPrintPos - ownerWorld.position).length();
    if (d < CLOSE_DISTANCE) {
        if (closePrints++ >= CLOSE_ATTEMPTS)
            return;
    } else {
        closePrints = 0;
    }

    const ePoint3 from = bone->getWorldSRP().position + ePoint3(0.0f, 0.0f, 16.0f);
    const ePoint3 to = bone->getWorldSRP().position - ePoint3(0.0f, 0.0f, 32.0f);
    eTexCoordTracer tracer(GROUND_KIND);
    tracer.findAll = true;
    const float length = (to - from).length();
    // With no box to trace, the distance equals the full length and the test below rejects it as a
    // miss.
    const float distance = actor->getALBox() ? tracer.traceDistance(actor->getALBox(), from, to) : length;
    if (!tracer.hitNode || !tracer.hitMaterial || !(distance < length))
        return;
    // The tracer fills its hit point only for textured geometry; the distance holds for all.
    const ePoint3 hit = from + (to - from) * (distance / length);
    const eMaterial& material = *tracer.hitMaterial;

    const bool terrain = material.shaderData && material.shaderData->description &&
                         strEqualNoCase(material.shaderData->description->name.c_str(), TERRAIN_SHADER);
    if (!terrain) {
        playSurfaceParticle(material.surface.step, foot);
    } else {
        const ePoint2 uv = tracer.texCoords[1];
        const int row =
            terrainRow(sampleLayer(material, 4, uv), sampleLayer(material, 3, uv), std::sqrt(s2), inWater);
        // Indexed by Row. The null entries are for wood and stone, which terrainRow does not
        // return; a new result there needs a text here.
        static const char* const LOG[ROWS] = {"emitParticles: SST_SNOW",
                                              "emitParticles: SST_SAND",
                                              "emitParticles: SST_GRASS",
                                              nullptr,
                                              nullptr,
                                              "emitParticles: SST_METAL"};
        logSurface(row < 0 ? "none (emitParticles)" : LOG[row]);
        if (row >= 0 && emitters[row][foot])
            emitters[row][foot]->restartThenPlay();
    }

    // The offsets are in the owner's frame and turn with it; the print then sits 4 units above the
    // hit point.
    const ePoint3 o = ownerWorld.rotation.rotate(ePoint3(offsetX, offsetY, 0.0f));
    const ePoint3 p(hit.x + o.x, hit.y + o.y, hit.z + 4.0f);
    ePoint3 n = tracer.normal;
    // A triangle facing down would tilt the print upside down, so its normal is turned to point
    // up.
    if (n.z < 0.0f)
        n = -n;
    // Splits the slope into a turn about y and one about x. A flat normal (0, 0, 1) gives zero for
    // both and leaves the owner's rotation; a 45 degree slope along x gives about -8192 units, an
    // eighth of a turn.
    eQuat q1 =
        eQuat::fromAxisAngle16(ePoint3(0.0f, 1.0f, 0.0f), std::int32_t(-std::atan2(n.x, n.z) * ANGLE_UNITS));
    eQuat q2 = eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f),
                                      std::int32_t(std::atan2(n.y, std::fabs(n.z)) * ANGLE_UNITS));
    q1.normalize();
    q2.normalize();

    // Guards the modulo below against a zero count, as after end has cleared the ring.
    if (prints.isEmpty())
        return;
    // begin does not reset the index, so it may lie beyond a ring that was rebuilt smaller.
    nextPrint %= prints.count();
    eTransform* print = prints[nextPrint].get();
    eSRP placed(1.0f, (ownerWorld.rotation * q1) * q2, p);
    print->setSRP(placed);
    print->markBoundDirty();

    // A print on an object hangs under that object's transform and moves with it; ground directly
    // under the scene, or with no transform above, uses the shared group.
    eTransform* above = tracer.hitNode->getParentTransform();
    eGroup* parent = above;
    if (!above || above == eScene::current())
        parent = printGroup;
    // The placement is in world space, so it is converted to the space of the transform above.
    if (above)
        print->setSRP(placed.mulInverse(above->getWorldSRP()));
    print->setFlags(eNode::UPDATE, false);
    if (parent)
        parent->attachChild(print);
    print->setFlags(eNode::UPDATE, false);

    nextPrint = (nextPrint + 1) % prints.count();
    lastPrintPos = ownerWorld.position;
}

void eFootPrints::checkFeet() {
    Actor* actor = owner();
    if (!actor)
        return;
    const eSRP inverse = actor->getWorldSRP().inverse();
    for (int i = 0; i < FEET; ++i) {
        if (!bones[i])
            continue;
        const float h = inverse.transformPoint(bones[i]->getWorldSRP().position).z;
        // Only the downward crossing counts: 7 then 4 fires, 4 then 3 does not. The height is
        // taken in the owner's frame, so slopes and jumps of the whole actor do not matter.
        if (h < STEP_HEIGHT && prevHeight[i] >= STEP_HEIGHT)
            emitParticles(i);
        prevHeight[i] = h;
    }
}

void eFootPrints::updateWaterFX() {
    Actor* actor = owner();
    if (!waterFX || !actor)
        return;
    ePoint3 waterPoint;
    if (!traceWater(actor, waterPoint)) {
        // Leaving the water clears the timer, so the effect waits out the full interval on the
        // next entry.
        waterTimer = 0.0f;
        return;
    }
    eSRP at(1.0f, actor->getLocalSRP().rotation, waterPoint);
    if (horse) {
        const float a = horse->getSpineAngle();
        // The effect follows the bend of the horse's spine: the yaw is reduced by the spine angle
        // and the point moved along the new heading. An angle of 0.5 gives an offset of (40, 80)
        // before rotation.
        at.rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, quatYaw(at.rotation) - a);
        at.position += at.rotation.rotate(ePoint3(a * 80.0f, 80.0f, 0.0f));
    }
    // The step is added after the test, and the test is strict. With timeFire 1 and steps of 1,
    // the first effect comes on the third frame in water and then on every second one.
    if (waterTimer > timeFire) {
        // The cast relies on meta, which declares the property with eAddFX's type.
        static_cast<eAddFX*>(waterFX)->playAtSRP(at);
        waterTimer = 0.0f;
    }
    eScene* scene = eScene::current();
    waterTimer += scene ? scene->animation()->frameStep() : 0.0f;
}

void eFootPrints::update(eAnimate*) {
    checkFeet();
    updateWaterFX();
}

// The array keeps its references, so the prints survive and can be laid again.
void eFootPrints::detachPrints() {
    for (const eRef<eTransform>& print : prints)
        if (print->getParent())
            print->detach();
}

void eFootPrints::restart() {
    detachPrints();
    for (int i = 0; i < FEET; ++i) {
        // Far below STEP_HEIGHT, so a foot already on the ground does not fire on the first frame;
        // it has to rise first.
        prevHeight[i] = -100.0f;
        underWater[i] = 0;
    }
    waterTimer = 0.0f;
    // So far away that the next attempt counts as distant, which also clears closePrints.
    lastPrintPos = ePoint3(0.0f, 0.0f, -1e12f);
}

void eFootPrints::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    // Has to come before the clear: a laid print is also held by its parent and would otherwise
    // stay in the scene.
    detachPrints();
    prints.clear();
    for (auto& row : emitters)
        for (eRef<eParticleEmiter>& e : row) {
            if (e && e->getParent())
                e->detach();
            e = nullptr;
        }
}

// The flags change only when a foot steps down or on restart, so a lifted foot keeps the value of
// its last step.
int eFootPrints::getUnderWaterCount() {
    int count = 0;
    for (std::uint8_t u : underWater)
        count += u == 1 ? 1 : 0;
    return count;
}

int eFootPrints::meta(eObject* object, eMsg* msg) {
    using F = eFootPrints;
    const eString& name = msg->name();
    auto* self = static_cast<F*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        static const char* const BONES[FEET] = {"boneName1", "boneName2", "boneName3", "boneName4"};
        // The names are consecutive elements of one array, so each offset is the array's offset
        // plus i times the element size.
        for (int i = 0; i < FEET; ++i)
            e->enumStringProp(BONES[i], propertyOffset(&F::boneName) + i * int(sizeof(eString)), "");
        e->enumStringProp("meshName", propertyOffset(&F::meshName), "footPrint.ar");
        e->enumStringProp("grassParticleName", propertyOffset(&F::grassParticleName), "");
        e->enumStringProp("woodParticleName", propertyOffset(&F::woodParticleName), "");
        e->enumStringProp("stoneParticleName", propertyOffset(&F::stoneParticleName), "");
        e->enumStringProp("snowParticleName", propertyOffset(&F::snowParticleName), "");
        e->enumStringProp("sandParticleName", propertyOffset(&F::sandParticleName), "");
        e->enumStringProp("metalParticleName", propertyOffset(&F::metalParticleName), "");
        e->enumIntProp("numPrints", propertyOffset(&F::numPrints), 20);
        e->enumFloatProp("offsetX", propertyOffset(&F::offsetX), 0.0f);
        e->enumFloatProp("offsetY", propertyOffset(&F::offsetY), 0.0f);
        e->enumFloatProp("timeFire", propertyOffset(&F::timeFire), 1.0f);
        e->enumBoolProp("canUseHistory", propertyOffset(&F::canUseHistory), true);
        e->enumGadgetProp("waterFX", propertyOffset(&F::waterFX), &eAddFX::typeInfo);
        e->enumMessage("addFoot1", nullptr);
        e->enumMessage("addFoot2", nullptr);
        enumNativeMethod<F>(e, "getUnderWaterCount", &F::getUnderWaterCount, ST_INT, {});
    } else if (self) {
        // Lays a print at once, without the height test of checkFeet. Only the first two feet can
        // be reached this way.
        if (name == "addFoot1" || name == "addFoot2") {
            self->emitParticles(name == "addFoot1" ? 0 : 1);
            return 1;
        }
        if (name == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo)) {
            // Visits the whole ring, including prints not currently attached to the scene.
            if (eTraverseAction2* action = static_cast<eTraverseMsg*>(msg)->action)
                for (const eRef<eTransform>& print : self->prints)
                    print->traverse(*action);
            return 1;
        }
    }
    // The enum branch also ends up here, so the base class can handle that message after the
    // properties above are listed.
    return Gadget::typeInfo.handler()(object, msg);
}

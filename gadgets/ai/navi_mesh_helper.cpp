/*
 * Ties an enemy to the navigation mesh and to the player hero its group follows. begin looks up
 * the group control that update depends on, and restart puts the actor on the mesh through the
 * locator. Each update renews the group membership, publishes the hero's mesh position in
 * theLeaderLocation, tests the hero against the border of that triangle and reports changes back
 * to the group control. A timer for scripts runs beside this and needs no leader.
 */
#include "engine/navi/navi_world.h"
#include "engine/scene/nodes/navi_point.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eNaviMeshHelper, Gadget, eCreate<eNaviMeshHelper>, eNaviMeshHelper::meta);

namespace {

// The message for the level designer when a level has no navigation meshes.
constexpr const char* NO_NAVI_MESH = "U\xbf"
                                     "ycie eNaviMeshHelper/eFlockEx wymaga\n    zbudowania w planszy "
                                     "naviMesh'a.\n\nNaviMesh'e tworz\xb9 si\xea "
                                     "z mesh'\xf3w o nazwie zaczynaj\xb9"
                                     "cej si\xea od \"naviMesh\".\n\nGra nie mo\xbf"
                                     "e by\xe6 kontynuawana. Musisz "
                                     "to poprawi\xe6.\n";

constexpr std::uint16_t NO_COLLIDE_AI = 0x40;

ePoint3 vertexOf(const eNaviMesh& mesh, int index) {
    const ePoint4& v = mesh.vertex(index);
    return ePoint3(v.x, v.y, v.z);
}

} // namespace

Actor* eNaviMeshHelper::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    history.assign(std::size_t(historySize > 0 ? historySize : 0), ePoint3(0.0f, 0.0f, 0.0f));
    historyNext = 0;
    // Given a state, the group control is looked for there; the owner is searched only when there
    // is no state.
    Gadget* ctrl = state ? findGadget(state, &eGroupCtrl::typeInfo)
                         : (owner ? owner->findGadget(&eGroupCtrl::typeInfo) : nullptr);
    if (!ctrl)
        errorf("eGroupCtrl not found.");
    groupCtrl = static_cast<eGroupCtrl*>(ctrl);
    if (theNaviWorld.meshCount() == 0)
        errorf("%s", NO_NAVI_MESH);
    return result;
}

void eNaviMeshHelper::end(Actor* owner, State* state) {
    history.clear();
    groupCtrl = nullptr;
    Gadget::end(owner, state);
}

void eNaviMeshHelper::restart() {
    Actor* me = owner();
    if (me) {
        me->setNoCollideFlags(std::uint16_t(me->getNoCollideFlags() | NO_COLLIDE_AI));
        locator.place(me->getWorldSRP().position);
        eSRP srp = me->getLocalSRP();
        srp.position = locator.pos;
        me->setSRP(srp);
        me->markBoundDirty();
    }
    flockFlag = 0;
    flockIndex = -1;
    historyNext = 0;
    std::fill(history.begin(), history.end(), ePoint3(0.0f, 0.0f, 0.0f));
    flockScale = 1.0f;
    flockCounter = 1;
    // The hero only stands in as leader until the first update with a group control asks for the
    // group's own.
    leader = lastLeader = runtimeLink().currentHero();
    zoneDistance = 0.0f;
    timerElapsed = -1.0f;
    heroInZone = true;
    naviPoint = nullptr;
}

// Measures the leader against those edges of its triangle whose tri.at entry is the triangle's own
// index. The answer is false unless the leader's triangle is known and lies on this enemy's mesh.
bool eNaviMeshHelper::zoneTest() {
    const eLeaderLocation& at = theLeaderLocation;
    if (at.triangle < 0 || !locator.mesh || at.mesh != locator.mesh || !leader)
        return false;
    const eNaviMesh& mesh = *at.mesh;
    if (at.triangle >= mesh.numTris())
        return false;
    const NaviTri& tri = mesh.tri(at.triangle);
    const ePoint3 p = leader->getWorldSRP().position;
    bool anyNegative = false;
    float smallestNegative = 0.0f;
    float last = 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (tri.at[k] != at.triangle)
            continue;
        ePoint3 a = vertexOf(mesh, tri.ia[k]), b = vertexOf(mesh, tri.ia[(k + 1) % 3]);
        float nx = a.y - b.y, ny = b.x - a.x;
        float length = std::sqrt(nx * nx + ny * ny);
        // Signed distance from the edge line in the xy plane, positive to the left of a towards b.
        // For a = (0, 0) and b = (10, 0), the point (3, 4) gives 4 and (3, -2) gives -2. An edge
        // shorter than 0.001 counts as 0 to avoid dividing by almost nothing.
        float d = length < 0.001f ? 0.0f : (nx * (p.x - a.x) + ny * (p.y - a.y)) / length;
        last = d;
        if (d < 0.0f && (!anyNegative || d < smallestNegative)) {
            smallestNegative = d;
            anyNegative = true;
        }
    }
    // One negative edge is enough to be outside, and the most negative distance is kept. A
    // triangle with no measured edge leaves 0, which counts as inside.
    zoneDistance = anyNegative ? smallestNegative : last;
    return zoneDistance >= 0.0f;
}

void eNaviMeshHelper::update(eAnimate* animation) {
    Actor* me = owner();
    if (!me || !groupCtrl)
        return;
    Actor* previous = leader;
    int g = groupCtrl->updateMembership(locator.mesh);
    if (g < 0) {
        leader = nullptr;
    } else {
        leader = theGroupManager.playerHero(g);
        eGroupNavigation::Location at = theGroupManager.groupLocation(g);
        // The location is shared by all helpers, so it must be written before zoneTest reads it in
        // this same update; otherwise the test could use another group's hero.
        theLeaderLocation.mesh = at.mesh;
        theLeaderLocation.triangle = at.triangle;
    }
    if (leader) {
        lastLeader = leader;
        bool inZone = zoneTest();
        // A new leader is reported even if the zone answer stays the same, since the attack rank
        // depends on the distance to the hero.
        if (inZone != heroInZone || leader != previous) {
            heroInZone = inZone;
            groupCtrl->setInZone(inZone);
            groupCtrl->checkAttackRank();
        }
    }
    // A negative timerElapsed means the timer is off, and a negative timeLimit, the default, lets
    // it run without an event. The step's absolute value keeps time moving forward when the
    // animation steps backwards.
    if (timerElapsed >= 0.0f) {
        timerElapsed += std::fabs(animation ? animation->frameStep() : 0.0f);
        if (timeLimit >= 0.0f && timeLimit <= timerElapsed)
            sendMsg(me, "timeElapsed");
    }
}

bool eNaviMeshHelper::status(const eString& name, eObject* argument) {
    if (name == "isTimerEnabled")
        return timerElapsed >= 0.0f;
    return Gadget::status(name, argument);
}

// The point is stored before the message goes out, so it is already in place for whoever handles
// it.
void eNaviMeshHelper::gotoNaviPoint(eTransform* point) {
    naviPoint = point;
    if (owner())
        sendMsg(owner(), "gotoNaviPtFromNmh");
}

// Returns how far the actor is from the mesh position the locator found. The actor itself isn't
// moved, only the locator.
float eNaviMeshHelper::naviLocatorInit() {
    Actor* me = owner();
    if (!me)
        return 0.0f;
    const ePoint3 at = me->getLocalSRP().position;
    locator.place(at);
    flockIndex = -1;
    return (locator.pos - at).length();
}

void eNaviMeshHelper::setCurrentSRPAsInitial() {
    if (Actor* me = owner())
        me->setInitialSRP(me->getLocalSRP());
    initialMesh = locator.mesh;
    initialTriangle = locator.triangle;
}

void eNaviMeshHelper::rotateAbout(const ePoint3& axis, float degrees) {
    Actor* me = owner();
    if (!me)
        return;
    // The factor turns degrees into radians: 90 degrees add about 1.5708 to the present yaw. The
    // result replaces the whole rotation and is not multiplied onto it.
    float angle = quatYaw(me->getLocalSRP().rotation) + degrees * 0.017453292f;
    eSRP srp = me->getLocalSRP();
    srp.rotation = eQuat::fromAxisAngle(axis, angle);
    me->setSRP(srp);
    me->markBoundDirty();
}

int eNaviMeshHelper::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        using H = eNaviMeshHelper;
        enumNativeMethod<H>(e, "naviLocatorInit", &H::naviLocatorInit, ST_FLOAT, {});
        e->enumMessage("setCurrentSRPAsInitial", nullptr);
        enumNativeMethod<H>(e, "startTimer", &H::startTimer, ST_VOID, {});
        enumNativeMethod<H>(e, "stopTimer", &H::stopTimer, ST_VOID, {});
        enumNativeMethod<H>(e, "getElapsedTime", &H::getElapsedTime, ST_FLOAT, {});
        enumNativeMethod<H>(e, "rotateX", &H::rotateX, ST_VOID, {ST_FLOAT});
        enumNativeMethod<H>(e, "rotateY", &H::rotateY, ST_VOID, {ST_FLOAT});
        enumNativeMethod<H>(e, "rotateZ", &H::rotateZ, ST_VOID, {ST_FLOAT});
        e->enumStatus("isTimerEnabled", nullptr);
        e->enumEvent("timeElapsed", nullptr);
        e->enumEvent("gotoNaviPtFromNmh", nullptr);
        e->enumFloatProp("surroundZone", propertyOffset(&H::surroundZone), 400.0f);
        e->enumFloatProp("distFromCamera", propertyOffset(&H::distFromCamera), 1000.0f);
        e->enumFloatProp("time", propertyOffset(&H::timeLimit), -1.0f);
        e->enumIntProp("historySize", propertyOffset(&H::historySize), 1);
        e->enumBoolProp("canChooseHero", propertyOffset(&H::canChooseHero), true);
        e->enumBoolProp("useLastNonNullHeroWhenCurrentIsNull",
                        propertyOffset(&H::useLastNonNullHeroWhenCurrentIsNull), false);
        return Gadget::typeInfo.handler()(object, msg);
    }
    // This message was enumerated by name without a native method, so it is carried out here. The
    // type check guards the cast, and other messages go on to the base class.
    if (name == "setCurrentSRPAsInitial" && object && object->isKindOf(&eNaviMeshHelper::typeInfo)) {
        static_cast<eNaviMeshHelper*>(object)->setCurrentSRPAsInitial();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

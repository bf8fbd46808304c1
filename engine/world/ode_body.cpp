/*
 * Wraps ODE calls as free functions that take engine vectors and quaternions and convert them on
 * the way in and out. Bodies and joints are created in the world passed in, geoms in a space; the
 * caller keeps the raw pointers and destroys geoms, spaces and joints through the functions here.
 * The const_casts are there because ODE's getters take non-const handles.
 */
#include "engine/world/ode_body.h"

#include <ode/ode.h>

namespace {

// ODE stores w first. Negating w alone gives the inverse rotation, since q and -q turn alike:
// engine x, y, z, w of 0, 0, 0.6, 0.8 becomes -0.8, 0, 0, 0.6, which equals 0.8, 0, 0, -0.6. Poses
// set without this would turn the opposite way.
void toOde(const eQuat& q, dQuaternion out) {
    out[0] = -dReal(q.w);
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

// Reads three components and narrows them to float, as dReal may be double; the fourth element of
// a dVector3 is padding.
ePoint3 toPoint(const dReal* v) {
    return ePoint3(float(v[0]), float(v[1]), float(v[2]));
}

} // namespace

dxBody* createOdeBody(eOdeWorldBase& world) {
    return dBodyCreate(world.world());
}

void setOdeBodySphereMass(dxBody* body, float total, float radius) {
    dMass mass;
    dMassSetSphereTotal(&mass, total, radius);
    dBodySetMass(body, &mass);
}

void setOdeBodyCylinderMassAlongX(dxBody* body, float total, float radius, float length) {
    dMass mass;
    // Direction 1 is ODE's number for the x axis (2 is y, 3 is z).
    dMassSetCylinderTotal(&mass, total, 1, radius, length);
    dBodySetMass(body, &mass);
}

void setOdeBodyGravity(dxBody* body, bool on) {
    dBodySetGravityMode(body, on ? 1 : 0);
}

// With the flag on, ODE disables the body by itself once it has stayed nearly still for a while.
void setOdeBodyAutoDisable(dxBody* body, bool on) {
    dBodySetAutoDisableFlag(body, on ? 1 : 0);
}

// A disabled body is left out of the world's steps until it is enabled again, which ODE also does
// when an enabled body touches it through a contact joint.
void setOdeBodyEnabled(dxBody* body, bool on) {
    if (on)
        dBodyEnable(body);
    else
        dBodyDisable(body);
}

bool isOdeBodyEnabled(const dxBody* body) {
    return dBodyIsEnabled(const_cast<dxBody*>(body)) != 0;
}

void setOdeBodyLinearVelocity(dxBody* body, const ePoint3& v) {
    dBodySetLinearVel(body, v.x, v.y, v.z);
}

void setOdeBodyAngularVelocity(dxBody* body, const ePoint3& v) {
    dBodySetAngularVel(body, v.x, v.y, v.z);
}

ePoint3 getOdeBodyAngularVelocity(const dxBody* body) {
    return toPoint(dBodyGetAngularVel(const_cast<dxBody*>(body)));
}

void placeOdeBody(dxBody* body, const ePoint3& position, const eQuat& rotation) {
    setOdeBodyPosition(body, position);
    setOdeBodyRotation(body, rotation);
    // Clears the motion from before the move, which would otherwise carry on from the new place.
    dBodySetLinearVel(body, 0.0, 0.0, 0.0);
    dBodySetAngularVel(body, 0.0, 0.0, 0.0);
}

// Forces and torques add up until the next world step, which uses and then clears them, so a
// lasting force must be added before every step.
void addOdeBodyForce(dxBody* body, const ePoint3& f) {
    dBodyAddForce(body, f.x, f.y, f.z);
}

void addOdeBodyForceAtPosition(dxBody* body, const ePoint3& f, const ePoint3& p) {
    dBodyAddForceAtPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

void addOdeBodyTorque(dxBody* body, const ePoint3& t) {
    dBodyAddTorque(body, t.x, t.y, t.z);
}

void addOdeBodyRelativeTorque(dxBody* body, const ePoint3& t) {
    dBodyAddRelTorque(body, t.x, t.y, t.z);
}

ePoint3 odeBodyVectorFromWorld(const dxBody* body, const ePoint3& v) {
    dVector3 result;
    dBodyVectorFromWorld(const_cast<dxBody*>(body), v.x, v.y, v.z, result);
    return toPoint(result);
}

dxGeom* createOdeSphere(dxSpace* space, float radius) {
    return dCreateSphere(space, radius);
}

// The length leaves out the round caps: radius 0.5 and length 2 measure 3 from end to end.
dxGeom* createOdeCapsule(dxSpace* space, float radius, float length) {
    return dCreateCapsule(space, radius, length);
}

dxGeom* createOdeBox(dxSpace* space, const ePoint3& sides) {
    return dCreateBox(space, sides.x, sides.y, sides.z);
}

void setOdeSphereRadius(dxGeom* geom, float radius) {
    dGeomSphereSetRadius(geom, radius);
}

void setOdeCapsuleSize(dxGeom* geom, float radius, float length) {
    dGeomCapsuleSetParams(geom, radius, length);
}

void getOdeCapsuleSize(const dxGeom* geom, float& radius, float& length) {
    dReal r = 0.0;
    dReal l = 0.0;
    dGeomCapsuleGetParams(const_cast<dxGeom*>(geom), &r, &l);
    radius = float(r);
    length = float(l);
}

void placeOdeGeom(dxGeom* geom, const ePoint3& p, const eQuat& rotation) {
    dGeomSetPosition(geom, p.x, p.y, p.z);
    dQuaternion q;
    toOde(rotation, q);
    dGeomSetQuaternion(geom, q);
}

// ODE requires the geom to be attached to a body already, since the offset is kept relative to it.
void setOdeGeomOffset(dxGeom* geom, const ePoint3& p, const eQuat& rotation) {
    dGeomSetOffsetPosition(geom, p.x, p.y, p.z);
    dQuaternion q;
    toOde(rotation, q);
    dGeomSetOffsetQuaternion(geom, q);
}

ePoint3 getOdeGeomPosition(const dxGeom* geom) {
    return toPoint(dGeomGetPosition(const_cast<dxGeom*>(geom)));
}

void setOdeGeomEnabled(dxGeom* geom, bool on) {
    if (on)
        dGeomEnable(geom);
    else
        dGeomDisable(geom);
}

bool isOdeGeomEnabled(const dxGeom* geom) {
    return dGeomIsEnabled(const_cast<dxGeom*>(geom)) != 0;
}

// ODE considers a pair when either geom's category meets the other's collide bits: category 1 with
// collide 2 still meets category 2 with collide 0. To exclude a pair, both directions must be
// clear.
void setOdeGeomBits(dxGeom* geom, std::uint32_t category, std::uint32_t collide) {
    dGeomSetCategoryBits(geom, category);
    dGeomSetCollideBits(geom, collide);
}

std::uint32_t getOdeGeomCategory(const dxGeom* geom) {
    return std::uint32_t(dGeomGetCategoryBits(const_cast<dxGeom*>(geom)));
}

std::uint32_t getOdeGeomCollide(const dxGeom* geom) {
    return std::uint32_t(dGeomGetCollideBits(const_cast<dxGeom*>(geom)));
}

void destroyOdeGeom(dxGeom* geom) {
    dGeomDestroy(geom);
}

dxSpace* createOdeSpace(dxSpace* parent) {
    return dSimpleSpaceCreate(parent);
}

// By ODE's default cleanup mode the geoms still inside are destroyed too, so pointers to them must
// not be used afterwards.
void destroyOdeSpace(dxSpace* space) {
    dSpaceDestroy(space);
}

dxJoint* createOdeBallJoint(eOdeWorldBase& world) {
    return dJointCreateBall(world.world(), nullptr);
}

// A null body ties that side to the static world.
void attachOdeJoint(dxJoint* joint, dxBody* first, dxBody* second) {
    dJointAttach(joint, first, second);
}

// The anchor is in world coordinates and is stored relative to the attached bodies, so attach the
// joint first.
void setOdeBallAnchor(dxJoint* joint, const ePoint3& p) {
    dJointSetBallAnchor(joint, p.x, p.y, p.z);
}

ePoint3 getOdeBallAnchor(const dxJoint* joint) {
    dVector3 result;
    // This is the anchor as seen from the first body; the second body's point can drift from it by
    // the joint's error.
    dJointGetBallAnchor(const_cast<dxJoint*>(joint), result);
    return toPoint(result);
}

void destroyOdeJoint(dxJoint* joint) {
    dJointDestroy(joint);
}

void setOdeWorldErpCfm(eOdeWorldBase& world, float erp, float cfm) {
    dWorldSetERP(world.world(), erp);
    dWorldSetCFM(world.world(), cfm);
}

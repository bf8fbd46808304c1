// The rigid-body calls the physics gadgets make, in engine terms: bodies and their masses, forces
// and velocities, sphere and capsule geoms with their poses and collision bits, ball joints. The
// gadgets live above this folder and never see the library's headers. Vectors are engine
// coordinates; quaternions are engine eQuats (converted as the pose helpers of physics_world.h
// do); velocities are per second. Main thread only.
#pragma once

#include "engine/world/physics_world.h"

#include <cstdint>

struct dxJoint;

// A body of the world with no mass set yet, enabled, gravity on.
dxBody* createOdeBody(eOdeWorldBase& world);
// The mass of a sphere of total mass total and the radius.
void setOdeBodySphereMass(dxBody* body, float total, float radius);
// The mass of a solid cylinder of total mass total lying along the body's x axis.
void setOdeBodyCylinderMassAlongX(dxBody* body, float total, float radius, float length);
void setOdeBodyGravity(dxBody* body, bool on);
void setOdeBodyAutoDisable(dxBody* body, bool on);
void setOdeBodyEnabled(dxBody* body, bool on);
bool isOdeBodyEnabled(const dxBody* body);
void setOdeBodyLinearVelocity(dxBody* body, const ePoint3& velocity);
void setOdeBodyAngularVelocity(dxBody* body, const ePoint3& velocity);
ePoint3 getOdeBodyAngularVelocity(const dxBody* body);
// Position, rotation and zero velocities at once.
void placeOdeBody(dxBody* body, const ePoint3& position, const eQuat& rotation);
void addOdeBodyForce(dxBody* body, const ePoint3& force);
void addOdeBodyForceAtPosition(dxBody* body, const ePoint3& force, const ePoint3& position);
void addOdeBodyTorque(dxBody* body, const ePoint3& torque);
// A torque given in the body's own frame.
void addOdeBodyRelativeTorque(dxBody* body, const ePoint3& torque);
// A world vector expressed in the body's frame.
ePoint3 odeBodyVectorFromWorld(const dxBody* body, const ePoint3& vector);

dxGeom* createOdeSphere(dxSpace* space, float radius);
// Its axis along its local z.
dxGeom* createOdeCapsule(dxSpace* space, float radius, float length);
// A box of the full side lengths along its local axes.
dxGeom* createOdeBox(dxSpace* space, const ePoint3& sides);
void setOdeSphereRadius(dxGeom* geom, float radius);
void setOdeCapsuleSize(dxGeom* geom, float radius, float length);
void getOdeCapsuleSize(const dxGeom* geom, float& radius, float& length);
// The pose of a geom without a body.
void placeOdeGeom(dxGeom* geom, const ePoint3& position, const eQuat& rotation);
// The pose of an attached geom relative to its body.
void setOdeGeomOffset(dxGeom* geom, const ePoint3& position, const eQuat& rotation);
ePoint3 getOdeGeomPosition(const dxGeom* geom);
void setOdeGeomEnabled(dxGeom* geom, bool on);
bool isOdeGeomEnabled(const dxGeom* geom);
// Category bits and the bits of the categories it collides with.
void setOdeGeomBits(dxGeom* geom, std::uint32_t category, std::uint32_t collide);
std::uint32_t getOdeGeomCategory(const dxGeom* geom);
std::uint32_t getOdeGeomCollide(const dxGeom* geom);
void destroyOdeGeom(dxGeom* geom);
// A space inside parent (a simple space).
dxSpace* createOdeSpace(dxSpace* parent);
void destroyOdeSpace(dxSpace* space);

// A ball joint of the world, outside any group and attached to nothing yet.
dxJoint* createOdeBallJoint(eOdeWorldBase& world);
void attachOdeJoint(dxJoint* joint, dxBody* first, dxBody* second);
void setOdeBallAnchor(dxJoint* joint, const ePoint3& anchor);
ePoint3 getOdeBallAnchor(const dxJoint* joint);
void destroyOdeJoint(dxJoint* joint);

// Error reduction and constraint force mixing of the whole world.
void setOdeWorldErpCfm(eOdeWorldBase& world, float erp, float cfm);

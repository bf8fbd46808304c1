// The rigid-body calls a vehicle-like body needs beyond ode_body.h: a mass with its own inertia,
// rays, forces in the body frame or at body points, the accumulated
// force and the velocity of a body point. Engine coordinates and engine quaternions as in
// ode_body.h; velocities per second. Main thread only.
#pragma once

#include "engine/world/ode_body.h"

// Total mass at the body origin with the diagonal inertia (about the body's x, y and z axes).
void setOdeBodyMassDiagonal(dxBody* body, float total, const ePoint3& inertia);
// A force given in the body frame, at the centre of mass.
void addOdeBodyRelativeForce(dxBody* body, const ePoint3& force);
// A force given in the body frame applied at a point of the body frame.
void addOdeBodyRelativeForceAtRelative(dxBody* body, const ePoint3& force, const ePoint3& point);
// A world force applied at a point of the body frame.
void addOdeBodyForceAtRelative(dxBody* body, const ePoint3& force, const ePoint3& point);
// The force accumulated for the next step (world).
ePoint3 getOdeBodyForce(const dxBody* body);
// The velocity of a world point moving with the body.
ePoint3 getOdeBodyPointVelocity(const dxBody* body, const ePoint3& point);
// The velocity of a body-frame point moving with the body.
ePoint3 getOdeBodyRelativePointVelocity(const dxBody* body, const ePoint3& point);
// A body-frame vector in the world.
ePoint3 odeBodyVectorToWorld(const dxBody* body, const ePoint3& vector);

dxGeom* createOdeRay(dxSpace* space, float length);
void setOdeRayLength(dxGeom* ray, float length);
// Start and direction (the direction is normalised by the library).
void setOdeRay(dxGeom* ray, const ePoint3& start, const ePoint3& direction);
// Attaches to the body, or detaches with null (the geom keeps its world pose).
void setOdeGeomBody(dxGeom* geom, dxBody* body);
dxBody* getOdeGeomBody(const dxGeom* geom);
bool isOdeRay(const dxGeom* geom);

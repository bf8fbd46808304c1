/*
 * Passes vehicle-body calls on to ODE, with the engine's float vectors going in component by
 * component and ODE's dReal results coming back through toPoint. The body calls set the mass, add
 * to the force ODE gathers until its next step, or read the body's state. The ray and geom calls
 * create a ray in a space, aim it and tie a geom to a body. No state is kept here, so everything
 * lives in the ODE objects passed in.
 */
#include "engine/world/ode_chassis.h"

#include <ode/ode.h>

namespace {

ePoint3 toPoint(const dReal* v) {
    return ePoint3(float(v[0]), float(v[1]), float(v[2]));
}

} // namespace

void setOdeBodyMassDiagonal(dxBody* body, float total, const ePoint3& inertia) {
    dMass mass;
    dMassSetZero(&mass);
    // The three zeros after the mass put the centre of gravity on the body origin, as dBodySetMass
    // requires; the last three are the products of inertia, so the inertia stays diagonal.
    dMassSetParameters(&mass, total, 0.0, 0.0, 0.0, inertia.x, inertia.y, inertia.z, 0.0, 0.0, 0.0);
    dBodySetMass(body, &mass);
}

void addOdeBodyRelativeForce(dxBody* body, const ePoint3& f) {
    dBodyAddRelForce(body, f.x, f.y, f.z);
}

void addOdeBodyRelativeForceAtRelative(dxBody* body, const ePoint3& f, const ePoint3& p) {
    dBodyAddRelForceAtRelPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

void addOdeBodyForceAtRelative(dxBody* body, const ePoint3& f, const ePoint3& p) {
    dBodyAddForceAtRelPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

ePoint3 getOdeBodyForce(const dxBody* body) {
    // ODE hands back a pointer into the body, so the value is copied out and later forces don't
    // change it.
    return toPoint(dBodyGetForce(const_cast<dxBody*>(body)));
}

ePoint3 getOdeBodyPointVelocity(const dxBody* body, const ePoint3& p) {
    dVector3 result;
    dBodyGetPointVel(const_cast<dxBody*>(body), p.x, p.y, p.z, result);
    return toPoint(result);
}

ePoint3 getOdeBodyRelativePointVelocity(const dxBody* body, const ePoint3& p) {
    dVector3 result;
    dBodyGetRelPointVel(const_cast<dxBody*>(body), p.x, p.y, p.z, result);
    return toPoint(result);
}

ePoint3 odeBodyVectorToWorld(const dxBody* body, const ePoint3& v) {
    dVector3 result;
    dBodyVectorToWorld(const_cast<dxBody*>(body), v.x, v.y, v.z, result);
    return toPoint(result);
}

dxGeom* createOdeRay(dxSpace* space, float length) {
    return dCreateRay(space, length);
}

void setOdeRayLength(dxGeom* ray, float length) {
    dGeomRaySetLength(ray, length);
}

void setOdeRay(dxGeom* ray, const ePoint3& start, const ePoint3& direction) {
    dGeomRaySet(ray, start.x, start.y, start.z, direction.x, direction.y, direction.z);
}

void setOdeGeomBody(dxGeom* geom, dxBody* body) {
    dGeomSetBody(geom, body);
}

dxBody* getOdeGeomBody(const dxGeom* geom) {
    return dGeomGetBody(const_cast<dxGeom*>(geom));
}

bool isOdeRay(const dxGeom* geom) {
    return dGeomGetClass(const_cast<dxGeom*>(geom)) == dRayClass;
}

/*
 * Draws physics shapes by building point, normal and line lists in local space and passing them to
 * the drawer between pushPose and popPose. odeDebugDrawGeom picks the primitive by the geom's
 * class, and each primitive turns ODE's position and rotation into a pose with poseOf. The current
 * colour and the texture switches are shared by the calls and reach the drawer through
 * setDrawingMode, so they must be set before a shape is drawn. drawPhysicsTriMesh works apart from
 * them, with fixed colours and points used without a pose. Two geometric helpers at the end touch
 * neither the drawer nor the shared state.
 */
#include "engine/world/ode_debug.h"

#include "platform/debug_keys.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>

namespace {

// The alpha in w also decides blending: setDrawingMode turns it on for values below 1.
ePoint4 theColour(1.0f, 1.0f, 1.0f, 1.0f);
// Texturing needs this and theTexturesEnabled both on; either one alone leaves shapes untextured.
bool theWorldTexture = false;
bool theTexturesEnabled = true;
// Nothing here reads it except the getter; eOdeWorld::draw asks for it before drawing its meshes.
bool theLevelMeshes = false;
constexpr int CAPSULE_QUALITY = 3;

// Alpha is left unscaled, so the darker ambient and specular shares keep the transparency of the
// colour.
ePoint4 scaled(const ePoint4& colour, float factor) {
    return ePoint4(colour.x * factor, colour.y * factor, colour.z * factor, colour.w);
}

// Lit colour of the current colour, texture as switched, blending below full alpha.
void setDrawingMode(eOdeDebugDrawer& drawer) {
    drawer.setMaterial(scaled(theColour, 0.3f), scaled(theColour, 0.7f), scaled(theColour, 0.2f), 5.0f, true,
                       theWorldTexture && theTexturesEnabled, theColour.w < 1.0f);
}

// The library's rotation transposed into row vectors, the position in the last row.
eMatrix4 poseOf(const double* position, const double* rotation) {
    // ODE stores three rows of four numbers, hence the stride of 4. For a quarter turn about z,
    // rotation[4] is 1 and lands in m[0][1], so row 0 becomes (0, 1, 0), the turned x axis.
    eMatrix4 m = eMatrix4::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = float(rotation[4 * j + i]);
        m[3][i] = float(position[i]);
    }
    return m;
}

// A plain triangle list: three consecutive entries make one triangle, and both lists must stay the
// same length, so add is the way to fill it.
struct Mesh {
    std::vector<ePoint3> points;
    std::vector<ePoint3> normals;
    void add(const ePoint3& p, const ePoint3& n) {
        points.push_back(p);
        normals.push_back(n);
    }
};

// A cylinder of radius r along z from -length/2 to length/2, sides sides, capped.
void addCylinder(Mesh& mesh, float r, float length, int sides) {
    const float h = length * 0.5f;
    // Each side adds twelve points: two wall triangles and one triangle in each cap. With 24 sides
    // that makes 288 points.
    const double step = 2.0 * M_PI / sides;
    for (int i = 0; i < sides; ++i) {
        ePoint3 a(float(std::cos(i * step)), float(std::sin(i * step)), 0.0f);
        ePoint3 b(float(std::cos((i + 1) * step)), float(std::sin((i + 1) * step)), 0.0f);
        ePoint3 a0 = a * r + ePoint3(0, 0, -h), a1 = a * r + ePoint3(0, 0, h);
        ePoint3 b0 = b * r + ePoint3(0, 0, -h), b1 = b * r + ePoint3(0, 0, h);
        // The wall uses the radial directions as normals, so shading runs smoothly round it, while
        // the caps repeat the rim points with flat normals to keep the edge sharp. All triangles
        // wind counter-clockwise seen from outside.
        mesh.add(a0, a), mesh.add(b0, b), mesh.add(a1, a);
        mesh.add(a1, a), mesh.add(b0, b), mesh.add(b1, b);
        mesh.add(ePoint3(0, 0, h), ePoint3(0, 0, 1)), mesh.add(a1, ePoint3(0, 0, 1)),
            mesh.add(b1, ePoint3(0, 0, 1));
        mesh.add(ePoint3(0, 0, -h), ePoint3(0, 0, -1)), mesh.add(b0, ePoint3(0, 0, -1)),
            mesh.add(a0, ePoint3(0, 0, -1));
    }
}

// A unit vector with theta as the angle about z and phi as the latitude from the xy plane; it
// serves as both normal and direction to the surface.
ePoint3 spherePoint(double theta, double phi) {
    return ePoint3(float(std::cos(phi) * std::cos(theta)), float(std::cos(phi) * std::sin(theta)),
                   float(std::sin(phi)));
}

// The part of a sphere of radius r around centre between the latitudes from and to, in rings.
void addSphereBand(Mesh& mesh, const ePoint3& centre, float r, int slices, int rings, double from,
                   double to) {
    for (int j = 0; j < rings; ++j) {
        // The upper latitude of one ring comes from the same formula as the lower one of the next,
        // so neighbouring rings meet without gaps. At a pole one triangle of each pair shrinks to
        // nothing.
        double p0 = from + (to - from) * j / rings, p1 = from + (to - from) * (j + 1) / rings;
        for (int i = 0; i < slices; ++i) {
            double t0 = 2.0 * M_PI * i / slices, t1 = 2.0 * M_PI * (i + 1) / slices;
            ePoint3 n00 = spherePoint(t0, p0), n10 = spherePoint(t1, p0);
            ePoint3 n01 = spherePoint(t0, p1), n11 = spherePoint(t1, p1);
            mesh.add(centre + n00 * r, n00), mesh.add(centre + n10 * r, n10), mesh.add(centre + n11 * r, n11);
            mesh.add(centre + n00 * r, n00), mesh.add(centre + n11 * r, n11), mesh.add(centre + n01 * r, n01);
        }
    }
}

} // namespace

eOdeDebugDrawer::~eOdeDebugDrawer() = default;

// Resets only the colour, so one set in the last frame doesn't carry over; the texture switches
// and the level mesh switch keep their values.
void odeDebugBeginFrame(eOdeDebugDrawer& drawer) {
    drawer.setLight(ePoint3(1.0f, 0.4f, 1.0f), ePoint4(0.5f, 0.5f, 0.5f, 1.0f), ePoint4(1, 1, 1, 1),
                    ePoint4(1, 1, 1, 1));
    theColour = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
}

void odeDebugSetColor(float r, float g, float b) {
    theColour = ePoint4(r, g, b, 1.0f);
}

void odeDebugSetColorAlpha(float r, float g, float b, float a) {
    theColour = ePoint4(r, g, b, a);
}

ePoint4 odeDebugColor() {
    return theColour;
}

void odeDebugSetWorldTexture(bool on) {
    theWorldTexture = on;
}

void odeDebugEnableTextures(bool on) {
    theTexturesEnabled = on;
}

void odeDebugSetLevelMeshes(bool on) {
    theLevelMeshes = on;
}

bool odeDebugLevelMeshes() {
    return theLevelMeshes;
}

// Drawn as edges only, without faces.
void odeDebugDrawBox(eOdeDebugDrawer& drawer, const double* position, const double* rotation,
                     const double sides[3]) {
    setDrawingMode(drawer);
    drawer.pushPose(poseOf(position, rotation));
    const ePoint3 half(float(sides[0] * 0.5), float(sides[1] * 0.5), float(sides[2] * 0.5));
    // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z, so corner 5 is
    // (+x, -y, +z).
    auto corner = [&](int c) {
        return ePoint3(c & 1 ? half.x : -half.x, c & 2 ? half.y : -half.y, c & 4 ? half.z : -half.z);
    };
    std::vector<ePoint3> lines;
    // Going only from a clear bit to a set one visits each of the twelve edges once, giving 24
    // line points.
    for (int c = 0; c < 8; ++c)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(c & bit)) {
                lines.push_back(corner(c));
                lines.push_back(corner(c | bit));
            }
    drawer.drawLines(lines, theColour);
    drawer.popPose();
}

void odeDebugDrawSphere(eOdeDebugDrawer& drawer, const double* position, const double* rotation,
                        float radius) {
    setDrawingMode(drawer);
    drawer.pushPose(poseOf(position, rotation));
    Mesh mesh;
    // The disc is the default and the 'b' key switches to the full ball. Its axis lies along the
    // body's x, so a turning wheel can be seen as one.
    if (!isDebugKeyToggled('b')) {
        // A disc standing on edge: a short cylinder turned a quarter about y.
        Mesh disc;
        addCylinder(disc, radius, radius / 4.0f, 24);
        for (std::size_t i = 0; i < disc.points.size(); ++i) {
            const ePoint3& p = disc.points[i];
            const ePoint3& n = disc.normals[i];
            // Maps (x, y, z) to (z, y, -x), a true rotation, so the winding and the outward
            // normals survive.
            mesh.add(ePoint3(p.z, p.y, -p.x), ePoint3(n.z, n.y, -n.x));
        }
    } else {
        addSphereBand(mesh, ePoint3(0, 0, 0), radius, 11, 7, -M_PI / 2, M_PI / 2);
    }
    drawer.drawTriangles(mesh.points, mesh.normals);
    // Local axes, 100 long, drawn under the same pose as the shape.
    if (isDebugKeyToggled('g'))
        drawer.drawLines({ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(0, 0, 0), ePoint3(0, 100, 0),
                          ePoint3(0, 0, 0), ePoint3(0, 0, 100)},
                         theColour);
    drawer.popPose();
}

void odeDebugDrawCapsule(eOdeDebugDrawer& drawer, const double* position, const double* rotation,
                         float radius, float length) {
    setDrawingMode(drawer);
    drawer.pushPose(poseOf(position, rotation));
    Mesh mesh;
    // The cylinder has as many sides as the half spheres have slices, twelve, so the seams line
    // up. ODE's capsule length leaves out the round ends: radius 0.5 and length 2 measure 3 from
    // tip to tip.
    addCylinder(mesh, radius, length, 4 * CAPSULE_QUALITY);
    addSphereBand(mesh, ePoint3(0, 0, length * 0.5f), radius, 4 * CAPSULE_QUALITY, CAPSULE_QUALITY, 0.0,
                  M_PI / 2);
    addSphereBand(mesh, ePoint3(0, 0, -length * 0.5f), radius, 4 * CAPSULE_QUALITY, CAPSULE_QUALITY,
                  -M_PI / 2, 0.0);
    drawer.drawTriangles(mesh.points, mesh.normals);
    drawer.popPose();
}

void odeDebugDrawRay(eOdeDebugDrawer& drawer, const double* position, const double* rotation, float length) {
    // Lighting, texturing and blending are off for the arrow, so the normal mode is put back at
    // the end.
    drawer.setMaterial(theColour, theColour, theColour, 5.0f, false, false, false);
    drawer.pushPose(poseOf(position, rotation));
    const float drawn = std::max(length, 100.0f);
    const ePoint3 tip(0, 0, drawn);
    // The head takes a tenth of the drawn length: for 100 its barbs end at z 90, 5 to either side
    // in x.
    const float head = drawn * 0.1f;
    drawer.drawLines({ePoint3(0, 0, 0), tip, tip, tip + ePoint3(head * 0.5f, 0, -head), tip,
                      tip + ePoint3(-head * 0.5f, 0, -head)},
                     ePoint4(1, 0, 0, 1));
    drawer.popPose();
    setDrawingMode(drawer);
}

void odeDebugDrawGeom(eOdeDebugDrawer& drawer, dxGeom* geom, const double* position, const double* rotation) {
    if (!geom)
        return;
    // Position and rotation are filled in separately, so a caller may give just one. ODE's
    // pointers are used as const double* here, which needs a build with double-precision dReal.
    if (!position)
        position = dGeomGetPosition(geom);
    if (!rotation)
        rotation = dGeomGetRotation(geom);
    switch (dGeomGetClass(geom)) {
    case dSphereClass:
        odeDebugDrawSphere(drawer, position, rotation, float(dGeomSphereGetRadius(geom)));
        break;
    case dBoxClass: {
        dVector3 sides;
        dGeomBoxGetLengths(geom, sides);
        odeDebugDrawBox(drawer, position, rotation, sides);
        break;
    }
    case dCapsuleClass: {
        dReal radius, length;
        dGeomCapsuleGetParams(geom, &radius, &length);
        odeDebugDrawCapsule(drawer, position, rotation, float(radius), float(length));
        break;
    }
    case dRayClass:
        odeDebugDrawRay(drawer, position, rotation, float(dGeomRayGetLength(geom)));
        break;
    default:
        break;
    }
}

void drawPhysicsTriMesh(eOdeDebugDrawer& drawer, const ePoint4* vertices, int vertexCount, const int* indices,
                        int triangleCount, bool red) {
    std::vector<ePoint3> points, normals, outline;
    for (int t = 0; t < triangleCount; ++t) {
        const int* tri = indices + 3 * t;
        // One bad index drops the whole triangle, before any vertex is read through it.
        if (std::any_of(tri, tri + 3, [&](int v) { return v < 0 || v >= vertexCount; }))
            continue;
        ePoint3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = ePoint3(vertices[tri[k]].x, vertices[tri[k]].y, vertices[tri[k]].z);
        ePoint3 n = (p[1] - p[0]).cross(p[2] - p[0]);
        float length = n.length();
        // A triangle without area has no normal, so z is used instead of dividing by zero.
        n = length > 0.0f ? n / length : ePoint3(0, 0, 1);
        for (int k = 0; k < 3; ++k) {
            points.push_back(p[k]);
            normals.push_back(n);
            // Each triangle adds its own three edges, so an edge shared by two triangles is drawn
            // twice.
            outline.push_back(p[k]);
            outline.push_back(p[(k + 1) % 3]);
        }
    }
    const ePoint4 fill = red ? ePoint4(1.0f, 0.0f, 0.0f, 0.5f) : ePoint4(0.2f, 0.2f, 0.2f, 0.5f);
    drawer.setMaterial(scaled(fill, 0.3f), scaled(fill, 0.7f), scaled(fill, 0.2f), 5.0f, true, false, true);
    drawer.drawTriangles(points, normals);
    drawer.drawLines(outline, ePoint4(0.0f, 1.0f, 0.0f, 1.0f));
}

bool rayPointAtDistance(ePoint3& out, const ePoint3& centre, float radius, const ePoint3& start,
                        const ePoint3& toward) {
    ePoint3 d = toward - start;
    float length = d.length();
    if (length <= 0.0f)
        return false;
    d = d / length;
    ePoint3 v = centre - start;
    float along = v.dot(d);
    // Squared half chord: radius squared less the squared distance from the centre to the line.
    // With start (0, 0, 0), direction x, centre (10, 3, 0) and radius 5, along is 10 and inside is
    // 25 - 9 = 16, so the point is at x = 6. On false, out is left untouched.
    float inside = radius * radius - (v.dot(v) - along * along);
    if (inside < 0.0f)
        return false;
    out = start + d * (along - std::sqrt(inside));
    return true;
}

bool projectPointOnSegment(ePoint3& out, const ePoint3& point, const ePoint3& a, const ePoint3& b) {
    ePoint3 d = b - a;
    float length = d.length();
    if (length <= 0.0f)
        return false;
    d = d / length;
    float g = (point - a).dot(d);
    // The left side is |2g - length|, which exceeds length exactly when g is below 0 or above
    // length. For length 10, g = 4 gives 2 and passes, g = 12 gives 14 and fails; both end points
    // pass.
    if (std::fabs((g - length) + g) > length)
        return false;
    out = a + d * g;
    return true;
}

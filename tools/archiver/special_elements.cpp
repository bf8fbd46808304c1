#include "tools/archiver/special_elements.h"

#include "engine/material/material.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/multi_transform.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/static_switch.h"
#include "lang/math/matrix4.h"
#include "lang/random.h"
#include "particle/grass_scatter.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr int MOST_GRASS = 200000;

float nextUnit() {
    return float(randomInt15()) / float(RANDOM_INT15_MAX + 1);
}

// An upright quad standing on the origin in the x-z plane, drawn as one strip so that the
// renderer can copy it for instanced batches. Its normals point up: a blade is lit as the ground
// it grows from, whichever way it is turned.
eRef<eTriMesh> bladeMesh(float width, float height) {
    const ePoint3 corners[4] = {ePoint3(-0.5f * width, 0.0f, 0.0f), ePoint3(-0.5f * width, 0.0f, height),
                                ePoint3(0.5f * width, 0.0f, 0.0f), ePoint3(0.5f * width, 0.0f, height)};
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setName(eString("blade"));
    mesh->setGeoSet(egeo::createStripQuad(corners, ePoint3(0.0f, 0.0f, 1.0f)));
    return mesh;
}

eRef<eNode> makeGrass(const eXmlNode* element, const std::string& file) {
    const std::string subject = elementSubject(element);
    ePoint3 corner(0.0f, 0.0f, 0.0f), edge1(100.0f, 0.0f, 0.0f), edge2(0.0f, 100.0f, 0.0f);
    readPoint(element, "corner", corner, file);
    readPoint(element, "edge1", edge1, file);
    readPoint(element, "edge2", edge2, file);
    float count = 100.0f, seed = 1.0f, blade[2] = {8.0f, 24.0f}, fade[2] = {999999.0f, 999999.0f},
          sway = 1.0f;
    readNumbers(element, "count", 1, &count, file);
    readNumbers(element, "seed", 1, &seed, file);
    readNumbers(element, "blade", 2, blade, file);
    readNumbers(element, "fade", 2, fade, file);
    readNumbers(element, "sway", 1, &sway, file);
    if (!(count >= 1.0f && count <= float(MOST_GRASS) && count == std::floor(count)))
        throw std::runtime_error(file + ": " + subject + ": count must be a whole number from 1 to " +
                                 std::to_string(MOST_GRASS));
    if (!(blade[0] > 0.0f && blade[1] > 0.0f))
        throw std::runtime_error(file + ": " + subject + ": the blade has no size");

    eRef<eTriMesh> mesh = bladeMesh(blade[0], blade[1]);
    mesh->setMaterial(readSurfaceMaterial(element, file));

    // The scatter gadget's fill step makes the field; the copies are placed here, without terrain.
    eRef<eGrassScatter> scatter(new eGrassScatter());
    scatter->setArea(ePoint4(corner.x, corner.y, corner.z, 1.0f), ePoint4(edge1.x, edge1.y, edge1.z, 0.0f),
                     ePoint4(edge2.x, edge2.y, edge2.z, 0.0f));
    scatter->setDegradation(fade[0], fade[1]);
    const int tuft = scatter->addInstance(mesh->getName(), 0.0f, sway, true);
    const int instances = int(count);
    eRef<eMultiTransform> field(scatter->createInstanceNode(tuft, mesh.get(), instances));
    const std::uint32_t savedSeed = randomInt15Seed();
    setRandomInt15Seed(std::uint32_t(seed));
    for (int i = 0; i < instances; ++i) {
        const float s = nextUnit(), t = nextUnit();
        const float angle = nextUnit() * 6.2831853f;
        const float scale = 0.7f + 0.6f * nextUnit();
        const float c = std::cos(angle) * scale, n = std::sin(angle) * scale;
        const ePoint3 at = corner + edge1 * s + edge2 * t;
        eMatrix4 m = eMatrix4::identity();
        m[0][0] = c, m[0][1] = n;
        m[1][0] = -n, m[1][1] = c;
        m[2][2] = scale;
        m[3][0] = at.x, m[3][1] = at.y, m[3][2] = at.z;
        scatter->placeCopy(tuft, m);
    }
    setRandomInt15Seed(savedSeed);
    scatter->finishNodes();
    return eRef<eNode>(field.get());
}

eRef<eNode> makeFacing(const eXmlNode* element, const std::string& file) {
    eString kind("upright");
    element->getAttribute("kind", kind);
    if (kind != "upright" && kind != "screen")
        throw std::runtime_error(file + ": " + elementSubject(element) + ": kind '" + kind.c_str() +
                                 "' is not 'upright' or 'screen'");
    eRef<eBillboard> board(new eBillboard());
    board->setScreenAligned(kind == "screen");
    eSRP srp = readPlacement(element, file);
    readNumbers(element, "scale", 1, &srp.scale, file);
    board->setSRP(srp);
    return eRef<eNode>(board.get());
}

// A collision shape: "radius", and for a cylinder "height" (standing on the parent's origin);
// optionally a "surface" kind.
eRef<eNode> makeShape(const eXmlNode* element, const std::string& file) {
    float radius = 0.0f;
    float height = 0.0f;
    readNumbers(element, "radius", 1, &radius, file);
    bool cylinder = element->name == "cylinder";
    if (cylinder)
        readNumbers(element, "height", 1, &height, file);
    if (!(radius > 0.0f) || (cylinder && !(height > 0.0f)))
        throw std::runtime_error(file + ": " + elementSubject(element) + ": radius" +
                                 (cylinder ? " and height" : "") + " must be above 0");
    eRef<eGeometry> shape(cylinder ? static_cast<eGeometry*>(new eCylNode(radius, height))
                                   : static_cast<eGeometry*>(new eSphNode(radius)));
    // Nodes start out colliding with nothing; a placed shape is there to be collided with.
    shape->setNoCollideFlags(0);
    // A shape with a "surface" has the collision kind of a mesh's material (a destroyable post);
    // without one the hero meets it as plain ground.
    if (element->hasAttribute("surface"))
        shape->setMaterial(readSurfaceMaterial(element, file).get());
    return eRef<eNode>(shape.get());
}

} // namespace

eRef<eNode> makeSpecialNode(const eXmlNode* element, const std::string& file) {
    if (element->name == "cylinder" || element->name == "sphere")
        return makeShape(element, file);
    if (element->name == "grass")
        return makeGrass(element, file);
    if (element->name == "facing")
        return makeFacing(element, file);
    if (element->name == "staticswitch")
        return eRef<eNode>(new eStaticSwitch());
    return eRef<eNode>();
}

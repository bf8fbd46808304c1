/*
 * Turns the elements of a scene description into engine nodes and fills in attributes of
 * environments and the scene. makeContentNode picks a maker by the element's name, and boxes and
 * quads get their look from readSurfaceMaterial. An absent optional attribute keeps a default set
 * beforehand, while a bad value throws an error that names the file. A light's target is only
 * queued while nodes are made, so resolveLightTargets has to run once the scene holds its
 * transforms. listEnvironmentLights likewise walks a tree that is already put together.
 */
#include "tools/archiver/content_elements.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/texture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/fog_env.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "io/image_file.h"
#include "lang/math/box.h"
#include "lang/text_utils.h"
#include "tools/archiver/element_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Keeps the directory part with its slash: "levels/a.xml" and "wall.tga" give "levels/wall.tga". A
// file without a slash gives the bare name.
std::string besideFile(const std::string& file, const eString& name) {
    std::string::size_type slash = file.find_last_of('/');
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name.c_str();
}

// An absent attribute gives a null reference, which readSurfaceMaterial tests to fall back on a
// colour or to do without a normal map.
eRef<eTexture> readTexture(const eXmlNode* element, const char* attribute, const std::string& file) {
    eString name;
    if (!element->getAttribute(attribute, name))
        return eRef<eTexture>();
    // An image list is named as the program opens it: the level's load makes it a flip-book.
    if (strEndsWithNoCase(name.c_str(), ".ifl")) {
        // This bitmap carries only the name, exactly as the attribute spells it. The description's
        // directory is not put in front, because the name is opened later by the program and not
        // here.
        eRef<eBitmap> list(new eBitmap());
        list->setName(name);
        return eRef<eTexture>(new eTexture(list));
    }
    eRef<eBitmap> bitmap(new eBitmap(tgaLoad(besideFile(file, name).c_str())));
    // Without a name the pixels go into the archive, so the level needs no texture files.
    bitmap->setName(eString());
    return eRef<eTexture>(new eTexture(bitmap));
}

// A texture of one colour (red, green, blue, alpha bytes).
eRef<eTexture> colorTexture(const ePoint4& color) {
    // Two by two pixels of four bytes make the 16 bytes that the loop below fills.
    eRef<eBitmap> bitmap(new eBitmap(2, 2, eBitmap::RGBA8));
    const float channels[4] = {color.x, color.y, color.z, color.w};
    // i % 4 picks the channel, so the four values repeat for each pixel. Adding 0.5 rounds to the
    // nearest byte: 0.5 becomes 127.5 + 0.5 = 128. Clamping first keeps values outside 0 to 1 from
    // wrapping round in the byte.
    for (int i = 0; i < 16; ++i)
        bitmap->getPixels()[i] = std::uint8_t(std::clamp(channels[i % 4], 0.0f, 1.0f) * 255.0f + 0.5f);
    return eRef<eTexture>(new eTexture(bitmap));
}

} // namespace

// Meshes take their colour from their texture and the light, so a colour is a texture of that colour.
eRef<eMaterial> readSurfaceMaterial(const eXmlNode* element, const std::string& file) {
    eRef<eMaterial> material(new eMaterial());
    // White stays in force when the element gives neither a colour nor a texture.
    ePoint4 color(1.0f, 1.0f, 1.0f, 1.0f);
    eString textureName;
    // readColor has to succeed before the texture is looked for, so a texture alone passes. The
    // texture's name is fetched here only to learn whether the attribute is there.
    if (readColor(element, "color", color, file) && element->getAttribute("texture", textureName))
        throw std::runtime_error(file + ": element '" + element->name.c_str() +
                                 "' has a colour and a texture");
    eRef<eTexture> texture = readTexture(element, "texture", file);
    // One layer is pushed in either case, which is what lets the scroll line below index layer 0
    // without a test.
    material->layers.push(texture ? texture : colorTexture(color));
    if (element->getAttribute("scroll", eString("0")) == "1")
        material->layers[0]->transform = new eTexTransform;
    eRef<eTexture> normalMap = readTexture(element, "normalmap", file);
    if (normalMap)
        material->setNormalMap(normalMap);
    // The level's water fix-up finds water by the surface kind, and water materials carry two layers.
    if (element->getAttribute("water", eString("0")) == "1") {
        // The normal map also becomes the second layer of a water material, so water cannot be
        // built without one.
        if (!normalMap)
            throw std::runtime_error(file + ": element '" + element->name.c_str() +
                                     "' is water without a normalmap");
        // The flag is added with "or" here, and the surface kind below must take care to keep it.
        material->surface.kind |= eSurfaceMaterial::WATER;
        material->layers.push(normalMap);
    }
    // A surface kind by its index, stored with its category flags (hurting, swamp), which the
    // hero's movement reads; navigation reads the low byte (passages, water, cost).
    float surfaceKind = 0.0f;
    // The index is read as a float because readNumbers yields floats, so the test that it is whole
    // has to be made here.
    if (readNumbers(element, "surface", 1, &surfaceKind, file)) {
        // The range is tested first, so the index into KINDS stays below KIND_COUNT. The cast then
        // finds fractions: 2.5 becomes 2, which differs, and is refused.
        if (surfaceKind < 0.0f || surfaceKind >= float(eSurfaceMaterial::KIND_COUNT) ||
            surfaceKind != float(int(surfaceKind)))
            throw std::runtime_error(file + ": element '" + element->name.c_str() + "' has no surface kind " +
                                     std::to_string(surfaceKind));
        // The WATER bit set above is carried over while the other bits are replaced. A plain
        // assignment would turn an element with both "water" and "surface" back into dry ground.
        material->surface.kind = (material->surface.kind & eSurfaceMaterial::WATER) |
                                 eSurfaceMaterial::KINDS[int(surfaceKind)].value;
    }
    // The step surface, which footsteps and hoof prints read from the ground's material.
    eString step;
    if (element->getAttribute("step", step)) {
        static const struct {
            const char* name;
            std::uint16_t value;
        } STEPS[] = {{"grass", eSurfaceMaterial::GRASS}, {"sand", eSurfaceMaterial::SAND},
                     {"wood", eSurfaceMaterial::WOOD},   {"metal", eSurfaceMaterial::METAL},
                     {"stone", eSurfaceMaterial::STONE}, {"snow", eSurfaceMaterial::SNOW}};
        // A name missing from the table ends the search at its end, which is reported below. A new
        // step surface needs a row here and a word in that message.
        const auto* found =
            std::find_if(std::begin(STEPS), std::end(STEPS), [&](const auto& s) { return step == s.name; });
        if (found == std::end(STEPS))
            throw std::runtime_error(file + ": element '" + element->name.c_str() +
                                     "' has no step surface '" + step.c_str() +
                                     "' (grass, sand, wood, metal, stone or snow)");
        material->surface.step = found->value;
    }
    eRef<eMaterialState> state(new eMaterialState());
    // An unlit surface shows only its emission: unless told otherwise, its texture's whole colour,
    // whatever the lights do.
    if (element->getAttribute("lit", eString("1")) == "0") {
        // White emission is only a starting value. It has to be set before "emission" is read, so
        // that a colour given by the element wins over it.
        state->setA3D(false);
        state->emissive = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Without the attribute readColor leaves the emission alone: white for an unlit surface, the
    // state's own default for a lit one.
    readColor(element, "emission", state->emissive, file);
    material->materialState = state;
    // This assignment replaces the whole flag word, so the blend bit must be added after it.
    material->flags = eMaterial::TWO_SIDED;
    if (element->getAttribute("blend", eString("0")) == "1")
        material->flags |= eMaterial::TM_BLEND << 1;
    return material;
}

namespace {

// A plane comes with white colours, and drawn colours are the emission: left white, every surface
// would glow. It takes its material's emission instead, as a mesh without colours gets it when the
// scene is prepared for drawing.
egeo::Plane* surfacePlane(egeo::Plane* plane, eMaterial* material) {
    plane->setMaterial(material);
    // Opaque black, meaning no glow, serves a material that has no state.
    ePoint4 emission(0.0f, 0.0f, 0.0f, 1.0f);
    if (material->materialState)
        emission = material->materialState->emissive;
    // The emission's alpha is dropped and the vertices start opaque. makeQuad may then write its
    // own alphas over this, so it has to do so after this call.
    emission.w = 1.0f;
    if (eGeoSet* set = plane->getGeoSet(); set && set->colors)
        for (int i = 0; i < set->colors->count; ++i)
            (*set->colors)[i] = emission;
    // Handing the same pointer back lets callers create, dress and store a plane in one
    // expression.
    return plane;
}

// Builds a group of six planes that share one material. Without "min" and "max" the box reaches
// from -1 to 1 on each axis.
eRef<eNode> makeBox(const eXmlNode* element, const std::string& file) {
    ePoint3 lo(-1.0f, -1.0f, -1.0f);
    ePoint3 hi(1.0f, 1.0f, 1.0f);
    readPoint(element, "min", lo, file);
    readPoint(element, "max", hi, file);
    // Written as a negated "below" test, so a corner that is not a number is refused too:
    // comparisons with it are false. A flat box, with min equal to max on an axis, is also
    // refused.
    if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z))
        throw std::runtime_error(file + ": element 'box': min is not below max");
    // A figure's body drawn as boxes stands for a skin, which nothing collides with: "solid" 0.
    const eString solid = element->getAttribute("solid", eString("1"));
    // Other spellings such as "yes" are refused here, since the comparison with "1" further down
    // would quietly take them as not solid.
    if (solid != "0" && solid != "1")
        throw std::runtime_error(file + ": element 'box': solid must be 0 or 1, not '" + solid.c_str() + "'");
    eRef<eMaterial> material = readSurfaceMaterial(element, file);
    const ePoint3 size = hi - lo;
    // The order of the two edges decides which way a face looks. For the first face dy x dx points
    // along minus z, so at lo it looks down and out of the box; the second uses dx x dy at hi.z
    // and looks up.
    const ePoint3 dx(size.x, 0, 0), dy(0, size.y, 0), dz(0, 0, size.z);
    // Corner, first and second edge of each face, their cross product pointing out.
    const ePoint3 faces[6][3] = {
        {lo, dy, dx}, {ePoint3(lo.x, lo.y, hi.z), dx, dy}, {lo, dx, dz}, {ePoint3(lo.x, hi.y, lo.z), dz, dx},
        {lo, dz, dy}, {ePoint3(hi.x, lo.y, lo.z), dy, dz},
    };
    eRef<eGroup> box(new eGroup(eString("box")));
    // The "solid" choice goes to each of the six planes, as the collision setting belongs to the
    // plane and not to the group.
    for (const auto& face : faces) {
        egeo::Plane* quad = surfacePlane(new egeo::Plane(face[0], face[1], face[2], solid == "1"), material);
        quad->setName(eString("face"));
        box->attachChild(quad, -1);
    }
    return eRef<eNode>(box.get());
}

// The parallelogram corner + edge2, corner + edge1 + edge2, corner, corner + edge1, facing
// edge1 x edge2.
eRef<eNode> makeQuad(const eXmlNode* element, const std::string& file) {
    // Absent attributes give the unit square in x and y at the origin, so a bare quad is still a
    // valid patch.
    const eParallelogram sides = readParallelogram(element, file);
    const ePoint3 &corner = sides.corner, &edge1 = sides.edge1, &edge2 = sides.edge2;
    eRef<eMaterial> material = readSurfaceMaterial(element, file);
    eRef<egeo::Plane> quad(surfacePlane(new egeo::Plane(corner, edge1, edge2, true), material));
    quad->setName(eString("quad"));
    // A wind gadget weighs each vertex by its colour's alpha.
    float alphas[4];
    if (readNumbers(element, "alphas", 4, alphas, file)) {
        // These follow the order of the "alphas" attribute, round the edge of the quad, and not
        // the order in which the plane stores its vertices.
        const ePoint3 corners[4] = {corner, corner + edge1, corner + edge1 + edge2, corner + edge2};
        eGeoSet* set = quad->getGeoSet();
        // Matching each vertex to its nearest corner makes the result independent of the vertex
        // order. On the unit square a vertex at 1,1,0 is at distance 0 from corner 2 and takes the
        // third alpha. The loop stops at the shorter of the two arrays, and a plane without
        // colours is left as it is.
        for (int i = 0; set && set->colors && i < set->colors->count && i < set->points[0]->count; ++i) {
            const ePoint4& p = (*set->points[0])[i];
            const ePoint3 at(p.x, p.y, p.z);
            int nearest = 0;
            for (int k = 1; k < 4; ++k)
                if ((at - corners[k]).length() < (at - corners[nearest]).length())
                    nearest = k;
            (*set->colors)[i].w = alphas[nearest];
        }
    }
    return eRef<eNode>(quad.get());
}

// Lights that aim at a named transform, resolved once the scene is built.
struct PendingTarget {
    // The reference keeps the light alive until its target is looked up.
    eRef<eDirectionalLight> light;
    eString target;
};
// Filled by makeLight and emptied by resolveLightTargets. The list is shared by the whole program
// run, so the lights of one scene must be resolved before another scene is read, or their names
// would be looked up in the wrong one.
std::vector<PendingTarget> thePendingTargets;

// "time:value" pairs, blank-separated, in rising time, as a linear key curve.
eRef<eFloatLeafCtrl> readMultiplierKeys(const char* text, const std::string& file) {
    eRef<eFloatLeafCtrl> curve(new eFloatLeafCtrl(0.0f));
    // This throws, so the parsing below goes on only with a key that has passed its tests.
    const auto refuse = [&](const char* what) {
        throw std::runtime_error(file + ": element 'light': attribute 'multiplier': " + what + " in '" +
                                 text + "'");
    };
    float previous = 0.0f;
    int count = 0;
    // Each round reads one pair and leaves p behind it. Blanks at the end of the text are skipped
    // before the end is tested, so they do not count as a broken key.
    for (const char* p = text;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        const float time = std::strtof(p, &end);
        // strtof leaves end at p when it finds no number. The colon must follow the time directly:
        // "1 :2" is refused.
        if (end == p || *end != ':')
            refuse("a key is not time:value");
        p = end + 1;
        const float value = std::strtof(p, &end);
        // A value has to be closed by a blank or the end of the text, so "0:1,2:3" is refused at
        // the comma.
        if (end == p || (*end && *end != ' ' && *end != '\t'))
            refuse("a key is not time:value");
        // strtof also accepts "inf" and "nan". A time that is not a number would slip through the
        // rising test below, because comparisons with it are false.
        if (!std::isfinite(time) || !std::isfinite(value))
            refuse("a number is not finite");
        // The first key may have any finite time, even a negative one. In "0:1 2:0.5 2:0" the
        // third key is refused, as 2 does not rise above 2.
        if (count > 0 && time <= previous)
            refuse("times do not rise");
        curve->addKey(eFloatKey{time, value, 0.0f, 0.0f});
        previous = time;
        ++count;
        p = end;
    }
    // Reached with an empty text or one of blanks only.
    if (count == 0)
        refuse("no key");
    return curve;
}

eRef<eNode> makeLight(const eXmlNode* element, const std::string& file) {
    eRef<eDirectionalLight> light(new eDirectionalLight(eString("light")));
    ePoint3 direction;
    if (readPoint(element, "direction", direction, file)) {
        // A vector without length cannot be normalised. An absent direction is no error and leaves
        // the light's own default.
        if (direction.length() <= 0.0f)
            throw std::runtime_error(file + ": element 'light': zero direction");
        direction.normalize();
        light->direction = direction;
    }
    readColor(element, "diffuse", light->diffuse, file);
    readColor(element, "ambient", light->ambient, file);
    eString multiplier;
    // The curve goes in as the light's visibility controller, which is where the animated
    // multiplier lives.
    if (element->getAttribute("multiplier", multiplier))
        light->setVisCtrl(readMultiplierKeys(multiplier.c_str(), file).get());
    eString target;
    if (element->getAttribute("target", target)) {
        if (target.isEmpty())
            throw std::runtime_error(file + ": element 'light': empty target");
        // The name cannot be looked up yet, because the transform may stand later in the
        // description. resolveLightTargets does it afterwards.
        thePendingTargets.push_back({light, target});
    }
    return eRef<eNode>(light.get());
}

eRef<eNode> makeGeoproxy(const eXmlNode* element, const std::string& file) {
    eString target;
    if (!element->getAttribute("target", target))
        throw std::runtime_error(file + ": element 'geoproxy' names no target");
    eRef<eProxy> proxy(new eProxy());
    proxy->setTarget(target);
    proxy->setCategory(eProxy::GEOPROXY);
    eSRP srp = eSRP::identity();
    // Only the position is read, so rotation and scale stay at identity, unlike an actor proxy,
    // which takes a whole placement.
    readPoint(element, "position", srp.position, file);
    proxy->setSRP(srp);
    return eRef<eNode>(proxy.get());
}

// A proxy the level fills with the actor its script ("target") makes, placed as a transform is.
eRef<eNode> makeActorProxy(const eXmlNode* element, const std::string& file) {
    eString target;
    if (!element->getAttribute("target", target) || target.isEmpty())
        throw std::runtime_error(file + ": element 'actorproxy' names no target");
    eRef<eProxy> proxy(new eProxy());
    proxy->setTarget(target);
    proxy->setCategory(eProxy::OBJECT);
    proxy->setSRP(readPlacement(element, file));
    return eRef<eNode>(proxy.get());
}

// An observer standing at "position" and looking at "target".
eRef<eNode> makeObserver(const eXmlNode* element, const std::string& file) {
    ePoint3 position(0.0f, 0.0f, 0.0f);
    // The default view runs from the origin along y. A position of 0,1,0 without a target falls on
    // this default and is refused below.
    ePoint3 target(0.0f, 1.0f, 0.0f);
    readPoint(element, "position", position, file);
    readPoint(element, "target", target, file);
    ePoint3 direction = target - position;
    if (direction.length() <= 0.0f)
        throw std::runtime_error(file + ": element 'observer': the target is its position");
    // The view direction is handed over with length 1: from 0,0,0 to 0,5,0 it is 0,1,0.
    direction.normalize();
    eRef<eObserver> observer(new eObserver(eString("observer")));
    observer->setPosition(position);
    observer->setViewDir(direction);
    return eRef<eNode>(observer.get());
}

} // namespace

eRef<eNode> makeContentNode(const eXmlNode* element, const std::string& file) {
    const eString& kind = element->name;
    if (kind == "box")
        return makeBox(element, file);
    if (kind == "quad")
        return makeQuad(element, file);
    if (kind == "light")
        return makeLight(element, file);
    if (kind == "geoproxy")
        return makeGeoproxy(element, file);
    if (kind == "observer")
        return makeObserver(element, file);
    if (kind == "actorproxy")
        return makeActorProxy(element, file);
    // Null is not an error here. makeHeroNode and makeGrassScatterElement answer an unknown name
    // in the same way, so a caller can ask them in turn.
    return eRef<eNode>();
}

void readEnvironmentAttributes(eEnvironment* environment, const eXmlNode* element, const std::string& file) {
    float fog[5];
    // Without the attribute the environment keeps the fog and the flag it has.
    if (!readNumbers(element, "fog", 5, fog, file))
        return;
    environment->setFog(new eFogEnv(ePoint4(fog[0], fog[1], fog[2], 1.0f), fog[3], fog[4]));
    environment->setFlags(eEnvironment::FOG_ON, true);
}

void readSceneAttributes(eScene* scene, const eXmlNode* root, const std::string& file) {
    float clear[3];
    if (readNumbers(root, "clear", 3, clear, file))
        for (int i = 0; i < 3; ++i)
            scene->clearColor[i] = clear[i];
    readColor(root, "ambient", scene->ambientColor, file);
}

void resolveLightTargets(eScene* scene, const std::string& file) {
    std::vector<PendingTarget> pending;
    // Taking the whole list out first leaves the shared one empty even when a target below throws,
    // so no light is resolved twice.
    pending.swap(thePendingTargets);
    for (const PendingTarget& aimed : pending) {
        eNode* node = findNode(scene, aimed.target);
        // The kind is tested because the name may belong to some other node, and the cast below is
        // valid only for a transform.
        if (!node || !node->isKindOf(&eTransform::typeInfo))
            throw std::runtime_error(file + ": element 'light " + aimed.light->getName().c_str() +
                                     "': no transform '" + aimed.target.c_str() + "' to aim at");
        aimed.light->setTarget(static_cast<eTransform*>(node));
    }
}

void listEnvironmentLights(eGroup* root) {
    for (int i = 0; i < root->childCount(); ++i) {
        eNode* child = root->child(i);
        // Only groups have children to visit, and the cast below relies on this test.
        if (!child->isKindOf(&eGroup::typeInfo))
            continue;
        // Going down first means that inner environments are updated before the ones around them.
        // The root itself is not updated, only what lies below it.
        listEnvironmentLights(static_cast<eGroup*>(child));
        if (child->isKindOf(&eEnvironment::typeInfo))
            static_cast<eEnvironment*>(child)->updateLights(true);
    }
}

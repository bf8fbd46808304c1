// archiver: builds the object archive (".ar", version 177) of a scene from a readable XML
// description of its nodes, for the sample levels.
//
//   archiver <scene.xml> <output.ar> [-wsgroups]
//
// "-wsgroups" builds the world-space groups of the level before it is written (its static unlit
// meshes outside transforms are then drawn sorted by render state).
// The root element is "scene"; below it "environment", "group", "transform", "pivot", "camera" and
// "navipoint" (a navigation point) elements nest as the nodes do, each with an optional "name" and, for
// those, "position" as "x,y,z", "rotate" as degrees about z and "scale" (above 0). Surfaces, lights,
// geoproxies, fog and the scene's colours are described in content_elements.h, "actor" elements in
// actor_element.h, skinned "skin" elements in skin_element.h, key-frame animation in anim_elements.h, shared
// scenes ("xref") and flip-book billboards in xref_elements.h, grass fields, facing billboards and static
// switches in special_elements.h, ledges and sound emitters in hero_elements.h, trigger zones in
// zone_element.h, particle effects in particle_element.h, layered terrain in terrain_element.h, meshes
// given corner by corner in mesh_element.h, grass placeholders in grass_element.h, tree models in
// tree_element.h. Anything else is an error naming the file and the element; the exit code is then 1
// and nothing is written.
//
// Two other roots build an actor's parts instead of a scene: "base" archives an Actor holding its
// children's nodes in their rest pose (a base skin, "zero_pos.eskin"), and
//   <clip range="0,40"> <transform name="arm" position="x,y,z"> <keys>...</keys> </transform> </clip>
// archives a motion clip (".eclip"): per transform, the controller its animation elements make for
// the skin's node of that name (placed as that node rests, since keys keep what they do not name).
// A "particles" root archives a particle effect (particle_element.h), as the ones under "fx/".
// A "vis" element in a scene gives its cells and portals, and a "visgraph" root builds a cell
// graph file (vis_elements.h).
#include "app/program.h"
#include "engine/model/anim_clip.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/vis_graph.h"
#include "engine/scene/loading/ws_group_build.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/track_slots.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/math/srp.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "tools/archiver/actor_element.h"
#include "tools/archiver/anim_elements.h"
#include "tools/archiver/content_elements.h"
#include "tools/archiver/element_values.h"
#include "tools/archiver/grass_element.h"
#include "tools/archiver/hero_elements.h"
#include "tools/archiver/mesh_element.h"
#include "tools/archiver/particle_element.h"
#include "tools/archiver/skin_element.h"
#include "tools/archiver/special_elements.h"
#include "tools/archiver/terrain_element.h"
#include "tools/archiver/tree_element.h"
#include "tools/archiver/vis_elements.h"
#include "tools/archiver/xref_elements.h"
#include "tools/archiver/zone_element.h"
#include "xml/xml_document.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int ARCHIVE_VERSION = 177;

eRef<eScene> buildScene(const std::string& path);
eRef<eXmlDocument> loadDescription(const std::string& path);

// Cameras aimed at a transform of the scene, found by name once the scene is built.
struct PendingCameraTarget {
    eRef<eCamera> camera;
    eString target;
};
std::vector<PendingCameraTarget> thePendingCameraTargets;

// <camera name="" position="" distance="600" speed="200" target=""/>: a placed camera; "distance"
// is the distance it keeps from the point it follows and "speed" how fast it may travel along a
// path (per second) that a "path" element inside it gives; "target" names a transform of the same
// scene that it looks at.
eRef<eNode> makeCamera(const eXmlNode* element, const std::string& file) {
    eRef<eCamera> camera = new eCamera;
    camera->setSRP(readPlacement(element, file));
    float value = 0.0f;
    if (readNumbers(element, "distance", 1, &value, file))
        camera->setCameraParam2(value);
    if (readNumbers(element, "speed", 1, &value, file))
        camera->setCameraParam4(value);
    eString target;
    if (element->getAttribute("target", target)) {
        if (target.isEmpty())
            throw std::runtime_error(file + ": element 'camera': empty target");
        thePendingCameraTargets.push_back({camera, target});
    }
    return camera;
}

void resolveCameraTargets(eScene* scene, const std::string& file) {
    std::vector<PendingCameraTarget> pending;
    pending.swap(thePendingCameraTargets);
    for (const PendingCameraTarget& aimed : pending) {
        eNode* node = findNode(scene, aimed.target);
        if (!node || !node->isKindOf(&eTransform::typeInfo))
            throw std::runtime_error(file + ": element 'camera " + aimed.camera->getName().c_str() +
                                     "': no transform '" + aimed.target.c_str() + "' to look at");
        aimed.camera->setCameraTarget(static_cast<eTransform*>(node));
    }
}

eRef<eNode> makeNode(const eXmlNode* element, const std::string& file) {
    const eString& kind = element->name;
    eRef<eNode> node;
    if (kind == "environment") {
        eEnvironment* environment = new eEnvironment;
        node = environment;
        readEnvironmentAttributes(environment, element, file);
    } else if (kind == "group") {
        node = new eGroup;
    } else if (kind == "transform" || kind == "pivot" || kind == "navipoint") {
        eTransform* transform = kind == "pivot"       ? static_cast<eTransform*>(new ePivot)
                                : kind == "navipoint" ? new eNaviPoint
                                                      : new eTransform;
        node = transform;
        transform->setSRP(readPlacement(element, file));
    } else if (kind == "camera") {
        node = makeCamera(element, file);
    } else if (kind == "actor") {
        node = makeActorElement(element, file);
    } else if (kind == "skin") {
        node = makeSkinElement(element, file);
    } else if ((node = makeAnimationNode(element, file))) {
    } else if ((node = makeSharedSceneNode(element, file, buildScene))) {
    } else if ((node = makeSpecialNode(element, file))) {
    } else if ((node = makeHeroNode(element, file))) {
    } else if ((node = makeZoneElement(element, file))) {
    } else if ((node = makeTouchSensorElement(element, file))) {
    } else if ((node = makeParticleElement(element, file))) {
    } else if ((node = makeTerrainElement(element, file))) {
    } else if ((node = makeMeshElement(element, file))) {
    } else if ((node = makeGrassScatterElement(element, file))) {
    } else if ((node = makeTreeElement(element, file))) {
    } else if (!(node = makeContentNode(element, file))) {
        throw std::runtime_error(file + ": unknown element '" + kind.c_str() + "'");
    }
    return node;
}

void addChildren(eGroup* parent, const eXmlNode* element, const std::string& file) {
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        // An emitter reads its own sound tracks.
        if (child->type != eXmlNode::ELEMENT || isAnimationElement(child) || child->name == "soundtrack" ||
            child->name == "vis")
            continue;
        eRef<eNode> node = makeNode(child, file);
        eString name;
        if (child->getAttribute("name", name))
            node->setName(name);
        readCellsAttribute(node, child, file);
        parent->attachChild(node, -1);
        // Keys of a track look for it in the pivots above.
        if (child->name == "transform" || child->name == "pivot" || child->name == "camera")
            readAnimationElements(static_cast<eTransform*>(node.get()), child, file);
        if (child->name == "actor") {
            // Its tracks before its parts, whose keys name them; its other children are its
            // references, read with it.
            readAnimationElements(static_cast<eTransform*>(node.get()), child, file);
            for (const eXmlNode* parts = child->firstChild; parts; parts = parts->next)
                if (parts->type == eXmlNode::ELEMENT && parts->name == "parts")
                    addChildren(static_cast<eGroup*>(node.get()), parts, file);
            if (static_cast<ePivot*>(node.get())->animation()->trackCount() > 0)
                fillTrackGaps(node, static_cast<ePivot*>(node.get())->animation()->trackCount());
            continue;
        }
        // Zones and touch sensors read their actions themselves, effects their sets.
        if (child->name == "zone" || child->name == "touchsensor" || child->name == "particles")
            continue;
        if (node->isKindOf(&eGroup::typeInfo))
            addChildren(static_cast<eGroup*>(node.get()), child, file);
        else if (child->firstChild)
            throw std::runtime_error(file + ": element '" + child->name.c_str() + "' cannot have children");
        if (child->name == "pivot")
            fillTrackGaps(node, static_cast<ePivot*>(node.get())->animation()->trackCount());
    }
}

// The scene of a description file. Building it makes it the current scene for a while (shared
// scenes join the current scene's manager); the one current before is put back.
eRef<eScene> buildScene(const std::string& path) {
    eRef<eXmlDocument> document = loadDescription(path);
    const eXmlNode* root = document->getRoot();
    if (root->name != "scene")
        throw std::runtime_error(path + ": the root element is '" + root->name.c_str() + "', not 'scene'");
    eScene* before = eScene::current();
    eRef<eScene> scene = new eScene;
    readSceneAttributes(scene, root, path);
    addChildren(scene, root, path);
    for (const eXmlNode* child = root->firstChild; child; child = child->next)
        if (child->type == eXmlNode::ELEMENT)
            readVisElement(scene, child, path);
    if (root->getAttribute("collision", eString("0")) == "1")
        addCollisionBoxes(scene);
    listEnvironmentLights(scene);
    eScene::setCurrent(before);
    return scene;
}

eRef<eXmlDocument> loadDescription(const std::string& path) {
    eRef<eXmlDocument> document = new eXmlDocument;
    if (!document->load(path.c_str(), "windows-1250") || !document->getRoot())
        throw std::runtime_error(path + ": no XML element");
    return document;
}

// The skin's bones are found by name in a scene, which holds the actor while it is built.
eRef<eRefCounter> buildBase(const eXmlNode* root, const std::string& path) {
    eScene* before = eScene::current();
    eRef<eScene> scene = new eScene;
    eRef<Actor> actor(new Actor);
    scene->attachChild(actor);
    addChildren(actor, root, path);
    resolveActorReferences(scene, path);
    resolveSkinBones(scene, path);
    resolveAnimationLinks(scene, path);
    resolveCameraTargets(scene, path);
    actor->detach();
    eScene::setCurrent(before);
    return eRef<eRefCounter>(actor.get());
}

eRef<eRefCounter> buildClip(const eXmlNode* root, const std::string& path) {
    eRef<eAnimClip> clip(new eAnimClip);
    float range[2];
    if (!readNumbers(root, "range", 2, range, path, "element 'clip'") || !(range[1] >= range[0]))
        throw std::runtime_error(
            path + ": element 'clip': range must be two frames, the first not above the second");
    clip->rangeStart = range[0];
    clip->rangeEnd = range[1];
    for (const eXmlNode* child = root->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        eString name;
        if (child->name != "transform" || !child->getAttribute("name", name) || name.isEmpty())
            throw std::runtime_error(path + ": element 'clip': element '" + child->name.c_str() +
                                     "' is not a named transform");
        eRef<eTransform> node(new eTransform);
        node->setName(name);
        node->setSRP(readPlacement(child, path));
        readAnimationElements(node, child, path);
        if (!node->getSRPCtrl())
            throw std::runtime_error(path + ": element 'clip': transform '" + name.c_str() + "' has no keys");
        eAnimClipEntry entry;
        entry.nodeName = name;
        entry.srpCtrl = node->getSRPCtrl();
        clip->entries.push_back(entry);
    }
    return eRef<eRefCounter>(clip.get());
}

} // namespace

int main(int argc, char** argv) {
    bool wsGroups = argc == 4 && std::string(argv[3]) == "-wsgroups";
    if (argc != 3 && !wsGroups) {
        std::fprintf(stderr, "usage: archiver <scene.xml> <output.ar> [-wsgroups]\n");
        return 1;
    }
    installCoreHooks();
    setErrorfThrows(true);
    registerProgramClasses();
    try {
        eRef<eXmlDocument> document = loadDescription(argv[1]);
        const eString& kind = document->getRoot()->name;
        eRef<eRefCounter> root;
        if (kind == "base") {
            root = buildBase(document->getRoot(), argv[1]);
        } else if (kind == "clip") {
            root = buildClip(document->getRoot(), argv[1]);
        } else if (kind == "visgraph") {
            root = eRef<eRefCounter>(buildVisGraph(document->getRoot(), argv[1]).get());
        } else if (kind == "particles") {
            root = eRef<eRefCounter>(makeParticleElement(document->getRoot(), argv[1]).get());
        } else {
            eRef<eScene> scene = buildScene(argv[1]);
            resolveActorReferences(scene, argv[1]);
            resolveSkinBones(scene, argv[1]);
            resolveAnimationLinks(scene, argv[1]);
            resolveZoneTargets(scene, argv[1]);
            resolveLightTargets(scene, argv[1]);
            resolveCameraTargets(scene, argv[1]);
            if (wsGroups)
                createWSGroups(scene);
            root = scene.get();
        }
        if (!saveObjectToArchive(argv[2], root, ARCHIVE_VERSION, false))
            throw std::runtime_error(std::string(argv[2]) + ": cannot be written");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "archiver: %s\n", error.what());
        return 1;
    } catch (const eException& error) {
        std::fprintf(stderr, "archiver: %s\n", error.getMessage().c_str());
        return 1;
    }
    return 0;
}

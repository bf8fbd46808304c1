/*
 * Turns an element into a transform node that carries the element's placement and has a proxy of a
 * shared target as its child. makeSharedSceneNode picks the maker by element name, and each maker
 * looks for an existing target before it makes one, so a repeated placement adds just a transform
 * and a proxy. Scene targets are kept in the xref manager, billboard targets in a table inside
 * makeBillboard.
 */
#include "tools/archiver/xref_elements.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/scene/nodes/scene_actions.h"
#include "io/path.h"
#include "tools/archiver/element_values.h"

#include <map>
#include <stdexcept>

namespace {

eRef<eTransform> placed(const eXmlNode* element, const std::string& file) {
    eRef<eTransform> transform(new eTransform());
    transform->setSRP(readPlacement(element, file));
    return transform;
}

// An attribute that is present but empty counts as missing, so callers can use the result as a
// name or key without testing it.
eString required(const eXmlNode* element, const char* attribute, const std::string& file) {
    eString value;
    if (!element->getAttribute(attribute, value) || value.isEmpty())
        throw std::runtime_error(file + ": " + elementSubject(element) + " names no " + attribute);
    return value;
}

eRef<eNode> makeXRef(const eXmlNode* element, const std::string& file, SceneBuilder build) {
    // The lower-cased key finds the target, so "Hall.xml" and "hall.xml" share one; the file
    // itself is opened with the name as written.
    eString scene = required(element, "scene", file);
    eString key = normalizePath(scene, PATH_LOWER);
    eXRefManager* manager = getXRefManager();
    eXRefTarget* target = nullptr;
    for (int i = 0; i < manager->targetCount() && !target; ++i)
        if (manager->target(i)->getName() == key)
            target = manager->target(i);
    if (!target) {
        // The slash stays in the folder: "levels/a/level.xml" gives "levels/a/", and a name
        // without a slash gives an empty folder.
        std::string::size_type slash = file.find_last_of('/');
        std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        eRef<eScene> root = build(folder + scene.c_str());
        root->setName(eString("$root of ") + key);
        removeLighting(root, key);
        turnCollisionOff(root, false, true);
        // The target is registered only after its scene is built and stripped, so a build that
        // throws adds no target for this key.
        eRef<eXRefTarget> made(new eXRefTarget());
        made->setName(key);
        made->setRoot(root);
        manager->addTarget(made);
        target = made;
    }
    eRef<eTransform> transform = placed(element, file);
    transform->attachChild(target->createProxy());
    return eRef<eNode>(transform.get());
}

eRef<eNode> makeBillboard(const eXmlNode* element, const std::string& file) {
    static std::map<std::string, eRef<eAnimBillboardTarget>> targets;
    eString ifl = required(element, "ifl", file);
    // A reference to the map's slot, so the assignment below is what later placements find. Size,
    // centre and mode are read only when the slot is empty; a later element with the same list
    // keeps the first one's values.
    eRef<eAnimBillboardTarget>& target = targets[ifl.c_str()];
    if (!target) {
        target = new eAnimBillboardTarget;
        target->name = ifl;
        float size[2] = {1.0f, 1.0f};
        readNumbers(element, "size", 2, size, file);
        target->halfWidth = size[0];
        target->halfHeight = size[1];
        readPoint(element, "centre", target->centre, file);
        float mode = 1.0f;
        readNumbers(element, "mode", 1, &mode, file);
        // Keeps the value within a byte for the cast below, which drops a fraction: 2.7 becomes 2.
        if (mode < 0.0f || mode > 255.0f)
            throw std::runtime_error(file + ": " + elementSubject(element) + ": mode out of range");
        target->mode = std::uint8_t(mode);
    }
    eRef<eTransform> transform = placed(element, file);
    eRef<eAnimBillboardProxy> proxy(new eAnimBillboardProxy);
    proxy->setTarget(target);
    transform->attachChild(proxy);
    return eRef<eNode>(transform.get());
}

} // namespace

eRef<eNode> makeSharedSceneNode(const eXmlNode* element, const std::string& file, SceneBuilder build) {
    if (element->name == "xref")
        return makeXRef(element, file, build);
    if (element->name == "billboard")
        return makeBillboard(element, file);
    return eRef<eNode>();
}

/*
 * Builds an Actor from its XML element and links its node references in a second pass, since a
 * "ref" may name a node that is read later. makeActorElement queues the actor with the names in
 * thePending; resolveActorReferences, called once the scene holds its nodes, looks them up and
 * empties the queue.
 */
#include "tools/archiver/actor_element.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "lang/math/srp.h"
#include "script/runtime/actor/actor.h"
#include "tools/archiver/anim_elements.h"
#include "tools/archiver/element_values.h"
#include "xml/xml_document.h"

#include <stdexcept>
#include <vector>

namespace {

struct PendingActor {
    // The counted reference keeps the actor alive until its names are resolved.
    eRef<Actor> actor;
    std::vector<eString> nodeNames;
};

std::vector<PendingActor> thePending;

std::string elementText(const eXmlNode* element) {
    eString name = element->getAttribute("name", eString(""));
    return std::string("actor '") + name.c_str() + "'";
}

} // namespace

eRef<eNode> makeActorElement(const eXmlNode* element, const std::string& file) {
    eString script;
    if (!element->getAttribute("script", script) || script.isEmpty())
        throw std::runtime_error(file + ": " + elementText(element) + ": no script");
    eRef<Actor> actor(new Actor);
    actor->setDefName(script);
    // Position and rotation are optional, so the identity stands for what the element leaves out.
    // readNumbers fills consecutive floats from the address of x.
    eSRP srp = eSRP::identity();
    readNumbers(element, "position", 3, &srp.position.x, file, elementText(element));
    readNumbers(element, "rotation", 4, &srp.rotation.x, file, elementText(element));
    actor->setSRP(srp);
    actor->setInitialSRP(srp);
    PendingActor pending{actor, {}};
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        // The actor's own nodes, attached below it with the rest of the scene, and its tracks.
        if (child->name == "parts" || isAnimationElement(child))
            continue;
        eString node;
        if (child->name != "ref" || !child->getAttribute("node", node))
            throw std::runtime_error(file + ": " + elementText(element) + ": element '" +
                                     child->name.c_str() + "' is not a reference (ref node=\"name\")");
        // Names are kept in element order and repeats are kept too, since the script sees its
        // references by position in that list.
        pending.nodeNames.push_back(node);
    }
    // Queued only after the last child has been checked, so an element that is refused leaves no
    // entry behind.
    thePending.push_back(std::move(pending));
    return eRef<eNode>(actor.get());
}

void resolveActorReferences(eScene* scene, const std::string& file) {
    for (PendingActor& pending : thePending) {
        for (const eString& name : pending.nodeNames) {
            eNode* node = findNode(scene, name);
            if (!node)
                throw std::runtime_error(file + ": actor '" + pending.actor->getName().c_str() +
                                         "': no node '" + name.c_str() + "' to refer to");
            pending.actor->addArchivedNodeRef(node);
        }
    }
    thePending.clear();
}

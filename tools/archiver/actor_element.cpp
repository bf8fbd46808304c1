#include "tools/archiver/actor_element.h"

#include "engine/scene/node_search.h"
#include "engine/scene/scene.h"
#include "lang/math/srp.h"
#include "script/runtime/actor.h"
#include "xml/xml_document.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

struct PendingActor {
    eRef<Actor> actor;
    std::vector<eString> nodeNames;
};

std::vector<PendingActor> thePending;

std::string elementText(const eXmlNode* element) {
    eString name = element->getAttribute("name", eString(""));
    return std::string("actor '") + name.c_str() + "'";
}

// The count comma-separated floats of an attribute; out is left as it is when the attribute is absent.
void readFloats(const eXmlNode* element, const char* attribute, float* out, int count,
                const std::string& file) {
    eString text;
    if (!element->getAttribute(attribute, text))
        return;
    int used = 0;
    int read = count == 3
                   ? std::sscanf(text.c_str(), "%f,%f,%f%n", &out[0], &out[1], &out[2], &used)
                   : std::sscanf(text.c_str(), "%f,%f,%f,%f%n", &out[0], &out[1], &out[2], &out[3], &used);
    if (read != count || text.c_str()[used] != '\0')
        throw std::runtime_error(file + ": " + elementText(element) + ": bad " + attribute + " '" +
                                 text.c_str() + "'");
}

} // namespace

eRef<eNode> makeActorElement(const eXmlNode* element, const std::string& file) {
    eString script;
    if (!element->getAttribute("script", script) || script.isEmpty())
        throw std::runtime_error(file + ": " + elementText(element) + ": no script");
    eRef<Actor> actor(new Actor);
    actor->setDefName(script);
    eSRP srp = eSRP::identity();
    readFloats(element, "position", &srp.position.x, 3, file);
    readFloats(element, "rotation", &srp.rotation.x, 4, file);
    actor->setSRP(srp);
    actor->setInitialSRP(srp);
    PendingActor pending{actor, {}};
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        eString node;
        if (child->name != "ref" || !child->getAttribute("node", node))
            throw std::runtime_error(file + ": " + elementText(element) + ": element '" +
                                     child->name.c_str() + "' is not a reference (ref node=\"name\")");
        pending.nodeNames.push_back(node);
    }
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

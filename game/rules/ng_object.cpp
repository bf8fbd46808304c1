/*
 * Holds a node graph as a list of objects, passes reset, begin and update along it, and converts
 * it to and from XML. The document lists the objects first and then the events, each event joining
 * an output to an input by the objects' positions in the list. readDocument therefore makes the
 * objects before it connects anything, and toText writes in the same order. A listener can follow
 * both directions. loadInteraction wraps reading for the asset registry.
 */
#include "game/rules/ng_object.h"

#include "game/rules/ng_event_sys.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "xml/asset_type_registry.h"
#include "xml/object_xml.h"
#include "xml/xml_document.h"

#include <cstdlib>
#include <cstring>

namespace {

// A null node has no name and fails the test, which lets checkTag report a missing element as well
// as a wrong one.
bool isNamed(const eXmlNode* node, const char* name) {
    return node && std::strcmp(node->name.c_str(), name) == 0;
}

bool checkTag(const eXmlNode* element, const char* expected) {
    if (isNamed(element, expected))
        return true;
    eContinuableErrorf("FATAL: Tag '%s' expected. Found '%s'.", expected,
                       element ? element->name.c_str() : "<null>");
    return false;
}

eString attribute(const eXmlNode* element, const char* name) {
    eString value;
    if (!element->getAttribute(name, value))
        eWarningf("Warning: property '%s' not defined at node '%s'.", name, element->name.c_str());
    return value;
}

// Starts with the node itself and steps over anything that is not an element, such as text between
// tags; null comes back as null.
const eXmlNode* firstElement(const eXmlNode* node) {
    while (node && node->type != eXmlNode::ELEMENT)
        node = node->next;
    return node;
}
// node must not be null here; the search begins at its next sibling.
const eXmlNode* nextElement(const eXmlNode* node) {
    return firstElement(node->next);
}

eXmlNode* appendElement(eXmlNode* parent, const char* name) {
    eXmlNode* node = new eXmlNode(eXmlNode::ELEMENT, name);
    parent->appendChild(node);
    return node;
}

// The object writer names an enum field's type only in declarations; a graph file names it
// on every enum field, right after the field's name.
void addEnumDescriptors(eXmlNode* element, eObject* object) {
    for (eXmlNode* child = element->firstChild; child; child = child->next) {
        eString name;
        // The attribute list is tested as well, because the new attribute is hooked in behind its
        // first entry.
        if (!isNamed(child, "property") || !child->getAttribute("name", name) || !child->attributes)
            continue;
        const eTypeProperty* property = findDataProperty(object, name.c_str());
        if (!property || property->elementType() != PROPERTY_ENUM || !property->enumDesc())
            continue;
        // This relies on the writer putting the name first. The new attribute takes over the rest
        // of the chain, so name, value becomes name, enumDesc, value.
        eXmlAttribute* first = child->attributes;
        first->next = new eXmlAttribute{"enumDesc", property->enumDesc()->getName(), first->next};
    }
}

// The document's root when it has one that reads as an interaction, else null after the message.
const eXmlNode* objectsOf(const eXmlDocument& document, const char* path) {
    const eXmlNode* root = document.getRoot();
    if (!root) {
        eContinuableErrorf("FATAL: xml syntax error in file '%s'.", path);
        return nullptr;
    }
    if (!checkTag(root, "interaction"))
        return nullptr;
    // The objects element has to be the first element under the root.
    const eXmlNode* objects = firstElement(root->firstChild);
    return checkTag(objects, "objects") ? objects : nullptr;
}

} // namespace

E_TABLE_CLASS_RECORD(eNgObject, eRefCounter, eCreateNothing, noMsgHandler);
E_TABLE_CLASS_RECORD(eNgInteraction, eNgObject, eCreate<eNgInteraction>, noMsgHandler);

eNgObject::~eNgObject() {
    theNgEventSys.removeEventsFor(this);
}

void eNgInteraction::reset() {
    for (int i = 0; i < _objects.count(); ++i)
        object(i)->reset();
}

// A starter only posts its event here, and the queue delivers it in a later advance; by then the
// objects further down the list have begun too.
void eNgInteraction::begin() {
    for (int i = 0; i < _objects.count(); ++i)
        object(i)->begin();
}

void eNgInteraction::update(float dt) {
    for (int i = 0; i < _objects.count(); ++i)
        object(i)->update(dt);
}

// The list keeps a counted reference, so the object lives at least as long as its entry.
int eNgInteraction::addObject(eNgObject* object) {
    return _objects.push(eRef<eRefCounter>(object));
}

int eNgInteraction::indexOfObject(const eObject* object) const {
    for (int i = 0; i < _objects.count(); ++i)
        if (_objects[i].get() == object)
            return i;
    return -1;
}

void eNgInteraction::removeObject(eNgObject* object) {
    int index = indexOfObject(object);
    if (index >= 0)
        _objects.removeAt(index);
}

bool eNgInteraction::readInteraction(const char* path, eNgInteractionListener* listener) {
    eXmlDocument document(path, ENCODING);
    return readDocument(document, path, listener);
}

// Objects are appended to the list while event indices count from its start, so the interaction
// should be empty beforehand. When this returns false, the objects read so far remain in it.
bool eNgInteraction::readDocument(const eXmlDocument& document, const char* path,
                                  eNgInteractionListener* listener) {
    const eXmlNode* objects = objectsOf(document, path);
    if (!objects)
        return false;
    for (const eXmlNode* element = firstElement(objects->firstChild); element;
         element = nextElement(element)) {
        if (!checkTag(element, "object"))
            return false;
        eString type = attribute(element, "type");
        eRef<eRefCounter> made = readObjectXml(element, type.c_str(), &eNgObject::typeInfo);
        // An object that cannot be made ends the reading: leaving it out would shift the positions
        // of those after it, and events would join the wrong objects.
        if (!made)
            return false;
        auto* object = static_cast<eNgObject*>(made.get());
        addObject(object);
        // The listener hears of an object once it is in the list. It takes a non-const node, hence
        // the cast.
        if (listener)
            listener->object(const_cast<eXmlNode*>(element), object);
    }
    // The events element must be the next element after the objects.
    const eXmlNode* events = nextElement(objects);
    if (!checkTag(events, "events"))
        return false;
    for (const eXmlNode* element = firstElement(events->firstChild); element;
         element = nextElement(element)) {
        // A wrong tag ends the reading, whereas an event with a bad index or an unknown connector
        // is skipped below with a warning and the rest are still connected.
        if (!checkTag(element, "event"))
            return false;
        int source = std::atoi(attribute(element, "sourceObjectIdx").c_str());
        eString outputName = attribute(element, "sourceOutput");
        int target = std::atoi(attribute(element, "targetObjectIdx").c_str());
        eString inputName = attribute(element, "targetInput");
        // Negative indices compare as large unsigned numbers: out of range.
        if (unsigned(source) >= unsigned(_objects.count())) {
            eWarningf("Warning: Event parsing: sourceObjectIdx '%i' out of range.", source);
            continue;
        }
        if (unsigned(target) >= unsigned(_objects.count())) {
            eWarningf("Warning: Event parsing: targetObjectIdx '%i' out of range.", target);
            continue;
        }
        eNgObject* from = object(source);
        eNgObject* to = object(target);
        const eTypeProperty* output = findOutputProperty(from, outputName.c_str(), PROPERTY_VOID);
        if (!output) {
            eWarningf("Warning: Event parsing: sourceOutput [%s].'%s' not found.",
                      from->getTypeInfo()->name(), outputName.c_str());
            continue;
        }
        const eTypeProperty* input = findInputProperty(to, inputName.c_str(), PROPERTY_VOID);
        if (!input) {
            eWarningf("Warning: Event parsing: targetInput [%s].'%s' not found.", to->getTypeInfo()->name(),
                      inputName.c_str());
            continue;
        }
        // The property describes the field for the whole class; fieldIn finds the output record
        // inside this particular object.
        auto* record = static_cast<eNgOutput*>(output->fieldIn(from));
        const eNgOutput::Node* connection = connectOutput(*record, to, input);
        if (listener)
            listener->event(const_cast<eXmlNode*>(element), source, target, output, record, connection,
                            input);
    }
    return true;
}

eString eNgInteraction::toText(eNgInteractionListener* listener) {
    eXmlDocument document;
    eXmlNode* root = new eXmlNode(eXmlNode::ELEMENT, "interaction");
    document.setRoot(root);
    eXmlNode* objects = appendElement(root, "objects");
    for (int i = 0; i < _objects.count(); ++i) {
        eNgObject* graphObject = object(i);
        eXmlNode* element = appendElement(objects, "object");
        element->addAttribute("type", graphObject->getTypeInfo()->name());
        // The listener is called when the element has its type but not yet its fields, so anything
        // it adds comes before them.
        if (listener)
            listener->object(element, graphObject);
        writeObjectXml(element, graphObject);
        // Must follow writeObjectXml, since it extends the property elements that call has just
        // written.
        addEnumDescriptors(element, graphObject);
    }
    eXmlNode* events = appendElement(root, "events");
    for (int i = 0; i < _objects.count(); ++i) {
        eNgObject* source = object(i);
        // Climbs from the object's own class through its parents, so inherited outputs are written
        // too.
        for (const eTypeInfo* type = source->getTypeInfo(); type; type = type->parent()) {
            const eTypeProperty* table = type->propertyTable();
            // A class without a property table is passed over.
            for (std::int32_t k = 0; table && k < type->propertyCount(); ++k) {
                const eTypeProperty& output = table[k];
                if (output.kind != PROPERTY_OUTPUT)
                    continue;
                const auto* record = static_cast<const eNgOutput*>(output.fieldIn(source));
                for (const eNgOutput::Node* connection = record->head(); connection;
                     connection = connection->next) {
                    eXmlNode* element = appendElement(events, "event");
                    element->addAttribute("sourceObjectIdx", eString::format("%i", i));
                    element->addAttribute("sourceOutput", output.name);
                    // A target that is not in this list is written as -1, which readDocument
                    // reports as out of range and skips.
                    element->addAttribute("targetObjectIdx",
                                          eString::format("%i", indexOfObject(connection->target)));
                    element->addAttribute("targetInput", connection->input->name);
                    // On writing, the listener receives only the element and the connection; the
                    // indices are -1 and the other pointers null, unlike on reading.
                    if (listener)
                        listener->event(element, -1, -1, nullptr, nullptr, connection, nullptr);
                }
            }
        }
    }
    return document.toText(1);
}

bool eNgInteraction::writeInteraction(const char* path, eNgInteractionListener* listener) {
    eString text = toText(listener);
    return writeFile(path, text.c_str(), std::uint32_t(text.length()));
}

eRef<eNgInteraction> loadInteraction(const char* path) {
    eRef<eNgInteraction> interaction(new eNgInteraction);
    // On failure the local reference goes out of scope and with it the partly read graph; the
    // caller gets null.
    if (!interaction->readInteraction(path, nullptr))
        return nullptr;
    interaction->setSourcePath(path);
    return interaction;
}

void registerInteractionAssetType() {
    // Later calls return at once, so the type is registered a single time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    theAssetTypeRegistry.registerType(
        &eNgInteraction::typeInfo, "Visual Flow Diagram", "*.vfd",
        [](const eString& fileName, const eTypeInfo*) -> eRef<eRefCounter> {
            // The returned reference is built from the plain pointer before the temporary one is
            // released, so the object stays alive in between. A failed load passes on null.
            return loadInteraction(fileName.c_str()).get();
        },
        [](eRefCounter* asset) { return static_cast<eNgInteraction*>(asset)->sourcePath(); });
}

const eNgOutput::Node* connectOutput(eNgOutput& record, eObject* target, const eTypeProperty* input) {
    // The walk below relies on append having put the new node at the end of the list, which also
    // means the head is not null.
    record.append(target, input);
    const eNgOutput::Node* last = record.head();
    while (last->next)
        last = last->next;
    return last;
}

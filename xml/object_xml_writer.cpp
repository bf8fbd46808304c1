/*
 * Turns a live object tree into XML elements, and can clear weak pointers that lead out of such a
 * tree. Saving makes a document and hands its root element to an ObjectWriter, which walks the
 * class chain of an object, writes an element per data field and descends into owned objects.
 * Owned objects are nested in full, assets go by name, weak pointers as paths from the root, and
 * fields bound to a root editable as that editable's name. Dropping dangling pointers is a
 * separate pass that changes the objects; saving does not call it.
 */
#include "io/file_system.h"
#include "lang/attributes.h"
#include "lang/editabler.h"
#include "platform/fatal_error.h"
#include "xml/asset_type_registry.h"
#include "xml/internal/object_tree.h"
#include "xml/object_xml.h"
#include "xml/xml_document.h"

#include <cstdio>
#include <unordered_set>

using ObjectTree::ObjectRef;
using ObjectTree::WeakPtr;

namespace {

// Null entries in the attribute list are skipped. An attribute of a class derived from
// eDeprecatedAttribute counts too, since the test is isKindOf and not equality.
bool isDeprecated(const eTypeProperty* property) {
    for (const eAttribute* attribute : property->attributes)
        if (attribute && attribute->isKindOf(&eDeprecatedAttribute::typeInfo))
            return true;
    return false;
}

eXmlNode* appendElement(eXmlNode* parent, const char* name) {
    eXmlNode* node = new eXmlNode(eXmlNode::ELEMENT, name);
    parent->appendChild(node);
    return node;
}

// One call's state: the object paths of the tree being written and the root's editables.
class ObjectWriter {
public:
    explicit ObjectWriter(eObject* root);

    void writeProperties(eXmlNode* element, eObject* object, bool isRoot);

private:
    void writeProperty(eXmlNode* parent, eObject* object, const char* elementName,
                       const eTypeProperty* property, bool declaration);
    void writeValue(eXmlNode* element, std::int32_t type, const eTypeInfo* fieldClass, const void* field);
    void writeObjectRef(eXmlNode* element, const eTypeInfo* fieldClass, eRefCounter* object);

    ObjectTree::Paths _paths;
    // Stays null when the root is not an eRefCounter, its class is no registered asset type, or
    // that type has no editablesOf. Then nothing is declared and no field is replaced by an
    // editable's name.
    eNgTypeEditabler* _editables = nullptr;
    // The owned objects being written: a reference back to one of them would never end.
    std::unordered_set<const eObject*> _inProgress;
};

ObjectWriter::ObjectWriter(eObject* root) : _paths(root) {
    // The cast below needs this test: the root comes in as a plain eObject, while editablesOf
    // takes an eRefCounter.
    if (root->isKindOf(&eRefCounter::typeInfo)) {
        const eAssetType* asset = theAssetTypeRegistry.findType(root->getTypeInfo());
        if (asset && asset->editablesOf)
            _editables = asset->editablesOf(static_cast<eRefCounter*>(root));
    }
}

void ObjectWriter::writeProperties(eXmlNode* element, eObject* object, bool isRoot) {
    // The set holds the objects on the way from the root down to here, because the entry is erased
    // at the end. An object held by two siblings is therefore written out twice, while a reference
    // back up to a holder is cut.
    _inProgress.insert(object);
    if (isRoot && _editables)
        for (int i = 0; i < MAX_MASTER_FIELDS; ++i)
            if (const eTypeProperty* editable = _editables->slot(i)->descriptor)
                writeProperty(element, object, "editable", editable, true);
    // The most derived class comes first, then its parents. A class may have no table at all,
    // which the loop condition below allows for.
    for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent()) {
        const eTypeProperty* table = type->propertyTable();
        for (std::int32_t i = 0; table && i < type->propertyCount(); ++i) {
            const eTypeProperty* property = &table[i];
            if (property->kind != PROPERTY_DATA)
                continue;
            // The root's editables appear in its class chain; they were declared above.
            if (isRoot && _editables && _editables->isOwnProperty(property))
                continue;
            writeProperty(element, object, "property", property, false);
        }
    }
    _inProgress.erase(object);
}

void ObjectWriter::writeProperty(eXmlNode* parent, eObject* object, const char* elementName,
                                 const eTypeProperty* property, bool declaration) {
    if (isDeprecated(property))
        return;
    eXmlNode* element = appendElement(parent, elementName);
    element->addAttribute("name", property->name);
    // For an array this is the type of one element; property->type, written further down, keeps
    // the array mark, as in float[].
    std::int32_t type = property->elementType();
    if (declaration) {
        // A declaration has to say what the editable may hold, so references add their class and
        // enums their descriptor's name. When either is missing, the attribute is still written,
        // with empty text.
        if (type == PROPERTY_OBJECT_REF || type == PROPERTY_WEAK_PTR) {
            const eTypeInfo* base = property->referencedClass();
            element->addAttribute("baseClass", base ? base->name() : "");
        } else if (type == PROPERTY_ENUM) {
            const eINgEnumDesc* descriptor = property->enumDesc();
            element->addAttribute("enumDesc", descriptor ? descriptor->getName() : eString());
        }
    }
    element->addAttribute("type", ObjectTree::typeText(property->type));
    void* field = property->fieldIn(object);
    if (!property->isArray()) {
        // Minus one asks for a binding of the whole field. A field bound to the editable speed
        // gets the value $(speed), and its own content is not written. Array fields skip this
        // lookup.
        eMasterField* bound = _editables ? _editables->findFieldByBinding(object, property, -1) : nullptr;
        if (bound)
            element->addAttribute("value", "$(" + bound->descriptor->name + ")");
        else
            writeValue(element, type, property->referencedClass(), field);
        return;
    }
    // An array's element carries no value itself: three floats give three item children, and an
    // empty array gives an element without children.
    int count = ObjectTree::arrayCount(field, type);
    for (int i = 0; i < count; ++i)
        writeValue(appendElement(element, "item"), type, property->referencedClass(),
                   ObjectTree::arrayElement(field, type, i));
}

void ObjectWriter::writeValue(eXmlNode* element, std::int32_t type, const eTypeInfo* fieldClass,
                              const void* field) {
    eString text;
    switch (type) {
    case PROPERTY_BOOL:
        text = eString::format("%i", int(*static_cast<const unsigned char*>(field)));
        break;
    case PROPERTY_INT:
    case PROPERTY_ENUM:
        text = eString::format("%i", *static_cast<const std::int32_t*>(field));
        break;
    case PROPERTY_QUAT: {
        const eQuat& q = *static_cast<const eQuat*>(field);
        text = eString::format("%f,%f,%f,%f", double(q.x), double(q.y), double(q.z), double(q.w));
        break;
    }
    case PROPERTY_FLOAT:
        // The format keeps six decimals, here and in the vector types: -0.125 becomes -0.125000,
        // and digits past the sixth are rounded away.
        text = eString::format("%f", double(*static_cast<const float*>(field)));
        break;
    case PROPERTY_FLOAT2: {
        const ePoint2& v = *static_cast<const ePoint2*>(field);
        text = eString::format("%f,%f", double(v.x), double(v.y));
        break;
    }
    case PROPERTY_FLOAT3:
    case PROPERTY_COLOR3F: {
        const ePoint3& v = *static_cast<const ePoint3*>(field);
        text = eString::format("%f,%f,%f", double(v.x), double(v.y), double(v.z));
        break;
    }
    case PROPERTY_FLOAT4: {
        const ePoint4& v = *static_cast<const ePoint4*>(field);
        text = eString::format("%f,%f,%f,%f", double(v.x), double(v.y), double(v.z), double(v.w));
        break;
    }
    case PROPERTY_STRING:
        text = *static_cast<const eString*>(field);
        break;
    case PROPERTY_OBJECT_REF:
        // The reference writes its own value attribute and perhaps child elements, so this case
        // must return; a break would add an empty value at the end.
        writeObjectRef(element, fieldClass, static_cast<const ObjectRef*>(field)->get());
        return;
    case PROPERTY_WEAK_PTR: {
        // Stays null both for an empty pointer and for a target outside the root's tree, so both
        // are written as null.
        const eString* path = nullptr;
        if (WeakPtr target = *static_cast<const WeakPtr*>(field))
            path = _paths.pathOf(target);
        text = path ? *path : eString("null");
        break;
    }
    default:
        // Types without a text form are written without a value.
        return;
    }
    element->addAttribute("value", text);
}

void ObjectWriter::writeObjectRef(eXmlNode* element, const eTypeInfo* fieldClass, eRefCounter* object) {
    if (!object) {
        element->addAttribute("value", "null");
        return;
    }
    // The class declared for the field decides, not the class of the object. An asset is stored by
    // name with just its editables nested; one of them bound to a root editable comes out as
    // $(name) again through writeProperty.
    if (const eAssetType* asset = theAssetTypeRegistry.findType(fieldClass)) {
        element->addAttribute("value", asset->nameOf(object));
        if (eNgTypeEditabler* editables = asset->editablesOf ? asset->editablesOf(object) : nullptr)
            for (int i = 0; i < MAX_MASTER_FIELDS; ++i)
                if (const eTypeProperty* editable = editables->slot(i)->descriptor)
                    writeProperty(element, object, "property", editable, false);
        return;
    }
    // Without this check two objects holding each other would recurse until the stack ran out. The
    // path may be missing, so the message can fall back to the class name.
    if (_inProgress.count(object)) {
        const eString* path = _paths.pathOf(object);
        eContinuableErrorf("Object '%s' is held by an object inside it; written as null.",
                           path ? path->c_str() : object->getTypeInfo()->name());
        element->addAttribute("value", "null");
        return;
    }
    // The object's own class is named, which may be derived from the class of the field.
    element->addAttribute("value", object->getTypeInfo()->name());
    writeProperties(element, object, false);
}

} // namespace

// Adds children only; the caller makes the element and sets its type attribute, as saveObjectToXml
// does. The object must not be null.
void writeObjectXml(eXmlNode* element, eObject* object) {
    ObjectWriter writer(object);
    writer.writeProperties(element, object, true);
}

bool saveObjectToXml(const char* fileName, eObject* object) {
    eXmlDocument document;
    eXmlNode* root = new eXmlNode(eXmlNode::ELEMENT, "object");
    document.setRoot(root);
    root->addAttribute("type", object->getTypeInfo()->name());
    writeObjectXml(root, object);
    return document.save((getLocalCommonPath() + fileName).c_str(), 1);
}

void dropDanglingWeakPointers(eObject* root) {
    ObjectTree::Paths paths(root);
    // Only weak pointers are changed in this loop, so the owned tree, and with it the collected
    // paths, stays the same throughout.
    for (eObject* object : paths.objects()) {
        for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent()) {
            const eTypeProperty* table = type->propertyTable();
            for (std::int32_t i = 0; table && i < type->propertyCount(); ++i) {
                const eTypeProperty& property = table[i];
                if (property.kind != PROPERTY_DATA || property.elementType() != PROPERTY_WEAK_PTR)
                    continue;
                void* field = property.fieldIn(object);
                if (!property.isArray()) {
                    WeakPtr& pointer = *static_cast<WeakPtr*>(field);
                    if (pointer && !paths.pathOf(pointer)) {
                        std::fprintf(stderr, "Pointer '%s' automatically dropped.\n", property.name.c_str());
                        pointer = nullptr;
                    }
                    continue;
                }
                // Dropped entries become null in place and the array keeps its length, so the
                // indices of the other entries do not shift.
                int count = ObjectTree::arrayCount(field, PROPERTY_WEAK_PTR);
                for (int k = 0; k < count; ++k) {
                    WeakPtr& pointer =
                        *static_cast<WeakPtr*>(ObjectTree::arrayElement(field, PROPERTY_WEAK_PTR, k));
                    if (pointer && !paths.pathOf(pointer)) {
                        std::fprintf(stderr, "Pointer '%s[%i]' automatically dropped.\n",
                                     property.name.c_str(), k);
                        pointer = nullptr;
                    }
                }
            }
        }
    }
}

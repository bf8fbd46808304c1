/*
 * Builds engine objects from XML elements through their reflected property tables.
 * loadObjectFromXml parses a file and passes its root to readObjectXml, which creates the object
 * and lets an ObjectReader fill it, going down into arrays and owned sub-objects. Weak pointers
 * and editable bindings are queued on the way, because their targets may not exist yet; finish()
 * settles them once the tree is complete, and the post-edit pass comes last. The global counters
 * limit nesting and file loads across nested calls, so they are shared by every reader in
 * progress.
 */
#include "lang/attributes.h"
#include "lang/cloner.h"
#include "lang/editabler.h"
#include "platform/fatal_error.h"
#include "xml/asset_type_registry.h"
#include "xml/internal/object_tree.h"
#include "xml/object_xml.h"
#include "xml/xml_document.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

using ObjectTree::ObjectRef;
using ObjectTree::WeakPtr;

namespace {

// Nesting of files: each readObjectXml or readIntoObjectXml in progress (an asset loaded from
// inside a file reads its own file).
constexpr int MAX_FILE_NESTING = 100;
// Counted apart from theReadIntoDepth, so creating objects and filling existing ones each have
// their own limit.
int theReadDepth = 0;
int theReadIntoDepth = 0;
// Nesting of objects being read, across files. Every level costs stack, and input can nest
// objects as deeply as it is long.
constexpr int MAX_OBJECT_NESTING = 256;
int theObjectDepth = 0;
// Files loaded for one outermost object file. Each reference loads its file afresh, so a file
// naming itself (or a ring) twice would double the loads at every level of the nesting bound.
constexpr int MAX_FILES_PER_LOAD = 1000;
int theLoadDepth = 0;
// A running total that does not go down when a file is done; loadObjectFromXml sets it back to 0
// at the outermost load.
int theFilesLoaded = 0;

// Counts a level for as long as the scope lives, so early returns give the level back too. Copying
// is deleted because a copy would count down without having counted up.
class DepthScope {
public:
    explicit DepthScope(int& depth) noexcept : _depth(depth) { ++_depth; }
    ~DepthScope() { --_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& _depth;
};

bool isNamed(const eXmlNode* node, const char* name) {
    return std::strcmp(node->name.c_str(), name) == 0;
}

// Every attribute read reports a missing attribute and gives the empty text.
eString attribute(const eXmlNode* element, const char* name) {
    eString value;
    if (!element->getAttribute(name, value))
        eWarningf("Warning: property '%s' not defined at node '%s'.", name, element->name.c_str());
    return value;
}

bool checkTag(const eXmlNode* element, const char* expected) {
    if (element && isNamed(element, expected))
        return true;
    eContinuableErrorf("FATAL: Tag '%s' expected. Found '%s'.", expected,
                       element ? element->name.c_str() : "<null>");
    return false;
}

// Element children only: trees built in code may hold text and comments too.
const eXmlNode* firstElement(const eXmlNode* node) {
    while (node && node->type != eXmlNode::ELEMENT)
        node = node->next;
    return node;
}
const eXmlNode* nextElement(const eXmlNode* node) {
    return firstElement(node->next);
}

// Each failure reports its own reason and returns null, so callers just stop without adding a
// message. The abstract check comes before callers reach create().
const eTypeInfo* lookupClass(const eString& name, const eTypeInfo* baseClass) {
    if (name.isEmpty()) {
        eContinuableErrorf("FATAL: object type has empty name.");
        return nullptr;
    }
    const eTypeInfo* type = TypeInfo::getTypeInfoByName(name.c_str());
    if (!type) {
        eContinuableErrorf("FATAL: Type '%s' not registered.", name.c_str());
        return nullptr;
    }
    if (type->flags() & eTypeInfo::ABSTRACT) {
        eContinuableErrorf("FATAL: Type '%s' is now abstract.", name.c_str());
        return nullptr;
    }
    if (!type->isDerivedFrom(baseClass)) {
        eContinuableErrorf("FATAL: Type '%s' not derived from '%s'.", name.c_str(),
                           baseClass ? baseClass->name() : "<null>");
        return nullptr;
    }
    return type;
}

// A reference field only takes objects of its declared class; anything else would be used
// as that class later.
bool fitsField(const eObject* object, const eTypeInfo* fieldClass) {
    // A null object fits, so a load or creation that failed earlier brings no second message here.
    // A field with no declared class takes any object.
    if (!object || !fieldClass || object->isKindOf(fieldClass))
        return true;
    eContinuableErrorf("FATAL: Type '%s' not derived from '%s'.", object->getTypeInfo()->name(),
                       fieldClass->name());
    return false;
}

bool isEditableReference(const eString& text) {
    // The shortest match is "$()", with an empty name. Weak pointer paths such as "$" or
    // "$._nodes[2]" do not match, as their second character is not an opening parenthesis.
    return text.length() >= 3 && text.startsWith("$(") && text[text.length() - 1] == ')';
}

// The leading decimal integer (0 when there is none), kept within 32 bits.
std::int32_t leadingInt(const char* text) {
    errno = 0;
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12. The wide type
    // leaves room to clamp: "3000000000" becomes 2147483647. Longer numbers saturate inside
    // strtoll and are clamped in the same way.
    long long value = std::strtoll(text, nullptr, 10);
    errno = 0;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return std::int32_t(value);
}

float leadingFloat(const char* text) {
    errno = 0;
    float value = std::strtof(text, nullptr);
    // strtof sets errno on overflow or underflow; it is cleared so that later code does not take
    // it for its own error.
    errno = 0;
    return value;
}

// Up to four comma-separated floats; components that do not read keep what they held.
void readFloats(const char* text, float (&components)[4]) {
    // Stops at the first component that does not match, so "1,,3" sets the first and leaves the
    // other three as the caller prepared them.
    std::sscanf(text, "%f,%f,%f,%f", &components[0], &components[1], &components[2], &components[3]);
    errno = 0;
}

void postEditPass(eObject* object, std::unordered_set<const eObject*>& inProgress) {
    // A reference cycle would never end; the pass skips an object it is already inside.
    if (!inProgress.insert(object).second)
        return;
    // Children come first, so an object's postEdit() runs after those of the objects it owns,
    // except where a cycle leads back to one still in progress.
    ObjectTree::forEachReference(
        object, [&](eRefCounter* child, const eTypeProperty*, int) { postEditPass(child, inProgress); });
    // The set holds just the chain from the root to the current object, not everything visited. An
    // object referenced from two places is therefore visited, and gets postEdit(), once for each.
    inProgress.erase(object);
    object->postEdit();
}

// One call's state: the editable set of the root, and the weak pointers and editable
// bindings waiting for the whole tree. Both name their field by owner and property (and
// element) and keep the owner alive: a field may move, or its object be dropped, before
// the tree is complete. Bindings are made only for objects that end up in the tree, since
// the editable set does not hold the objects it is bound to.
class ObjectReader {
public:
    ObjectRef createObject(const eXmlNode* element, const eString& className, const eTypeInfo* baseClass,
                           bool isRoot);
    bool readProperties(eObject* object, const eXmlNode* element, bool isRoot);
    // Binds the editables and resolves the weak pointers.
    void finish(eObject* root);

private:
    struct Fixup {
        eObject* owner;
        ObjectRef keepAlive;
        const eTypeProperty* property;
        // The index in the array, or -1 when the field is a plain weak pointer.
        int element;
        eString path;
    };
    struct Binding {
        eMasterField* slot;
        eObject* owner;
        ObjectRef keepAlive;
        const eTypeProperty* property;
    };

    // A reference that keeps owner alive, or none for an object nobody counts (a static
    // one): releasing that would delete it.
    static ObjectRef keepAliveOf(eObject* owner);

    bool readProperty(eObject* object, const eXmlNode* element);
    bool readItems(const eXmlNode* element, const eTypeProperty* property, eObject* owner);
    void readValue(const eXmlNode* element, std::int32_t type, const eTypeProperty* property,
                   void* destination, eObject* owner, int index);
    void bindEditable(const eString& name, const eTypeProperty* property, eObject* owner);
    void readObjectRef(const eXmlNode* element, const eString& text, const eTypeProperty* property,
                       ObjectRef& field);
    bool readEditable(eObject* root, const eXmlNode* element);

    // Belongs to the root object. It is set at the start of the root's readProperties and stays
    // null when the root's type offers no editables; nested objects bind to this same set.
    eNgTypeEditabler* _editables = nullptr;
    std::vector<Fixup> _fixups;
    std::vector<Binding> _bindings;
};

ObjectRef ObjectReader::keepAliveOf(eObject* owner) {
    // Checked before the cast below, since readIntoObjectXml accepts any eObject as its root.
    if (!owner->isKindOf(&eRefCounter::typeInfo))
        return nullptr;
    eRefCounter* counted = static_cast<eRefCounter*>(owner);
    return counted->refCount() > 0 ? counted : nullptr;
}

ObjectRef ObjectReader::createObject(const eXmlNode* element, const eString& className,
                                     const eTypeInfo* baseClass, bool isRoot) {
    const eTypeInfo* type = lookupClass(className, baseClass);
    if (!type)
        return nullptr;
    // Objects are held by counted references.
    if (!type->isDerivedFrom(&eRefCounter::typeInfo)) {
        eContinuableErrorf("FATAL: Type '%s' not derived from '%s'.", className.c_str(),
                           eRefCounter::typeInfo.name());
        return nullptr;
    }
    DepthScope depth(theObjectDepth);
    // The scope has already counted this object, so 256 nested objects are read and the 257th is
    // refused.
    if (theObjectDepth > MAX_OBJECT_NESTING) {
        eContinuableErrorf("FATAL: objects nested deeper than %i levels.", MAX_OBJECT_NESTING);
        return nullptr;
    }
    eObject* made = type->create();
    if (!made)
        return nullptr;
    // The reference must be taken before the properties are read: keepAliveOf gives none for an
    // object whose count is still 0, and entries queued while reading would then not hold their
    // owner.
    ObjectRef object = static_cast<eRefCounter*>(made);
    // A malformed child drops the whole object. Entries already queued for it may still hold it,
    // which keeps their field addresses valid until finish() is done.
    if (!readProperties(object, element, isRoot))
        return nullptr;
    return object;
}

bool ObjectReader::readProperties(eObject* object, const eXmlNode* element, bool isRoot) {
    if (isRoot && object->isKindOf(&eRefCounter::typeInfo)) {
        const eAssetType* asset = theAssetTypeRegistry.findType(object->getTypeInfo());
        if (asset && asset->editablesOf)
            _editables = asset->editablesOf(static_cast<eRefCounter*>(object));
    }
    for (const eXmlNode* child = firstElement(element->firstChild); child; child = nextElement(child)) {
        // Editables belong to the root. In a nested object the same tag goes on to readProperty,
        // where checkTag rejects it and ends the reading of that object. A declaration must stand
        // before the fields that use it, because bindEditable looks the name up at once.
        if (isRoot && isNamed(child, "editable")) {
            if (!_editables) {
                eContinuableErrorf("<editable> node found in xml file, but root object is not editabled.");
                continue;
            }
            if (!readEditable(object, child))
                return false;
            continue;
        }
        if (!readProperty(object, child))
            return false;
    }
    return true;
}

// False means a wrong tag here or among the items, and stops the enclosing object. A missing name
// or type, an unknown field or a type that does not match skips this one element and returns true.
bool ObjectReader::readProperty(eObject* object, const eXmlNode* element) {
    if (!checkTag(element, "property"))
        return false;
    eString name = attribute(element, "name");
    eString type = attribute(element, "type");
    if (name.isEmpty() || type.isEmpty())
        return true;
    const eTypeProperty* property = findDataProperty(object, name.c_str());
    if (!property)
        return true;
    // The texts must be equal, "[]" included, so an element written for a single value is not read
    // into an array field of the same type.
    if (type == ObjectTree::typeText(property->type)) {
        if (property->isArray())
            return readItems(element, property, object);
        readValue(element, property->type, property, property->fieldIn(object), object, -1);
        return true;
    }
    std::fprintf(stderr, "Type of prop [%s] of prop '%s' does not match object [%s] property type.\n",
                 type.c_str(), name.c_str(), object->getTypeInfo()->name());
    return true;
}

bool ObjectReader::readItems(const eXmlNode* element, const eTypeProperty* property, eObject* owner) {
    int count = 0;
    // The first pass checks and counts, so a wrong tag leaves the array as it was. The array then
    // gets its final size before any element address is taken.
    for (const eXmlNode* child = firstElement(element->firstChild); child; child = nextElement(child)) {
        if (!checkTag(child, "item"))
            return false;
        ++count;
    }
    void* array = property->fieldIn(owner);
    std::int32_t elementType = property->elementType();
    // A property without items gives a count of 0 and empties the array.
    resizeArrayByType(array, count, elementType);
    int index = 0;
    for (const eXmlNode* child = firstElement(element->firstChild); child;
         child = nextElement(child), ++index)
        readValue(child, elementType, property, ObjectTree::arrayElement(array, elementType, index), owner,
                  index);
    return true;
}

void ObjectReader::readValue(const eXmlNode* element, std::int32_t type, const eTypeProperty* property,
                             void* destination, eObject* owner, int index) {
    // A missing value is read as empty text after the warning: numbers become 0, a bool false and
    // a quaternion 0,0,0,1.
    eString text = attribute(element, "value");
    // Tested before the type, so it applies to strings as well: a string field cannot hold literal
    // text of the form "$(name)". The field itself is not written here.
    if (isEditableReference(text)) {
        // For "$(name)", 7 characters long, this takes 4 characters from position 2, which is
        // "name".
        bindEditable(text.mid(2, text.length() - 3), property, owner);
        return;
    }
    // Arrays of types without a stored value have no elements to fill.
    if (!destination)
        return;
    const char* t = text.c_str();
    switch (type) {
    // Nothing but the exact text "1" is true; "true" and "01" both give false.
    case PROPERTY_BOOL:
        *static_cast<bool*>(destination) = text == "1";
        break;
    case PROPERTY_INT:
    // Enum values are read as numbers, so the name of an enum value would give 0.
    case PROPERTY_ENUM:
        *static_cast<std::int32_t*>(destination) = leadingInt(t);
        break;
    case PROPERTY_FLOAT:
        *static_cast<float*>(destination) = leadingFloat(t);
        break;
    case PROPERTY_QUAT: {
        // Starts as the identity rotation, so a short text keeps its last default: "1,2" gives
        // 1,2,0,1.
        float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        readFloats(t, q);
        *static_cast<eQuat*>(destination) = eQuat(q[0], q[1], q[2], q[3]);
        break;
    }
    case PROPERTY_FLOAT2: {
        float v[4] = {};
        readFloats(t, v);
        *static_cast<ePoint2*>(destination) = ePoint2(v[0], v[1]);
        break;
    }
    case PROPERTY_FLOAT3:
    case PROPERTY_COLOR3F: {
        float v[4] = {};
        readFloats(t, v);
        *static_cast<ePoint3*>(destination) = ePoint3(v[0], v[1], v[2]);
        break;
    }
    case PROPERTY_FLOAT4: {
        float v[4] = {};
        readFloats(t, v);
        *static_cast<ePoint4*>(destination) = ePoint4(v[0], v[1], v[2], v[3]);
        break;
    }
    case PROPERTY_STRING:
        *static_cast<eString*>(destination) = text;
        break;
    case PROPERTY_OBJECT_REF:
        readObjectRef(element, text, property, *static_cast<ObjectRef*>(destination));
        break;
    case PROPERTY_WEAK_PTR:
        *static_cast<WeakPtr*>(destination) = nullptr;
        // The target may be described later in the document, so the path is kept for finish() and
        // the field stays null until then. Empty text is queued as well and is reported there as
        // not found.
        if (!(text == "null"))
            _fixups.push_back({owner, keepAliveOf(owner), property, index, text});
        break;
    default:
        break;
    }
}

// An item of an array binds the whole field.
void ObjectReader::bindEditable(const eString& name, const eTypeProperty* property, eObject* owner) {
    if (!_editables) {
        eContinuableErrorf("Editable '%s' used, but root object is not editabled.", name.c_str());
        return;
    }
    eMasterField* slot = _editables->findEditable(name);
    if (!slot) {
        eContinuableErrorf("Editable '%s' not found.", name.c_str());
        return;
    }
    const eTypeProperty* editable = slot->descriptor;
    // Compares the full type codes, array flag included. A "$(name)" inside an array item
    // therefore needs an editable that is itself an array of that type.
    if (editable->type != property->type) {
        eContinuableErrorf("Type [%s] of property '%s' does not match type [%s] of editable '%s'.",
                           ObjectTree::typeText(property->type).c_str(), property->name.c_str(),
                           ObjectTree::typeText(editable->type).c_str(), name.c_str());
        return;
    }
    std::int32_t type = property->elementType();
    if (type == PROPERTY_OBJECT_REF || type == PROPERTY_WEAK_PTR) {
        const eTypeInfo* fieldClass = property->referencedClass();
        const eTypeInfo* editableClass = editable->referencedClass();
        // The editable's class must be the field's class or derived from it, so that whatever the
        // editable may hold also fits the field. The other way round, a base object could end up
        // in a field of a derived class.
        if (!editableClass || !editableClass->isDerivedFrom(fieldClass)) {
            eContinuableErrorf("Class [%s] of property '%s' does not match class [%s] of editable '%s'.",
                               fieldClass ? fieldClass->name() : "<null>", property->name.c_str(),
                               editableClass ? editableClass->name() : "<null>", name.c_str());
            return;
        }
    }
    _bindings.push_back({slot, owner, keepAliveOf(owner), property});
}

void ObjectReader::readObjectRef(const eXmlNode* element, const eString& text, const eTypeProperty* property,
                                 ObjectRef& field) {
    // The text has three meanings: "null" clears the field, a field of an asset type takes it as a
    // file name, and otherwise it is the class name of a sub-object written inline.
    if (text == "null") {
        field = nullptr;
        return;
    }
    const eTypeInfo* fieldClass = property->referencedClass();
    if (const eAssetType* asset = theAssetTypeRegistry.findType(fieldClass)) {
        if (text.isEmpty()) {
            field = nullptr;
            return;
        }
        ObjectRef loaded = asset->load(text, asset->typeInfo);
        if (loaded) {
            eNgTypeEditabler* editables = asset->editablesOf ? asset->editablesOf(loaded) : nullptr;
            if (editables) {
                // Children set the loaded asset's own fields through this same reader. A "$(name)"
                // among them binds to the editables of the outer root, and weak pointer paths
                // start at that root too. A malformed child returns before the assignment, so the
                // field keeps what it held.
                for (const eXmlNode* child = firstElement(element->firstChild); child;
                     child = nextElement(child))
                    if (!readProperty(loaded, child))
                        return;
            } else if (firstElement(element->firstChild)) {
                eWarningf("Ignore property of subasset [%s].", fieldClass->name());
            }
        }
        // A failed load is null, which fits, so the field is cleared.
        if (fitsField(loaded, fieldClass))
            field = loaded;
        else
            field = nullptr;
        return;
    }
    // Owned sub-objects are looked up against the root class of counted objects, then
    // held to the field's own class.
    ObjectRef object = createObject(element, text, &eRefCounter::typeInfo, false);
    // An object of the wrong class is reported by fitsField and released when this method returns,
    // leaving the field null.
    field = fitsField(object, fieldClass) ? object : nullptr;
}

// Declares a parameter on the root and then reads its starting value like an ordinary field. A
// missing name or type skips the declaration, but an unknown type, class or enum returns false and
// stops the whole root.
bool ObjectReader::readEditable(eObject* root, const eXmlNode* element) {
    eString name = attribute(element, "name");
    eString typeText = attribute(element, "type");
    if (name.isEmpty() || typeText.isEmpty())
        return true;
    std::int32_t arrayFlag = 0;
    eString base = typeText;
    // Splits the array suffix from the name. The text "[]" alone is too short for this, stays
    // whole and then matches no type name.
    if (typeText.length() >= 3 && typeText.right(2) == "[]") {
        arrayFlag = PROPERTY_ARRAY;
        base = typeText.left(typeText.length() - 2);
    }
    // Editables take only the first 16 types.
    std::int32_t type = -1;
    for (std::int32_t i = 0; i <= PROPERTY_COLOR3F; ++i)
        if (base == propertyTypeNames[i].name)
            type = i;
    if (type < 0) {
        eContinuableErrorf("Type '%s' not found.", base.c_str());
        return false;
    }
    // Holds a class for the two reference types or an enum descriptor for enums, and stays null
    // for the rest.
    const void* typeDesc = nullptr;
    if (type == PROPERTY_OBJECT_REF || type == PROPERTY_WEAK_PTR) {
        typeDesc = lookupClass(attribute(element, "baseClass"), &eRefCounter::typeInfo);
        if (!typeDesc)
            return false;
    } else if (type == PROPERTY_ENUM) {
        eString enumName = attribute(element, "enumDesc");
        if (enumName.isEmpty())
            return false;
        typeDesc = findEnumDescriptor(enumName);
        if (!typeDesc) {
            eContinuableErrorf("FATAL: Enum '%s' not registered.", enumName.c_str());
            return false;
        }
    }
    eMasterField* slot = _editables->addEditable(name, type | arrayFlag, typeDesc);
    if (!slot)
        return true;
    // The new slot has its own property entry, so the value can be found in the root and read by
    // the same methods as a published field.
    const eTypeProperty* entry = slot->descriptor;
    if (arrayFlag)
        return readItems(element, entry, root);
    readValue(element, type, entry, entry->fieldIn(root), root, -1);
    return true;
}

void ObjectReader::finish(eObject* root) {
    // Saves the walk over the whole tree, which Paths needs, when nothing was queued.
    if (_fixups.empty() && _bindings.empty())
        return;
    ObjectTree::Paths paths(root);
    for (const Binding& binding : _bindings)
        if (paths.pathOf(binding.owner))
            _editables->bind(binding.slot, binding.owner, binding.property, -1, 0);
    _bindings.clear();
    std::vector<Fixup> fixups;
    fixups.swap(_fixups);
    for (const Fixup& fixup : fixups) {
        // The address is worked out now because the array may have been resized since. If element
        // 4 was queued and the same field was then read again with 2 items, arrayElement gives
        // null and the entry is skipped.
        void* field = fixup.property->fieldIn(fixup.owner);
        if (fixup.element >= 0)
            field = ObjectTree::arrayElement(field, PROPERTY_WEAK_PTR, fixup.element);
        if (!field)
            continue;
        // A path that is not found, or a target of the wrong class, is reported and the field is
        // set to null.
        eObject* target = paths.objectAt(fixup.path);
        if (!target)
            eContinuableErrorf("WeakPtr reference '%s' not found.", fixup.path.c_str());
        else if (!fitsField(target, fixup.property->referencedClass()))
            target = nullptr;
        *static_cast<WeakPtr*>(field) = target;
    }
}

} // namespace

eRef<eRefCounter> readObjectXml(const eXmlNode* element, const char* className, const eTypeInfo* baseClass) {
    DepthScope depth(theReadDepth);
    // The scope has already counted this call, so 99 nested calls run and the 100th is refused.
    if (theReadDepth >= MAX_FILE_NESTING) {
        eContinuableErrorf("Recursion too deep - probably circular dependency.");
        return nullptr;
    }
    ObjectReader reader;
    ObjectRef root = reader.createObject(element, className, baseClass, true);
    if (!root)
        return nullptr;
    // Comes before the post-edit pass so that postEdit() finds weak pointers resolved and
    // editables bound.
    reader.finish(root);
    std::unordered_set<const eObject*> inProgress;
    postEditPass(root, inProgress);
    return root;
}

bool readIntoObjectXml(eObject* object, const eXmlNode* element) {
    DepthScope depth(theReadIntoDepth);
    if (theReadIntoDepth >= MAX_FILE_NESTING) {
        eContinuableErrorf("Recursion too deep - probably circular dependency.");
        return true;
    }
    ObjectReader reader;
    // The result is not needed: after a malformed child, finish() and the post-edit pass still run
    // for the fields that were read.
    reader.readProperties(object, element, true);
    reader.finish(object);
    std::unordered_set<const eObject*> inProgress;
    postEditPass(object, inProgress);
    return true;
}

eRef<eRefCounter> loadObjectFromXml(const char* fileName, const eTypeInfo* baseClass) {
    DepthScope depth(theLoadDepth);
    if (theLoadDepth == 1)
        theFilesLoaded = 0;
    if (++theFilesLoaded > MAX_FILES_PER_LOAD) {
        // Reports once, at file 1001; later ones return null without a message, and none of them
        // is opened.
        if (theFilesLoaded == MAX_FILES_PER_LOAD + 1)
            eContinuableErrorf(
                "FATAL: '%s': more than %i files loaded for one file - probably circular dependency.",
                fileName, MAX_FILES_PER_LOAD);
        return nullptr;
    }
    eXmlDocument document(fileName, "windows-1250");
    const eXmlNode* root = document.getRoot();
    if (!root) {
        eContinuableErrorf("FATAL: xml syntax error in file '%s'.", fileName);
        return nullptr;
    }
    // A root without a type still brings the missing-attribute warning, even when the name of
    // baseClass then takes its place.
    eString className = attribute(root, "type");
    if (className.isEmpty() && baseClass)
        className = baseClass->name();
    // The document is a local of this function, so its nodes stay valid for the whole read.
    return readObjectXml(root, className.c_str(), baseClass);
}

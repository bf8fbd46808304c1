/*
 * Moves gadget properties between actors and XML files. Loading and saving both start with
 * collectPropertyStores, which resolves each actor's key to a path and groups actors that share
 * one, so the two directions agree on which file serves whom. A level store wraps one actorProps
 * element per actor in a levelProps root, while the other kinds have a single actorProps element
 * as root. Gadgets are matched by name inside those elements.
 */
#include "data/property_store.h"

#include "data/global_settings.h"
#include "data/wide_text.h"

#include "io/file_system.h"
#include "io/path.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "xml/object_xml.h"
#include "xml/xml_document.h"

#include <iostream>

namespace {

constexpr const char* STORE_KEY = "propertyStore";

// The attribute of an element; a missing one is warned about and reads as empty.
eString attributeOf(const eXmlNode* element, const char* name) {
    eString value;
    if (!element->getAttribute(name, value))
        eWarningf("Warning: property '%s' not defined at node '%s'.", name, element->name.c_str());
    return value;
}

// Accepts a null element, which is reported as "<null>" and fails like a wrong tag.
bool checkTag(const eXmlNode* element, const char* expected) {
    if (element && element->name == expected)
        return true;
    eContinuableErrorf("FATAL: Tag '%s' expected. Found '%s'.", expected,
                       element ? element->name.c_str() : "<null>");
    return false;
}

// The script chain from `from` on, skipping scripts without a file of their own.
const Script* firstWithFile(const Script* from) {
    // A path that starts with "?" marks a script without a file, so the search goes on to its base
    // script. Null means that the whole chain has none.
    for (const Script* script = from; script; script = script->baseScript())
        if (!script->path().startsWith("?"))
            return script;
    return nullptr;
}

eString withoutExtension(const eString& path) {
    eString stem = replaceExtension(path.c_str(), "");
    // Drops the dot that may remain once the extension is replaced by nothing, so that a suffix
    // can be appended directly to the stem.
    if (stem.length() > 0 && stem[stem.length() - 1] == '.')
        stem = stem.left(stem.length() - 1);
    return stem;
}

// The store file of an actor by its key value; empty for none.
eString storePath(const Actor& actor, const Script* declaring, const char* value, const eString& levelFolder,
                  bool& isLevel) {
    isLevel = false;
    if (strCompareNoCase(value, "level") == 0) {
        isLevel = true;
        return levelFolder + "\\levelProps.exlprops";
    }
    // "instance" and "subclass" start from the actor's own script, "class" from the script where
    // the key was found. Each falls back to the nearest base script with a file.
    const Script* own = firstWithFile(actor.script());
    if (strCompareNoCase(value, "instance") == 0)
        return own ? withoutExtension(own->path()) + "_" + actor.getName() + ".exaprops" : eString();
    // For a script "door.x" and an actor "left" this gives "door_left.exaprops", whereas
    // "subclass" gives "door.exaprops" for every actor of that script.
    if (strCompareNoCase(value, "subclass") == 0)
        return own ? replaceExtension(own->path().c_str(), "exaprops") : eString();
    if (strCompareNoCase(value, "class") == 0) {
        const Script* script = firstWithFile(declaring);
        return script ? replaceExtension(script->path().c_str(), "exaprops") : eString();
    }
    eWarningf(
        "Unknown misc.propertyStore = '%s' in actor '%s'.\nUse one of the following: level, instance, class, "
        "subclass.",
        value, actor.getName().c_str());
    return eString();
}

// Elements that name no gadget of the actor are ignored, so a store may hold entries for gadgets
// that are gone.
void applyToActor(const eXmlNode* element, Actor& actor) {
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        eString name = attributeOf(child, "name");
        for (const eRef<Gadget>& gadget : actor.gadgets()) {
            if (gadget && gadget->name() == name) {
                // actorElement leaves out the same gadgets when saving. The search ends at the
                // first gadget of that name even if it is passed over here.
                if (!gadget->queryFalse())
                    readIntoObjectXml(gadget.get(), child);
                break;
            }
        }
    }
}

// Inherited properties count too, hence the walk up the parent types.
bool declaresProperties(const eObject* object) {
    for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent())
        if (type->propertyCount() > 0)
            return true;
    return false;
}

// Builds a detached element, which the caller has to put into a document. Gadgets without any
// declared property get no entry.
eXmlNode* actorElement(Actor& actor) {
    eXmlNode* element = new eXmlNode(eXmlNode::ELEMENT, eString("actorProps"));
    element->addAttribute(eString("name"), actor.getName());
    for (const eRef<Gadget>& gadget : actor.gadgets()) {
        if (!gadget || gadget->queryFalse() || !declaresProperties(gadget.get()))
            continue;
        eXmlNode* gadgetElement = new eXmlNode(eXmlNode::ELEMENT, eString("gadgetProps"));
        gadgetElement->addAttribute(eString("name"), gadget->name());
        element->appendChild(gadgetElement);
        writeObjectXml(gadgetElement, gadget.get());
    }
    return element;
}

} // namespace

void collectPropertyStores(PropertyStoreList& stores, const eString& levelFolder) {
    for (Actor* actor : theActors) {
        const char* value = nullptr;
        const Script* declaring = nullptr;
        // Walks from the most derived script to its bases and stops at the first one that gives a
        // text. The value is tested before the next round, so declaring remains the script that
        // supplied it.
        for (const Script* script = actor->script(); script && !value; script = script->baseScript()) {
            value = State::getPropertyText(script, STORE_KEY, nullptr);
            declaring = script;
        }
        // An empty text also ends the walk above, so a derived script can switch off a store that
        // its base asks for.
        if (!value || !*value)
            continue;
        bool isLevel = false;
        eString path = storePath(*actor, declaring, value, levelFolder, isLevel);
        if (path.isEmpty())
            continue;
        // Paths that differ only in letter case must land in the same store, so the comparison
        // uses the normalized form while files are opened by the original one.
        eString normalized = normalizePath(path, PATH_LOWER);
        ePropertyStoreDesc* store = nullptr;
        for (const eRef<ePropertyStoreDesc>& candidate : stores) {
            // The level flag is part of the match because the two kinds of store have different
            // root elements.
            if (candidate->isLevel == isLevel && candidate->normalizedPath == normalized) {
                store = candidate.get();
                break;
            }
        }
        if (!store) {
            store = new ePropertyStoreDesc;
            store->path = path;
            store->normalizedPath = normalized;
            store->isLevel = isLevel;
            stores.push(eRef<ePropertyStoreDesc>(store));
        }
        store->actors.push(actor);
    }
}

bool loadPropertyStore(const eString& levelFolder) {
    PropertyStoreList stores;
    collectPropertyStores(stores, levelFolder);
    for (const eRef<ePropertyStoreDesc>& store : stores) {
        // A missing file is normal: the actors keep the values they already have and the load
        // still succeeds.
        if (!fileExists(store->path.c_str())) {
            std::cout << "INFO: " << store->path << " not found. Using default properties..." << std::endl;
            continue;
        }
        std::cout << "Loading exprops file " << store->path << std::endl;
        eRef<eXmlDocument> document(new eXmlDocument(store->path.c_str(), "windows-1250"));
        const eXmlNode* root = document->getRoot();
        if (!root)
            continue;
        if (!store->isLevel) {
            if (!checkTag(root, "actorProps"))
                return false;
            // The root's name attribute is not consulted here, so every actor sharing the store
            // receives the same values.
            for (Actor* actor : store->actors)
                applyToActor(root, *actor);
            continue;
        }
        if (!checkTag(root, "levelProps"))
            return false;
        for (const eXmlNode* child = root->firstChild; child; child = child->next) {
            if (!checkTag(child, "actorProps"))
                return false;
            eString name = attributeOf(child, "name");
            for (Actor* actor : store->actors) {
                if (actor->getName() == name) {
                    applyToActor(child, *actor);
                    // Only the first actor with this name takes the entry; a name that matches no
                    // actor is passed over.
                    break;
                }
            }
        }
    }
    return true;
}

bool savePropertyStore(const ePropertyStoreDesc& store) {
    eRef<eXmlDocument> document(new eXmlDocument);
    if (store.isLevel) {
        eXmlNode* root = new eXmlNode(eXmlNode::ELEMENT, eString("levelProps"));
        document->setRoot(root);
        for (Actor* actor : store.actors)
            root->appendChild(actorElement(*actor));
    } else if (!store.actors.isEmpty()) {
        // The file has room for one actorProps element, so a store shared by several actors is
        // written from the first one collected.
        document->setRoot(actorElement(*store.actors[0]));
    }
    std::cout << "Saving exprops file " << store.path << std::endl;
    // The path is prefixed with the local common path for writing, while loading passes the bare
    // path.
    return document->save((getLocalCommonPath() + store.path).c_str(), 1);
}

bool saveAllPropertyStores() {
    PropertyStoreList stores;
    collectPropertyStores(stores, theGlobalSettings.levelPathA);
    bool saved = true;
    for (const eRef<ePropertyStoreDesc>& store : stores)
        saved = savePropertyStore(*store) && saved;
    return saved;
}

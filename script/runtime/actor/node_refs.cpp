/*
 * Resolves textual paths to scene nodes and connects signals to the actors that emit them.
 * findNodes and linkCollect each set up a temporary linker; resolve picks the starting node, and
 * step and childSteps then call each other as they consume the path. With no collection set, the
 * walk stops at the first hit and returns it; with one, hits are gathered and the walk returns
 * null, so success has to be read from the collection. Reports share one process-wide mode and a
 * flag that limits the scene dump to the first warning box.
 */
#include "script/runtime/actor/node_refs.h"

#include "engine/scene/core/scene.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/script_objects.h"
#include "script/vocabulary/option_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

NodeRefLinker::Mode linkMode = NodeRefLinker::MODE_WARNING_BOX;
// Set by the first warning box report, so the scene is dumped once and not for each broken
// reference.
bool sceneDumped = false;

// Handles only parseOption and passes other messages on. A message that yields no option text
// gives -1.
int nodeRefLinkerHandler(eObject* object, eMsg* msg) {
    if (msg->name() != "parseOption")
        return noMsgHandler(object, msg);
    eString option;
    if (!optionText(msg, option))
        return -1;
    // The entries change the process-wide mode directly, so the state object they are handed has
    // nothing to hold.
    struct Switches {};
    using Entry = eSwitch<Switches, int>;
    static constexpr Entry SWITCHES[] = {
        {"-lnrl", eSwitchMatch::EQUALS,
         [](Switches&, const char*, const char*) {
             NodeRefLinker::setMode(NodeRefLinker::MODE_CONSOLE);
             return 1;
         }},
        {"-snrl", eSwitchMatch::EQUALS,
         [](Switches&, const char*, const char*) {
             NodeRefLinker::setMode(NodeRefLinker::MODE_SILENT);
             return 1;
         }},
        {"-bonrl", eSwitchMatch::EQUALS,
         [](Switches&, const char*, const char*) {
             NodeRefLinker::setMode(NodeRefLinker::MODE_WARNING_BOX);
             return 1;
         }},
    };
    Switches switches;
    return dispatchSwitch(SWITCHES, switches, option.c_str(), eSwitchCase::EXACT, -1);
}

// Null covers three cases: no node, a node that is not an actor, and an actor without a script.
const Script* scriptOfNode(const eNode* node) {
    return node && node->isKindOf(&Actor::typeInfo) ? static_cast<const Actor*>(node)->script() : nullptr;
}

// A node without a script never matches, so a required script also rules out plain nodes.
bool scriptMatches(const eNode* node, const Script* required) {
    const Script* script = scriptOfNode(node);
    return script && script->derivesFrom(required);
}

eString badActorScript(const Script* required, const eNode* found) {
    return "Bad actor script:\n - expected: \"" + Script::extendsText(required) + "\"\n - found: \"" +
           Script::extendsText(scriptOfNode(found)) + "\"\n";
}

} // namespace

E_TABLE_CLASS_RECORD(NodeDesc, eRefCounter, eCreate<NodeDesc>, noMsgHandler);
E_TABLE_CLASS_RECORD(NodeRefLinker, eObject, eCreate<NodeRefLinker>, nodeRefLinkerHandler);

NodeDesc::NodeDesc(const eString& name, const eTypeInfo* nodeClass, Script* requiredScript, bool array,
                   int slot, const RuntimeType* elementType)
    : _name(name), _elementType(elementType), _nodeClass(nodeClass), _requiredScript(requiredScript),
      _array(array ? 1 : 0), _slot(slot) {}

NodeDesc::~NodeDesc() = default;

eObject* NodeDesc::clone(eCloner&) {
    eErrorf("< NOT implemented!!! >");
}

// Ownership of the result depends on the mode: an array arrives with a reference the caller must
// release, a single node does not.
eRefCounter* NodeDesc::resolve(eScene* scene, Actor* actor, const eString& path) const {
    return NodeRefLinker::findNodes(scene, actor, _name, path, _nodeClass, _requiredScript, _array != 0,
                                    _elementType);
}

void NodeDesc::dump(const Actor* actor, std::ostream& stream, int indent) const {
    const Script* script = actor ? actor->script() : nullptr;
    // A slot beyond the script's node names shows an empty path.
    eString path = script && _slot < script->nodeNameCount() ? script->nodeName(_slot) : eString();
    stream << eString(' ', indent) << "node " << _name << "[\"" << path << "\"] = ";
    // A linked object that is not a node is taken to be the array made by findNodes, and only its
    // length is printed.
    eRefCounter* linked = actor ? actor->nodeRef(_slot) : nullptr;
    if (!linked)
        stream << "<not linked>";
    else if (linked->isKindOf(&eNode::typeInfo))
        stream << static_cast<eNode*>(linked)->getFullName();
    else
        stream << "<" << ScriptArray::length(linked) << " nodes>";
    stream << std::endl;
}

NodeRefLinker::Mode NodeRefLinker::mode() noexcept {
    return linkMode;
}

void NodeRefLinker::setMode(Mode mode) noexcept {
    linkMode = mode;
}

void NodeRefLinker::resetFirstReport() noexcept {
    sceneDumped = false;
}

NodeRefLinker::NodeRefLinker(Actor* actor, const eString& name, const eTypeInfo* nodeClass)
    : _actor(actor), _name(name), _nodeClass(nodeClass) {}

// Only an empty path returns null in array mode; a search without matches still returns an array,
// of length zero. In single mode null means an empty path, no match or a match with the wrong
// script.
eRefCounter* NodeRefLinker::findNodes(eScene* scene, Actor* actor, const eString& name, const eString& path,
                                      const eTypeInfo* nodeClass, Script* requiredScript, bool array,
                                      const RuntimeType* elementType) {
    if (path.isEmpty())
        return nullptr;
    NodeRefLinker linker(actor, name, nodeClass ? nodeClass : &eNode::typeInfo);
    linker._path = path;
    // The prefix is seven characters long, so "silent:../door" is searched as "../door".
    if (path.startsWith("silent:")) {
        linker._silent = true;
        linker._path = path.mid(7, path.length());
    }
    if (!array) {
        eNode* node = linker.resolve(scene, linker._path);
        // The script is checked only after the walk has settled on its first match. A node with
        // the wrong script ends the search, even if a later one would have fitted.
        if (node && requiredScript && !scriptMatches(node, requiredScript)) {
            if (!linker._silent)
                linker.report(badActorScript(requiredScript, node).c_str());
            return nullptr;
        }
        if (!node && !linker._silent)
            linker.report("Node not found.");
        return node;
    }
    // The return value of resolve is ignored below because it is null in array mode; hits arrive
    // through the collection.
    eArray<eNode*> collection;
    linker._collection = &collection;
    linker.resolve(scene, linker._path);
    if (collection.isEmpty() && !linker._silent)
        linker.report("Node not found.");
    if (requiredScript && !collection.isEmpty()) {
        // Kept for the report, since the loop may remove every node.
        eNode* first = collection[0];
        for (int i = 0; i < collection.count();) {
            if (scriptMatches(collection[i], requiredScript)) {
                ++i;
                continue;
            }
            // The last entry fills the gap and i stays put, so the moved entry is tested next.
            // Removing A from A, B, C leaves C, B; the lost order does not matter because the sort
            // follows.
            collection[i] = collection.last();
            collection.removeAt(collection.count() - 1);
        }
        if (collection.isEmpty())
            linker.report(badActorScript(requiredScript, first).c_str());
    }
    // Sorting by name makes the result independent of the walk order. Nodes with equal names have
    // no guaranteed order among themselves.
    std::sort(collection.begin(), collection.end(),
              [](const eNode* a, const eNode* b) { return a->getName().compare(b->getName().c_str()) < 0; });
    auto* result = new TRefArray(collection.count());
    result->setScriptOwned();
    // This is the reference handed to the caller.
    result->addRef();
    result->setType(elementType ? elementType->arrayType : nullptr);
    for (int i = 0; i < collection.count(); ++i) {
        // The array stores plain object words, so each node's reference is taken explicitly before
        // its word is written.
        scriptAddRef(collection[i]);
        result->items()[i] = objectWord(collection[i]);
    }
    return result;
}

void NodeRefLinker::linkCollect(eArray<eNode*>& collection, eScene* scene, Actor* actor,
                                const eString& context, const eString& path, const eTypeInfo* nodeClass) {
    if (path.isEmpty())
        return;
    NodeRefLinker linker(actor, eString(), nodeClass);
    linker._path = path;
    linker._collection = &collection;
    // The collection may already hold nodes from the caller, so failure means that this call added
    // none, not that the collection is empty.
    int before = collection.count();
    linker.resolve(scene, path);
    if (collection.count() == before)
        linker.report("Node not found.", context.c_str());
}

// Chooses the start of the walk: the scene for a leading '/', otherwise the actor. A missing start
// gives null without a report from here.
eNode* NodeRefLinker::resolve(eScene* scene, eString path) {
    if (path.startsWith("/")) {
        if (path.length() == 1) {
            if (scene && scene->isKindOf(_nodeClass))
                collect(scene);
            // "/" alone yields the scene only if it is of the wanted class. In array mode it has
            // just been collected, so null is returned.
            return scene && scene->isKindOf(_nodeClass) && !_collection ? scene : nullptr;
        }
        path = path.mid(1, path.length());
        return scene ? step(scene, path.c_str()) : nullptr;
    }
    return _actor ? step(_actor, path.c_str()) : nullptr;
}

void NodeRefLinker::collect(eNode* node) {
    if (_collection && _collection->find(node) < 0)
        _collection->push(node);
}

eNode* NodeRefLinker::step(eNode* node, const char* path) {
    // In array mode a hit is collected and the walk goes on.
    auto hit = [this](eNode* found) -> eNode* {
        if (!_collection)
            return found;
        collect(found);
        return nullptr;
    };
    if (std::strcmp(path, ".") == 0)
        return hit(node);
    if (std::strcmp(path, "..") == 0 || std::strcmp(path, "../") == 0) {
        eNode* parent = node->getParent();
        if (!parent) {
            report("No parent node for '..' command.");
            return nullptr;
        }
        // The parent must itself be of the class; unlike "..*", this form does not climb further.
        if (!parent->isKindOf(_nodeClass)) {
            report(
                ("node is not a " + eString(_nodeClass->name()) + ", found " + parent->getTypeInfo()->name())
                    .c_str());
            return nullptr;
        }
        return hit(parent);
    }
    if (std::strcmp(path, "..*") == 0) {
        // The search starts at the parent, so the node itself is not a candidate. It ends at the
        // nearest fit in array mode too, which means at most one node is collected.
        for (eNode* ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent())
            if (ancestor->isKindOf(_nodeClass))
                return hit(ancestor);
        report("No parent node for '..' command.");
        return nullptr;
    }
    if (strStartsWith(path, "../")) {
        eNode* parent = node->getParent();
        if (!parent) {
            report("No parent node for '..' command.");
            return nullptr;
        }
        if (std::strcmp(path + 3, ".") == 0)
            return hit(parent);
        return step(parent, path + 3);
    }
    // A '/' is valid only at the start of the whole path, where resolve removes it. A second one,
    // as in "//a", ends up here.
    if (path[0] == '/') {
        syntaxError("noderef syntax error: syntax confused with \"/\"");
        return nullptr;
    }
    if (strStartsWith(path, "*/*/")) {
        syntaxError("noderef syntax error: confused with '*/*/'");
        return nullptr;
    }
    if (strStartsWith(path, "*/")) {
        if (eNode* found = step(node, path + 2))
            return found;
        if (!node->isKindOf(&eGroup::typeInfo))
            return nullptr;
        eGroup* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            if (eNode* found = step(group->child(i), path + 2))
                return found;
        return nullptr;
    }
    return childSteps(node, path);
}

// Matches the first segment against the children in order, depth first. A node that is not a group
// has no children and simply gives no match.
eNode* NodeRefLinker::childSteps(eNode* node, const char* path) {
    if (!node->isKindOf(&eGroup::typeInfo))
        return nullptr;
    const char* slash = std::strchr(path, '/');
    // "a/b/c" splits into the segment "a" and the rest "b/c"; a null rest marks the last segment.
    eString segment = slash ? eString(path, int(slash - path)) : eString(path);
    const char* rest = slash ? slash + 1 : nullptr;
    eGroup* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i) {
        eRef<eNode> child = group->child(i);
        bool isGroup = child->isKindOf(&eGroup::typeInfo);
        if (matchWildcard(child->getName().c_str(), segment.c_str())) {
            // The class is required only of the last segment. Nodes along the way need to be
            // groups, whatever class is being searched for.
            if (!rest && child->isKindOf(_nodeClass)) {
                if (!_collection)
                    return child;
                collect(child);
            } else if (rest && isGroup) {
                if (eNode* found = step(child, rest))
                    return found;
            }
        }
        // The whole path is passed on, not the rest, because a '#' group uses up no segment. With
        // "#parts" holding door, the path "door" finds it from the parent. The group can still be
        // matched by its own name above.
        if (isGroup && child->getName().startsWith("#"))
            if (eNode* found = childSteps(child, path))
                return found;
    }
    return nullptr;
}

// A malformed path overrides even silent mode. The change is process-wide and stays in force for
// later reports until setMode is called again.
void NodeRefLinker::syntaxError(const char* reason) {
    linkMode = MODE_WARNING_BOX;
    report(reason);
}

// Does not consult the "silent:" flag; findNodes tests it before calling.
void NodeRefLinker::report(const char* reason, const char* context) {
    if (linkMode == MODE_SILENT)
        return;
    eString text = eString::format("Failed to link: %s %s(\"%s\").\n\nreason: %s\n\nactor:  %s\nscript: %s",
                                   _nodeClass ? _nodeClass->name() : "eNode", _name.c_str(), _path.c_str(),
                                   reason && *reason ? reason : "node not found",
                                   _actor ? _actor->getFullName().c_str() : "",
                                   _actor ? _actor->getDefName(false).c_str() : "");
    if (context)
        text += eString("\nlinker context: <") + context + ">.";
    if (linkMode == MODE_CONSOLE) {
        std::cout << colorRed << " ------------------------------------------------\nWARNING: " << text
                  << "\n ------------------------------------------------\n"
                  << colorDefault << std::flush;
        return;
    }
    // The dump comes before the warning and goes to the console stream. The flag is set even when
    // there is no current scene.
    if (!sceneDumped) {
        sceneDumped = true;
        if (eScene* scene = eScene::current())
            scene->dump(std::cout, 0);
    }
    eWarningf("%s", text.c_str());
}

// Resets the counter, then resolves each comma-separated item of the source mask on its own. With
// "lamp1, lamp2" and one emitting actor for each, needed becomes 2.
void linkSignal(SignalCounter& counter, const SignalDecl& declaration, int index, Actor* actor) {
    counter.received = 0;
    counter.needed = 0;
    eArray<eString> items = splitString(declaration.sourceMask, ',');
    for (eString item : items) {
        item = trimString(item);
        eArray<eNode*> sources;
        eString context = "[" + item + "." + declaration.signalName + "] ";
        NodeRefLinker::linkCollect(sources, eScene::current(), actor, context, item, &Actor::typeInfo);
        int links = 0;
        for (eNode* node : sources) {
            Actor* source = static_cast<Actor*>(node);
            Script* script = source->script();
            if (!script)
                continue;
            // The output's position in the script's string list is what the link stores. The break
            // limits each source to one link per item, but an actor matched by two items is linked
            // and counted twice.
            for (int output = 0; output < script->stringCount(); ++output) {
                if (script->string(output) == declaration.signalName) {
                    source->addSignalLink(output, actor, index);
                    ++links;
                    break;
                }
            }
        }
        // Tells a mask that found no nodes from one whose nodes do not emit the signal. Other
        // modes skip this warning, though linkCollect may already have reported the missing nodes.
        if (links == 0 && NodeRefLinker::mode() == NodeRefLinker::MODE_WARNING_BOX) {
            if (sources.isEmpty())
                eWarningf("%s: Node(s) '%s' not found (while linking signal '%s').", actor->getName().c_str(),
                          item.c_str(), declaration.signalName.c_str());
            else
                eWarningf("%s: Signal mask '%s' does NOT produce signal '%s' (%i source(s)).",
                          actor->getName().c_str(), item.c_str(), declaration.signalName.c_str(),
                          sources.count());
        }
        counter.needed = std::uint16_t(counter.needed + links);
    }
}

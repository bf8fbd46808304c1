/*
 * Loads proxy content during one walk of a subtree, then repairs the event targets that pointed at
 * replaced proxies. LoadProxyObjects handles the proxies among a group's children when it visits
 * the group, so the walk goes on into the new content and finds nested proxies there. loadProxy
 * gets content through the factory and either puts it in the proxy's place or hangs it below the
 * proxy. Action tables and replacements gather in the action object, so remapTargets has to follow
 * the walk. The no-collide pass acts only on proxies already marked as loaded, so it belongs after
 * loading.
 */
#include "engine/scene/loading/scene_passes.h"

#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/sound_emitter_link.h"
#include "engine/scene/nodes/touch_sensor.h"
#include "engine/scene/nodes/zone.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"

namespace {

eProxyLoadLink theNullProxyLoadLink;
eProxyLoadLink* theInstalledProxyLoadLink = nullptr;

// The mark alone is not enough: a proxy without children has no content to push flags into.
bool isLoadedProxy(eNode* node) {
    return node->isKindOf(&eProxy::typeInfo) && static_cast<eProxy*>(node)->childCount() > 0 &&
           node->hasFlags(eProxy::PROXY_LOADED);
}

// Adds one loaded proxy's flag byte to everything below it, stopping at nested proxies.
class PropagateFlags : public eTraverseAction {
public:
    explicit PropagateFlags(std::uint16_t bits) : _bits(bits) {}

    // The proxy itself comes first; a nested proxy takes the bits in both bytes and is left to the
    // outer walk, which reaches its content with the combined flags.
    int visit(eNode* node) override {
        if (!_first && node->isKindOf(&eProxy::typeInfo)) {
            // The nested proxy's high byte is joined with the incoming bits and written to both
            // bytes: 0x0200 with bits 0x01 gives 0x03, stored as 0x0303. The outer walk then
            // pushes 0x03 into its content.
            std::uint16_t h = std::uint16_t((node->getNoCollideFlags() >> 8) | _bits);
            node->setNoCollideFlags(std::uint16_t(h | (h << 8)));
            return TRAVERSE_SKIP_CHILDREN;
        }
        _first = false;
        node->setNoCollideFlags(std::uint16_t(node->getNoCollideFlags() | _bits));
        return TRAVERSE_CONTINUE;
    }

private:
    std::uint16_t _bits;
    // Marks the node the walk starts from. Without it the starting proxy would be taken for a
    // nested one and its content skipped.
    bool _first = true;
};

class TraverseProxies : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (isLoadedProxy(node)) {
            std::uint16_t f = node->getNoCollideFlags();
            // Folds the high byte, where loadProxy kept the proxy's own flags, into the low one:
            // 0x0402 becomes 0x0406, and 0x06 is what goes down to the content.
            node->setNoCollideFlags(std::uint16_t(f | (f >> 8)));
            PropagateFlags propagate(std::uint16_t(node->getNoCollideFlags() & 0xFF));
            node->traverse(propagate);
        }
        return TRAVERSE_CONTINUE;
    }
};

void uploadSamples(eNode* emitter) {
    static MemoryTrackerTag* tag = nullptr;
    if (eMemoryTracker::isEnabled())
        eMemoryTracker::push("eSndEmiter::uploadSamples", &tag);
    soundEmitterLink().uploadSamples(emitter);
    if (eMemoryTracker::isEnabled())
        eMemoryTracker::pop();
}

eString buildOutputName(const eString& folder) {
    return proxyLoadLink().buildOutputName(folder);
}

class LoadProxyObjects : public eRemapEventSysTargets {
public:
    LoadProxyObjects(std::uint32_t mask, std::uint8_t option) : _categoryMask(mask), _option(option) {}

    int visit(eNode* node) override {
        // Runs before the early returns below, so zones and touch sensors have their tables
        // collected whatever else they are.
        eRemapEventSysTargets::visit(node);
        // An emitter's own children are not searched for proxies.
        if (isSoundEmitter(node)) {
            uploadSamples(node);
            return TRAVERSE_CONTINUE;
        }
        if (!node->isKindOf(&eGroup::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* group = static_cast<eGroup*>(node);
        // A replacement is attached at the index its proxy had, so the loop can count on while
        // children are exchanged. Only children are examined: a proxy given as the root of the
        // walk is not loaded itself.
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->isKindOf(&eProxy::typeInfo))
                loadProxy(static_cast<eProxy*>(group->child(i)), group);
        if (isActor(node)) {
            auto* actor = static_cast<ePivot*>(node);
            // The actor's present local placement becomes its initial one, and its script is bound
            // after the proxies directly below it have been handled.
            actor->setInitialSRP(actor->getLocalSRP());
            proxyLoadLink().bindActorScript(node);
        }
        return TRAVERSE_CONTINUE;
    }

    void loadProxy(eProxy* proxy, eGroup* parent);

private:
    eRef<eRefCounter> obtain(eProxy* proxy);
    void replace(eProxy* proxy, eTransform* content, eGroup* parent);

    std::uint32_t _categoryMask;
    [[maybe_unused]] std::uint8_t _option; // kept as given; nothing reads it
};

// Answers null for a hero proxy, and for an actor proxy when the link makes none; loadProxy then
// leaves the proxy in place, not marked as loaded.
eRef<eRefCounter> LoadProxyObjects::obtain(eProxy* proxy) {
    const eString& target = proxy->getTarget();
    switch (proxy->getCategory()) {
    case eProxy::PARTICLE:
        return theFactory.getUnique((eString("particle/") + target).c_str(), loadGroupFromFile);
    case eProxy::HERO:
        return eRef<eRefCounter>();
    case eProxy::UNKNOWN:
    case eProxy::ENEMY:
    case eProxy::FLUFF:
    case eProxy::OBJECT: {
        eRef<eRefCounter> actor =
            theFactory.getUnique(target.c_str(), [](eRef<eRefCounter>& result, const char* name) {
                result = proxyLoadLink().createActor(name);
            });
        // The actor takes the proxy's name, so the scene's name for that spot survives the
        // replacement.
        if (actor && actor->isKindOf(&eNode::typeInfo))
            static_cast<eNode*>(actor.get())->setName(proxy->getName());
        return actor;
    }
    case eProxy::GEOPROXY:
        return theFactory.getUnique(target.c_str(), loadObjectProxy);
    default:
        eErrorf("%s[%s]: unknown proxy category %i", proxy->getName().c_str(), target.c_str(),
                proxy->getCategory());
    }
}

// Gives content the proxy's placement, layer mask, children and position among the parent's
// children. A pivot also gets the placement as its initial one and takes over the proxy's
// controller.
void LoadProxyObjects::replace(eProxy* proxy, eTransform* content, eGroup* parent) {
    eSRP s = proxy->getLocalSRP();
    if (content->isKindOf(&ePivot::typeInfo)) {
        auto* pivot = static_cast<ePivot*>(content);
        pivot->setInitialSRP(s);
        pivot->setSRP(s);
        pivot->setOuterCtrl(proxy->getSRPCtrl());
    } else {
        content->setSRP(s);
    }
    eTransform* above = proxy->getParentTransform();
    // The local placement is combined with the parent's world placement; without a parent
    // transform the local one is already the world one.
    content->setWorldSRP(above ? s * above->getWorldSRP() : s);
    // Read before the proxy is detached, since afterwards it has no index in the parent.
    int k = parent->indexOfChild(proxy);
    // The lists hold references to both nodes, so the old proxy stays alive and its address
    // remains a valid key until remapTargets has run.
    addReplacement(content, proxy);
    content->setLayerMask(proxy->getLayerMask());
    eRef<eProxy> keep(proxy);
    while (proxy->childCount() > 0) {
        // The reference keeps the child alive between leaving the proxy and joining the content;
        // each detach brings the next child to index 0.
        eRef<eNode> moved(proxy->child(0));
        moved->detach();
        content->attachChild(moved, -1);
    }
    proxy->detach();
    parent->attachChild(content, k);
}

void LoadProxyObjects::loadProxy(eProxy* proxy, eGroup* parent) {
    // Makes a repeated pass harmless to proxies already filled: they do not get their content
    // twice.
    if (proxy->childCount() > 0 && proxy->hasFlags(eProxy::PROXY_LOADED))
        return;
    std::int32_t category = proxy->getCategory();
    // The range test comes first because shifting a 32-bit value by a negative count or by more
    // than 31 is undefined. Category 3, for example, needs bit 0x8 in the mask.
    if (category < 0 || category > 31 || !(_categoryMask & (1u << category)))
        return;
    // From here on there is no early return, so the search path is restored at the end even when
    // nothing was obtained.
    eString previous = eFS::setSearchPath(proxy->getFullName().c_str());
    // Strips leading backslashes from the proxy's stored target, so "\\a\b" ends as "a\b"; a
    // target that is a single backslash stays.
    while (proxy->getTarget().length() > 1 && proxy->getTarget().c_str()[0] == '\\')
        proxy->setTarget(eString(proxy->getTarget().c_str() + 1));
    pushProxyMemoryLabel(category, proxy->getTarget().c_str());
    eRef<eRefCounter> content = obtain(proxy);
    // Done while the search path still points at the proxy, before the content is placed in the
    // scene.
    if (content)
        proxyLoadLink().reloadTextures(content);
    if (content && content->isKindOf(&eNode::typeInfo)) {
        auto* node = static_cast<eNode*>(content.get());
        proxy->setFlags(eProxy::PROXY_LOADED, true);
        if (node->isKindOf(&eProxy::typeInfo))
            eErrorf("%s: eProxy to eProxy", proxy->getScenePath().c_str());
        // Geometry content stays below its proxy even when it is a transform, as does any node
        // that is not a transform; other transforms take the proxy's place.
        if (node->isKindOf(&eTransform::typeInfo) && category != eProxy::GEOPROXY) {
            replace(proxy, static_cast<eTransform*>(node), parent);
        } else {
            // Read before the attach, so the high byte records the flags the proxy had on its own.
            // With 0x0005 before and after the attach, the result is 0x0505.
            std::uint16_t old = proxy->getNoCollideFlags();
            proxy->attachChild(node, -1);
            proxy->setNoCollideFlags(std::uint16_t(proxy->getNoCollideFlags() | ((old << 8) & 0xFFFF)));
            if (category == eProxy::GEOPROXY)
                setupDegradation(proxy);
        }
    }
    eFS::setSearchPath(previous.c_str());
    if (eMemoryTracker::isEnabled())
        eMemoryTracker::pop();
}

} // namespace

void setupNoCollisionFlags(eGroup* root) {
    static MemoryTrackerTag* tag = nullptr;
    if (eMemoryTracker::isEnabled())
        eMemoryTracker::push("setupNoCollisionFlags", &tag);
    TraverseProxies action;
    root->traverse(action);
    if (eMemoryTracker::isEnabled())
        eMemoryTracker::pop();
}

int eRemapEventSysTargets::visit(eNode* node) {
    if (auto* zone = dynamic_cast<eZone*>(node)) {
        // Plain pointers into the node, so the walked nodes must stay alive until remapTargets is
        // done.
        _actionTables.push_back(&zone->enterActions());
        _actionTables.push_back(&zone->leaveActions());
    } else if (node->isKindOf(&eTouchSensor::typeInfo)) {
        auto* sensor = static_cast<eTouchSensor*>(node);
        for (int i = 0; i < eTouchSensor::TABLE_COUNT; ++i)
            _actionTables.push_back(&sensor->actions(i));
    }
    return TRAVERSE_CONTINUE;
}

void eRemapEventSysTargets::addReplacement(eNode* newNode, eNode* oldNode) {
    _newNodes.emplace_back(newNode);
    _oldNodes.emplace_back(oldNode);
}

// Compares addresses in the order of replacement; the two lists grow together, so one index serves
// both.
eNode* eRemapEventSysTargets::replacementOf(eNode* old) const {
    for (std::size_t i = 0; i < _oldNodes.size(); ++i)
        if (_oldNodes[i].get() == old)
            return _newNodes[i];
    return nullptr;
}

// Looks each target up once. Null targets, targets that are not nodes and nodes that were not
// replaced keep what they have.
void eRemapEventSysTargets::remapTargets() {
    for (eActionTable* table : _actionTables)
        for (int i = 0; i < table->count(); ++i) {
            eAction& action = table->action(i);
            auto* old = dynamic_cast<eNode*>(action.target());
            if (eNode* replacement = old ? replacementOf(old) : nullptr)
                action.setTarget(replacement);
        }
}

int loadProxyObjects(eNode* root, std::uint32_t categoryMask, std::uint8_t option) {
    if (categoryMask == 0 || !root)
        return 0;
    // The action's references to replaced proxies end with this call, so the targets are remapped
    // before it returns.
    LoadProxyObjects action(categoryMask, option);
    root->traverse(action);
    action.remapTargets();
    return 0;
}

// When the archive yields no usable root, result is left as it came in, which callers see as null
// if they passed an empty one.
void loadGroupFromFile(eRef<eRefCounter>& result, const char* path) {
    // The root comes back without a reference of its own: the result's is the first.
    eObject* root = loadObjectFromArchive(path, 139, 177);
    if (root && root->isKindOf(&eRefCounter::typeInfo))
        result = static_cast<eRefCounter*>(root);
}

eRef<eGroup> loadProxyFile(const char* folder, const char* name) {
    eString path = eString(folder) + name;
    // With folder "objects/" and name "crate.ar" the path becomes "objects/crate", and the default
    // link then names "objects/crate\_build\_output.ar".
    if (strEndsWithNoCase(path.c_str(), ".ar"))
        path = eString(std::string(path.c_str(), std::size_t(path.length() - 3)).c_str());
    eScene* saved = eScene::current();
    eRef<eRefCounter> loaded;
    loadGroupFromFile(loaded, buildOutputName(path).c_str());
    std::vector<eRef<eNode>> children;
    if (loaded && loaded->isKindOf(&eGroup::typeInfo)) {
        auto* root = static_cast<eGroup*>(loaded.get());
        prepareLoadedScene(root);
        while (root->childCount() > 0) {
            // Held by reference first, so the children outlive the root they are taken from.
            eRef<eNode> child(root->child(0));
            child->detach();
            children.push_back(child);
        }
    }
    loaded = nullptr;
    // Restored only after the loaded root is let go, so a change of the current scene during
    // reading or release does not last. If none was current before, nothing is put back.
    if (saved)
        eScene::setCurrent(saved);
    if (children.size() == 1 && children[0]->isKindOf(&eGroup::typeInfo))
        return eRef<eGroup>(static_cast<eGroup*>(children[0].get()));
    // A failed load also ends here and gives an unnamed empty group, so callers do not get null.
    eRef<eGroup> result(new eGroup(children.empty() ? eString() : path));
    for (eRef<eNode>& child : children)
        result->attachChild(child, -1);
    return result;
}

void loadObjectProxy(eRef<eRefCounter>& result, const char* name) {
    // The temporary reference lives to the end of the statement, so the group is still alive when
    // result takes it over.
    result = loadProxyFile("objects/", name).get();
}

void loadFxProxy(eRef<eRefCounter>& result, const char* name) {
    result = loadProxyFile("fx/", name).get();
}

void loadProxyObjects(eNode* subtree, void* first, int second) {
    // The pointer carries a number and is not followed; just its low 32 bits are used. Of second
    // the low byte counts, so 0x102 passes option 2.
    loadProxyObjects(subtree, std::uint32_t(reinterpret_cast<std::uintptr_t>(first)), std::uint8_t(second));
}

eProxyLoadLink::~eProxyLoadLink() = default;

eRef<eRefCounter> eProxyLoadLink::createActor(const char*) {
    return eRef<eRefCounter>();
}

void eProxyLoadLink::bindActorScript(eNode*) {}

void eProxyLoadLink::reloadTextures(eRefCounter*) {}

eString eProxyLoadLink::buildOutputName(const eString& folder) {
    return folder + "\\_build\\_output.ar";
}

eProxyLoadLink& proxyLoadLink() {
    // The fallback object is the base class itself, so callers can use the answer without a null
    // test.
    return theInstalledProxyLoadLink ? *theInstalledProxyLoadLink : theNullProxyLoadLink;
}

void setProxyLoadLink(eProxyLoadLink* link) {
    // Only the pointer is kept, so the link must outlive its use or be taken out with null first.
    theInstalledProxyLoadLink = link;
}

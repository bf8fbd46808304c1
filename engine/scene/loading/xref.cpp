/*
 * Shows one loaded scene at many places in a level without copying its nodes. A proxy in the level
 * refers to a shared target; drawing the proxy only queues its matrices there, and the manager
 * later draws the target's root once for each queued pair. A proxy therefore has to be drawn
 * before the manager to appear in the same pass, and the queues last until the manager's pass 2.
 * Roots are loaded once per normalised path and stripped of sound, lights and track choices. Work
 * on a root runs with that root as the current scene, after which the level's scene is put back.
 */
#include "engine/scene/loading/xref.h"

#include "engine/anim/multi_ctrl.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/sound_emitter_link.h"
#include "io/path.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eXRefTarget, eRefCounter, eCreate<eXRefTarget>, noMsgHandler);
E_TABLE_CLASS_RECORD(eXRefProxy, eNode, eCreate<eXRefProxy>, eXRefProxy::meta);
E_TABLE_CLASS_RECORD(eXRefManager, eNode, eCreate<eXRefManager>, eXRefManager::meta);

namespace {

// World matrix of the copy being drawn, null at other times. It points into the target's queue, so
// it holds only for the duration of that drawNode call and must not be kept.
const eMatrix4* drawnInstance = nullptr;

eXRefLink theNullXRefLink;
eXRefLink* theInstalledXRefLink = nullptr;

eXRefManager* theXRefManager = nullptr;

// The current scene is set back whatever happens; only a scene root becomes current.
class SceneScope {
public:
    // Without a root nothing is switched, only saved. That form serves code that changes the
    // current scene along the way, as reading an archive and factory() do.
    explicit SceneScope(eNode* root = nullptr) : _saved(eScene::current()) {
        if (root && root->isKindOf(&eScene::typeInfo))
            eScene::setCurrent(static_cast<eScene*>(root));
    }
    ~SceneScope() { eScene::setCurrent(_saved); }
    SceneScope(const SceneScope&) = delete;
    SceneScope& operator=(const SceneScope&) = delete;

private:
    eScene* _saved;
};

// Every sound emitter below root is detached, each announced by prefix + its full path.
void killSoundEmitters(eNode* root, const char* prefix) {
    // The search starts again from the root after each detach. A root that is itself an emitter
    // ends the loop, as detaching it would not take it out of the search.
    while (eNode* emitter = findSoundEmitter(root)) {
        if (emitter == root)
            return;
        std::printf("%s%s\n", prefix, emitter->getFullName().c_str());
        emitter->detach();
    }
}

// Takes environments and lights out of a subtree. An environment at the root of the tree has no
// parent to receive its children and therefore stays.
class RemoveLighting : public eTraverseAction {
public:
    explicit RemoveLighting(const eString& name) : _name(name) {}

    int visit(eNode* node) override {
        if (node->isKindOf(&eEnvironment::typeInfo) && node->getParent()) {
            auto* env = static_cast<eEnvironment*>(node);
            eGroup* parent = env->getParent();
            // The children take the environment's place in their old order: A, env(X, Y), B has
            // index 1, so X goes to 1 and Y to 2, giving A, X, Y, env, B before the environment
            // itself is detached.
            int index = parent->indexOfChild(env);
            while (env->childCount() > 0) {
                eRef<eNode> child(env->child(0));
                env->detachChild(child);
                parent->attachChild(child, index++);
            }
            std::printf("ta_killing %s from %s\n", env->getFullName().c_str(), _name.c_str());
            return TRAVERSE_DETACH;
        }
        if (node->isKindOf(&eDirectionalLight::typeInfo)) {
            auto* light = static_cast<eDirectionalLight*>(node);
            // The light lets go of its target first, so that a count of 1 below can stand for the
            // parent's hold alone.
            eNode* former = light->getTarget();
            light->setTarget(nullptr);
            // A target node that only served the light goes too, and so does an emptied parent.
            while (
                former && former != node && !former->isKindOf(&eScene::typeInfo) && former->getParent() &&
                former->refCount() == 1 &&
                (!former->isKindOf(&eGroup::typeInfo) || static_cast<eGroup*>(former)->childCount() == 0)) {
                // Fetched before the detach, which may free the node. The climb ends at a scene,
                // at a node without a parent, at one held elsewhere, or at a group that still has
                // children.
                eGroup* parent = former->getParent();
                std::printf("detaching %s\n", former->getFullName().c_str());
                former->detach();
                former = parent;
            }
            return TRAVERSE_DETACH;
        }
        if (node->isKindOf(&eLight::typeInfo))
            return TRAVERSE_DETACH;
        return TRAVERSE_CONTINUE;
    }

private:
    eString _name;
};

// An xref copy is never told which track to play: each node keeps its first track's controller.
class RemoveMultiCtrls : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eScene::typeInfo))
            return TRAVERSE_CONTINUE;
        if (node->isKindOf(&eTransform::typeInfo)) {
            auto* transform = static_cast<eTransform*>(node);
            if (eSRPCtrl* srp = transform->getSRPCtrl(); srp && srp->isKindOf(&eSRPMultiCtrl::typeInfo))
                transform->setSRPCtrl(firstChild(static_cast<eSRPMultiCtrl*>(srp)));
        }
        if (eFloatCtrl* vis = node->getVisCtrl(); vis && vis->isKindOf(&eFloatMultiCtrl::typeInfo))
            node->setVisCtrl(firstChild(static_cast<eFloatMultiCtrl*>(vis)));
        return TRAVERSE_CONTINUE;
    }

private:
    template <class Child>
    static Child* firstChild(eMultiCtrl<Child>* multi) {
        // An empty multi controller yields null, which leaves the node without a controller.
        return multi->childCount() > 0 ? multi->child(0) : nullptr;
    }
};

eDirectionalLight* rigLight(const char* name, eGroup* parent, const ePoint3& direction,
                            const ePoint4& diffuse) {
    auto* light = new eDirectionalLight(eString(name), parent);
    light->direction = direction;
    light->diffuse = diffuse;
    light->ambient = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
    return light;
}

} // namespace

// ---- eXRefTarget

eXRefTarget::eXRefTarget(int statIndex) : _statIndex(statIndex) {}

eXRefTarget::~eXRefTarget() = default;

// The name precedes the root in both directions. A root read here does not pass through factory(),
// so its sound emitters are removed on the spot.
void eXRefTarget::serialize(Archive& archive) {
    archive.serializeString(_name);
    if (archive.isWriting()) {
        SceneScope scope(_root);
        archive.serializeRef(_root);
        return;
    }
    {
        // A root that is a scene would stay the current one.
        SceneScope keep;
        archive.serializeRef(_root);
    }
    // -1 stands for no view yet, so the root can be updated at its next draw.
    _lastPass = -1;
    _idlePasses = 0;
    if (_root)
        killSoundEmitters(_root, "WARNING: killing eSndEmiter: ");
}

eRef<eXRefProxy> eXRefTarget::createProxy() {
    return eRef<eXRefProxy>(new eXRefProxy(this));
}

void eXRefTarget::prepare() {
    if (!_root)
        return;
    SceneScope scope(_root);
    prepareSceneForDrawing(_root);
    int bones = findMaxBonesInSkinning(_root);
    // The limit is tested on the full int, before the count is narrowed to a byte.
    if (bones > MAX_BONES)
        eErrorf("%s: too many matrices for xref scene.", _name.c_str());
    _maxBones = std::uint8_t(bones);
    // Two matrices for each proxy, view and then world: three proxies get six entries. Anything
    // queued so far is dropped.
    _instances.assign(2 * std::size_t(_proxyCount), eMatrix4::identity());
    _queued = 0;
}

// A pair takes two neighbouring entries, so _queued is always even. Growth at least doubles the
// room: a full queue of 4 grows to 8, and one that was freed starts again at 2.
void eXRefTarget::queueInstance(const eMatrix4& view, const eMatrix4& world) {
    // Proxies added after preparation, read from an archive or moved here outnumber the room made
    // by preparation; the queue grows rather than writing past its end.
    if (std::size_t(_queued) + 2 > _instances.size())
        _instances.resize(std::max<std::size_t>(std::size_t(_queued) + 2, 2 * _instances.size()));
    _instances[std::size_t(_queued)] = view;
    _instances[std::size_t(_queued) + 1] = world;
    _queued += 2;
}

// The count has to fall to zero with the storage, or drawQueue would read entries that are gone.
void eXRefTarget::freeInstances() {
    _instances.clear();
    _instances.shrink_to_fit();
    _queued = 0;
}

// Draws the root once for each queued pair. The queue is left as it is, so that later passes can
// draw the same instances until the manager clears it. A pass the root takes no part in returns
// before the idle count.
void eXRefTarget::drawQueue(eSceneDraw& context, bool changed) {
    if (!_root || !_root->hasFlags(std::uint32_t(context.drawPassMask)))
        return;
    if (_queued == 0) {
        ++_idlePasses;
        return;
    }
    _idlePasses = 0;
    int savedStats = context.selectStatistics(_statIndex);
    // Read before the scope below, which can make the root the current scene and so hide the
    // level's time.
    float levelTime = eScene::current() ? eScene::current()->time : context.time;
    SceneScope scope(_root);
    // The root is animated at most once per view counter value, however many copies are queued,
    // and not at all while the level's time stands still.
    if (_lastPass != context.viewCounter() && changed) {
        if (_root->isKindOf(&eScene::typeInfo)) {
            auto* scene = static_cast<eScene*>(_root.get());
            // The step is measured from the root's own clock: at 2.0 with the level at 2.5 it
            // advances by 0.5. Time missed while nothing was queued is made up in a single step.
            scene->update(levelTime - scene->time, levelTime);
        }
        _lastPass = context.viewCounter();
    }
    std::int32_t savedCull = context.cullState;
    context.pushMatrix();
    for (int i = 0; i + 1 < _queued; i += 2) {
        const eMatrix4& view = _instances[std::size_t(i)];
        // Length of the first row, taken as the scale of the whole matrix: a row of (0, 2, 0)
        // gives 2. It suits uniform scaling only.
        float scale = std::sqrt(view[0][0] * view[0][0] + view[0][1] * view[0][1] + view[0][2] * view[0][2]);
        context.loadMatrix(view, scale);
        // Set anew for each copy, so that none starts with the cull state the one before left
        // behind.
        context.cullState = eSceneDraw::CROSSING_GUARD;
        drawnInstance = &_instances[std::size_t(i) + 1];
        _root->drawNode(context);
        drawnInstance = nullptr;
        context.invalidateWorldMatrix();
    }
    context.popMatrix();
    context.cullState = savedCull;
    context.selectStatistics(savedStats);
}

// Called when the manager is registered; endRoot is its counterpart. The pass mark is reset even
// when there is no root.
void eXRefTarget::beginRoot() {
    _lastPass = -1;
    if (!_root)
        return;
    SceneScope scope(_root);
    beginScene(_root);
}

void eXRefTarget::endRoot() {
    if (!_root)
        return;
    SceneScope scope(_root);
    endScene(_root);
}

void eXRefTarget::restartRoot() {
    _idlePasses = 0;
    _lastPass = -1;
    if (!_root)
        return;
    SceneScope scope(_root);
    // Only a pivot has an animation to hand over; other roots are restored with null.
    eAnimate* animation =
        _root->isKindOf(&ePivot::typeInfo) ? static_cast<ePivot*>(_root.get())->animation() : nullptr;
    _root->restoreInitialState(animation);
}

// ---- eXRefProxy

eXRefProxy::eXRefProxy(eXRefTarget* target) {
    setFlags(UPDATE, false);
    setFlags(DRAW_PASS_1 | DRAW_PASS_ANY, true);
    setTarget(target);
    // setTarget returns at once when given null, so the bound is taken here as well. Such a proxy
    // ends up with a radius of -1.
    takeTargetBound();
}

eXRefProxy::eXRefProxy(const eXRefProxy& source, eCloner& cloner) : eNode(source, cloner) {
    // The copy shares the target and goes through setTarget so that it is counted there too.
    setTarget(source._target);
    takeTargetBound();
}

// Only the count changes here; the target keeps its queue room, unlike in setTarget.
eXRefProxy::~eXRefProxy() {
    if (_target)
        --_target->_proxyCount;
}

void eXRefProxy::serialize(Archive& archive) {
    eNode::serialize(archive);
    if (archive.isWriting()) {
        eXRefTarget* target = _target;
        archive.serializeObject(target);
        return;
    }
    // Read into a local first: writing straight to _target would bypass the count and the bound
    // kept by setTarget.
    eXRefTarget* target = nullptr;
    archive.serializeObject(target);
    // A proxy read from an archive counts itself like any other, so preparation makes its room.
    setTarget(target);
}

void eXRefProxy::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "& eXRefProxy" << getName()
       << ", target: " << (_target ? _target->getName().c_str() : "<broken>") << "\n";
    eNode::dump(os, indent);
}

// Nothing is rendered here. The context's top matrix is stored as the view of this copy, next to
// the world matrix of the nearest transform above, or identity without one.
void eXRefProxy::draw(eSceneDraw& context) {
    // Under a group wholly inside the view no child is tested, so a proxy without a target may
    // still be drawn: it has nowhere to queue.
    if (!_target)
        return;
    eTransform* transform = getParentTransform();
    eMatrix4 world = transform ? transform->getWorldSRP().getMatrix4() : eMatrix4::identity();
    _target->queueInstance(context.getTopMatrix(), world);
}

void eXRefProxy::computeBound() {
    eGroup* root = _target ? _target->getRoot() : nullptr;
    if (!root) {
        // A negative radius marks an empty bound, for a proxy with no target or a target with no
        // root.
        _bound = eSphere(ePoint3(0.0f, 0.0f, 0.0f), -1.0f);
        return;
    }
    _bound = root->getBound();
}

// The root's bound may have changed since the target was set, so it is taken again.
void eXRefProxy::registerObject() {
    takeTargetBound();
}

void eXRefProxy::takeTargetBound() {
    // The static mark is lifted while the sphere is replaced and then set again, which holds the
    // bound at the target's value.
    setStaticBound(false);
    computeBound();
    setBoundSphere(_bound.centre, _bound.radius);
    setStaticBound(true);
}

// Every change of target goes through here, which keeps _proxyCount equal to the number of proxies
// that refer to a target. Setting the same target again must not count twice.
void eXRefProxy::setTarget(eXRefTarget* target) {
    if (target == _target)
        return;
    if (_target) {
        // The old target is settled before the assignment below, which may drop the last reference
        // to it. Its room was sized for a proxy more; queueInstance makes new room when the
        // remaining ones draw.
        --_target->_proxyCount;
        _target->freeInstances();
    }
    _target = target;
    takeTargetBound();
    if (_target)
        ++_target->_proxyCount;
}

int eXRefProxy::meta(eObject* object, eMsg* msg) {
    return eNode::meta(object, msg);
}

// ---- eXRefManager

eXRefManager::eXRefManager() : eNode(eString("$XRefManager")) {
    setFlags(UPDATE, false);
    setFlags(DRAW_PASS_1 | DRAW_PASS_2 | DRAW_PASS_3 | DRAW_PASS_ANY, true);
    // The huge fixed sphere keeps the manager from being culled; its queues must be drawn wherever
    // the camera looks.
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1000000000.0f);
    setStaticBound(true);
    theXRefManager = this;
}

eXRefManager::~eXRefManager() {
    // The newest manager is the global one. Destroying an older one must not clear the pointer to
    // its successor.
    if (theXRefManager == this)
        theXRefManager = nullptr;
}

eXRefManager* eXRefManager::global() noexcept {
    return theXRefManager;
}

void eXRefManager::serialize(Archive& archive) {
    eNode::serialize(archive);
    if (archive.isReading())
        _targets.clear();
    archive.serializeArray(_targets);
}

void eXRefManager::dump(std::ostream& os, int indent) {
    eNode::dump(os, indent);
    os << " ----------------- \n";
    for (eXRefTarget* target : _targets) {
        os << "XRefTarget: " << target->getName();
        if (target->getRoot())
            target->getRoot()->dump(os, indent);
    }
    os << " ----------------- ";
}

void eXRefManager::draw(eSceneDraw& context) {
    float now = eScene::current() ? eScene::current()->time : context.time;
    // _lastTime moves on only in pass 2, so the passes before it in a frame see the same answer,
    // as does pass 2 itself.
    bool changed = _lastTime != now;
    if (drawSwitches() & DRAW_SWITCH_XREFS)
        for (eXRefTarget* target : _targets)
            target->drawQueue(context, changed);
    // The queues are emptied even with the draw switch off, since proxies go on filling them
    // regardless.
    if (std::uint32_t(context.drawPassMask) & DRAW_PASS_2) {
        _lastTime = now;
        for (eXRefTarget* target : _targets)
            target->clearQueue();
    }
    drawAnimBillboardTargets(context);
}

void eXRefManager::registerObject() {
    eGroup* global = getGlobalEnv();
    // The copies stand under their own environment, so the global environment's fog is carried
    // over to make them fade like the rest of the level.
    if (global && getParent() && getParent()->isKindOf(&eEnvironment::typeInfo)) {
        auto* env = static_cast<eEnvironment*>(getParent());
        env->setFlags(eEnvironment::FOG_ON, global->hasFlags(eEnvironment::FOG_ON));
        env->setFog(static_cast<eEnvironment*>(global)->getFog());
    }
    for (eXRefTarget* target : _targets)
        target->beginRoot();
}

void eXRefManager::unregisterObject() {
    for (eXRefTarget* target : _targets)
        target->endRoot();
}

void eXRefManager::restoreInitialState(eAnimate*) {
    for (eXRefTarget* target : _targets)
        target->restartRoot();
}

// Names that differ only in case share one target, as "Props/Lamp" and "props/lamp" do. The
// statistics index counts only for the first request; later ones get the existing target with its
// old index.
eRef<eXRefProxy> eXRefManager::instantiate(const char* name, int statIndex) {
    eString key = normalizePath(name, PATH_LOWER);
    for (eXRefTarget* target : _targets)
        if (target->getName() == key)
            return target->createProxy();
    eRef<eGroup> root = factory(key);
    eRef<eXRefTarget> target(new eXRefTarget(statIndex));
    target->setName(key);
    target->setRoot(root);
    addTarget(target);
    return target->createProxy();
}

eRef<eGroup> eXRefManager::factory(const eString& name) {
    // Loading can change the current scene, and the root is made current further down for the
    // steps that follow. The scope brings the level's scene back on return.
    SceneScope scope;
    eRef<eRefCounter> loaded = theFactory.getUnique(name.c_str(), loadGroupFromFile);
    if (!loaded || !loaded->isKindOf(&eGroup::typeInfo))
        eErrorf("eXRefManager::factory( %s ): no scene in the file.", name.c_str());
    eRef<eGroup> root(static_cast<eGroup*>(loaded.get()));
    prepareLoadedScene(root);
    if (root->isKindOf(&eScene::typeInfo))
        eScene::setCurrent(static_cast<eScene*>(root.get()));
    if (root->childCount() == 1 && isActor(root->child(0)))
        xrefLink().forgetActorScript(root->child(0));
    std::string prefix =
        std::string("WARNING: eXRefManager::factory( ") + name.c_str() + " ): sound emiter present,";
    killSoundEmitters(root, prefix.c_str());
    root->setName(eString("$root of ") + name);
    // Comes before the removal of lights, collision and multi controllers, so that nodes it adds
    // go through those steps too.
    loadProxyObjects(root, 0xFFFFFFFFu, 0);
    removeLighting(root, name);
    turnCollisionOff(root, false, true);
    removeMultiCtrls(root);
    return root;
}

int eXRefManager::meta(eObject* object, eMsg* msg) {
    return eNode::meta(object, msg);
}

// ---- the level's manager

eEnvironment* getXRefEnv() {
    eScene* scene = eScene::current();
    if (!scene)
        eErrorf("getXRefEnv(): no current scene.");
    if (eNode* found = scene->findChild(eString("$XRefEnv"))) {
        if (!found->isKindOf(&eEnvironment::typeInfo))
            eErrorf("eXRefManager::getXRefManager(): %s: invalid node type.", found->getFullName().c_str());
        return static_cast<eEnvironment*>(found);
    }
    // Built at the first call only; later calls find it by name under the scene. Two lights are
    // fixed in the world and a third follows the view.
    auto* env = new eEnvironment(eString("$XRefEnv"), scene);
    eDirectionalLight* first =
        rigLight("worldspace light #1", env, ePoint3(1.0f, 0.0f, 0.3f), ePoint4(0.7f, 0.7f, 0.7f, 1.0f));
    eDirectionalLight* second =
        rigLight("worldspace light #2", env, ePoint3(0.0f, -1.0f, 0.3f), ePoint4(0.2f, 0.2f, 0.5f, 1.0f));
    // The eye-space light turns with the view, under a billboard facing the screen.
    auto* facing = new eBillboard(eString("fullbillboard"), env);
    facing->setScreenAligned(true);
    eDirectionalLight* eye =
        rigLight("eyespace light", facing, ePoint3(0.0f, -1.0f, 0.2f), ePoint4(0.6f, 0.6f, 0.4f, 1.0f));
    // Being in the tree is not enough: the environment keeps its own list of lights, and the eye
    // light goes on it although it hangs under the billboard.
    env->addLight(first);
    env->addLight(second);
    env->addLight(eye);
    return env;
}

// Finds the manager by name or creates it. The manager's constructor also makes it the one that
// eXRefManager::global() returns.
eXRefManager* getXRefManager() {
    eEnvironment* env = getXRefEnv();
    if (eNode* found = env->findChild(eString("$XRefManager"))) {
        if (!found->isKindOf(&eXRefManager::typeInfo))
            eErrorf("eXRefManager::getXRefManager(): %s: invalid node type.", found->getFullName().c_str());
        return static_cast<eXRefManager*>(found);
    }
    auto* manager = new eXRefManager;
    env->attachChild(manager);
    return manager;
}

eRef<eXRefProxy> instantiateXRef(const char* name, int statIndex) {
    return getXRefManager()->instantiate(name, statIndex);
}

void prepareXRefs() {
    // Asks for the global manager rather than getXRefManager(), so a level without xrefs does not
    // get an environment and lights it has no use for.
    eXRefManager* manager = eXRefManager::global();
    if (!manager)
        return;
    for (int i = 0; i < manager->targetCount(); ++i)
        manager->target(i)->prepare();
}

// The manager's draw also draws the animated billboard targets, so a level that has such
// billboards but no xrefs still needs one.
void ensureXRefManagerForBillboards() {
    if (eAnimBillboardProxy::liveCount() > 0)
        getXRefManager();
}

void removeLighting(eNode* root, const eString& name) {
    RemoveLighting action(name);
    root->traverse(action);
}

void removeMultiCtrls(eNode* root) {
    RemoveMultiCtrls action;
    root->traverse(action);
}

int findMaxBonesInSkinning(eNode* root) {
    // With no link installed the answer is 0, so prepare() sees a root without bones.
    return xrefLink().maxSkinBones(root);
}

const eMatrix4* currentXRefInstance() noexcept {
    return drawnInstance;
}

eXRefLink::~eXRefLink() = default;

void eXRefLink::forgetActorScript(eNode*) {}

int eXRefLink::maxSkinBones(eNode*) {
    return 0;
}

eXRefLink& xrefLink() {
    return theInstalledXRefLink ? *theInstalledXRefLink : theNullXRefLink;
}

// The pointer is borrowed: the caller keeps the link alive while it is installed. Null brings back
// the built-in link, whose methods do nothing.
void setXRefLink(eXRefLink* link) {
    theInstalledXRefLink = link;
}

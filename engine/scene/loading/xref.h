// External references: one separately built scene shown in many places. The scene is loaded once
// into an eXRefTarget; each place holds a small eXRefProxy that, when drawn, only queues its matrices
// on the target; the level's single eXRefManager (in the environment "$XRefEnv" of the current scene,
// with its own light rig) draws each target once per queued instance after the view. Targets are
// shared by normalised, lower-case file name. A proxy holds a counted reference to its target, so
// a target outlives its proxies; the queue grows with the instances queued. Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "lang/array.h"
#include "lang/math/matrix4.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eEnvironment;
class eSceneDraw;
class eXRefProxy;

// Draw-switch bit: the manager draws the targets' queues.
constexpr std::uint32_t DRAW_SWITCH_XREFS = 0x80;

// While one queued instance of a target draws, that instance's world matrix; null otherwise.
const eMatrix4* currentXRefInstance() noexcept;

class eXRefTarget : public eRefCounter {
    E_CLASS(eXRefTarget)

    // Skinned meshes of an xref scene may use at most this many bones.
    static constexpr int MAX_BONES = 38;

    // statIndex: the statistics record its drawing counts into (the class factory uses 3).
    explicit eXRefTarget(int statIndex = 3);
    ~eXRefTarget() override;

    // The name, then the root as a counted reference. Reading restarts the animation bookkeeping
    // and detaches the root's sound emitters with a warning.
    void serialize(Archive& archive) override;

    // A new proxy on this target; the caller holds the one reference.
    eRef<eXRefProxy> createProxy();
    // Draws the scene with the target as current; the queue gets room for two matrices per proxy.
    // Fatal: skinned meshes with more than MAX_BONES bones.
    void prepare();
    // Appends the view matrix and the world matrix of one instance, growing the queue when full.
    void queueInstance(const eMatrix4& view, const eMatrix4& world);
    // Draws the root once per queued instance (changed: the level's time moved since the last pass 2).
    void drawQueue(eSceneDraw& context, bool changed);
    // The queue's room is dropped (a proxy left the target); the next instance makes it again.
    void freeInstances();

    eGroup* getRoot() const noexcept { return _root; }
    void setRoot(eGroup* root) { _root = root; }
    const eString& getName() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    int proxyCount() const noexcept { return _proxyCount; }
    int queued() const noexcept { return _queued; }
    void clearQueue() noexcept { _queued = 0; }
    int instanceCapacity() const noexcept { return int(_instances.size()); }
    const eMatrix4& instanceMatrix(int index) const { return _instances[std::size_t(index)]; }
    int idlePasses() const noexcept { return _idlePasses; }
    int lastPass() const noexcept { return _lastPass; }
    int maxBones() const noexcept { return _maxBones; }
    int statIndex() const noexcept { return _statIndex; }
    // The scene-begin and restart steps of the manager, with the root as current scene.
    void beginRoot();
    void endRoot();
    void restartRoot();

private:
    friend class eXRefProxy;

    std::int32_t _lastPass = -1;
    std::int32_t _idlePasses = 0;
    std::uint8_t _maxBones = 0;
    std::uint16_t _proxyCount = 0;
    eRef<eGroup> _root;
    eString _name;
    std::vector<eMatrix4> _instances;
    std::int32_t _queued = 0;
    std::int32_t _statIndex;
};

class eXRefProxy : public eNode {
    E_CLASS(eXRefProxy)

    // Not updated; drawn in the opaque pass only.
    explicit eXRefProxy(eXRefTarget* target = nullptr);
    eXRefProxy(const eXRefProxy& source, eCloner& cloner);
    ~eXRefProxy() override;

    // The node's form, then the target as an object reference.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eXRefProxy(*this, cloner); }
    // "& eXRefProxy<name>, target: <target name or <broken>>", then the node's dump.
    void dump(std::ostream& os, int indent) override;
    // Queues the top of the matrix stack and the nearest transform's world matrix on the target.
    void draw(eSceneDraw& context) override;
    void computeBound() override;
    // Only takes the target's bound again.
    void registerObject() override;

    eXRefTarget* getTarget() const noexcept { return _target; }
    // Moves the proxy to another target: the old one counts one proxy less and drops its queue.
    void setTarget(eXRefTarget* target);

    static int meta(eObject* object, eMsg* msg);

private:
    // The bound becomes the target root's sphere (empty without a target), fixed.
    void takeTargetBound();

    eRef<eXRefTarget> _target;
};

class eXRefManager : public eNode {
    E_CLASS(eXRefManager)

    // Named "$XRefManager", never culled, drawn in every pass; becomes the global manager.
    eXRefManager();
    ~eXRefManager() override;

    // The node's form, the target count (4 bytes), each target as a counted reference.
    void serialize(Archive& archive) override;
    // The node's dump, then each target's name and root between two rules.
    void dump(std::ostream& os, int indent) override;
    // Draws the queues (draw-switch DRAW_SWITCH_XREFS), empties them in pass 2, then draws the
    // animated billboards of the pass.
    void draw(eSceneDraw& context) override;
    // Scene begin: the xref environment takes the level's fog, the targets' roots begin.
    void registerObject() override;
    void unregisterObject() override;
    void restoreInitialState(eAnimate* animation) override;
    virtual int extraQuery() { return 0xC0; }

    // A proxy of the target of that file (loaded and stripped on first use).
    eRef<eXRefProxy> instantiate(const char* name, int statIndex);
    // The root of a new target: loaded, prepared as a loaded scene, stripped of scripts, sound
    // emitters, environments, non-directional lights and collision.
    static eRef<eGroup> factory(const eString& name);

    // Appends a target (no check for its name).
    void addTarget(eXRefTarget* target) { _targets.pushRef(target); }
    int targetCount() const noexcept { return _targets.count(); }
    eXRefTarget* target(int index) const noexcept { return _targets[index]; }
    float lastTime() const noexcept { return _lastTime; }

    // The manager of the level, or null.
    static eXRefManager* global() noexcept;

    static int meta(eObject* object, eMsg* msg);

private:
    eArray<eRef<eXRefTarget>> _targets;
    float _lastTime = 0.0f;
};

// What the external references cannot see themselves, installed at start-up by the layers that
// can (setXRefLink); until then actors keep their script names and no skinning is counted.
class eXRefLink {
public:
    virtual ~eXRefLink();

    // An actor loses its script name, so an xref never runs a script; nothing here.
    virtual void forgetActorScript(eNode* actor);
    // The largest bone count of the skinned meshes below root; 0 here.
    virtual int maxSkinBones(eNode* root);
};

// The installed link, or the one that does nothing.
eXRefLink& xrefLink();
// Not owned; null goes back to the link that does nothing.
void setXRefLink(eXRefLink* link);

// The "$XRefEnv" child of the current scene, made with its light rig and attached last when
// missing. Fatal: a node of that name that is not an environment.
eEnvironment* getXRefEnv();
// The "$XRefManager" child of the xref environment, made when missing. Fatal: a node of that name
// that is not a manager.
eXRefManager* getXRefManager();
// A new proxy on the target of that file, one reference for the caller.
eRef<eXRefProxy> instantiateXRef(const char* name, int statIndex);
// Prepares every target of the global manager (nothing without one).
void prepareXRefs();
// The manager, which also draws the animated billboards' targets, is made when a billboard proxy
// is alive.
void ensureXRefManagerForBillboards();

// The stripping steps of a loaded xref scene (name: the target's, for the messages).
void removeLighting(eNode* root, const eString& name);
// Every transform's SRP and every node's visibility multi-controller gives way to its first child.
void removeMultiCtrls(eNode* root);
int findMaxBonesInSkinning(eNode* root);

// eNode: the base of everything in the scene graph. A counted object with a name, a link to the
// group that holds it (not counted: the group holds the reference), a bounding sphere recomputed
// lazily when it is next read, a collision box, a flag word that every subsystem reads, no-collide
// flags for the intersection queries, a layer mask, an optional visibility controller that fades
// it, and the operations that the per-frame update, the draw traversal, the functor traversal and
// the visitors call. The tree changes only through eGroup's attachChild and detachChild. Main
// thread only.
#pragma once

#include "engine/world/al_box.h"
#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <ostream>

class eAnimate;
class eGroup;
class eIsectAction;
class eSceneDraw;
class eTransform;
class eTraverseAction;
template <class T>
class eCtrl;

// Node dumps print visibility controllers ("-edv" on, "-ddv" off); transform dumps print their
// transforms ("-edx" / "-ddx") and their controllers ("-edc").
bool dumpNodeVisibility() noexcept;
void setDumpNodeVisibility(bool on) noexcept;
bool dumpTransformMatrices() noexcept;
void setDumpTransformMatrices(bool on) noexcept;
bool dumpTransformControllers() noexcept;
void setDumpTransformControllers(bool on) noexcept;

class eNode : public eALBoxOwner {
    E_CLASS(eNode)

    // Live nodes (a statistic).
    static std::int32_t instanceCount() noexcept;

    // The flag word.
    static constexpr std::uint32_t VISIBLE = 0x1;
    // The world transform changed in the last update.
    static constexpr std::uint32_t WORLD_MOVED = 0x4;
    // Updated and dumped.
    static constexpr std::uint32_t ENABLED = 0x8;
    static constexpr std::uint32_t LOCAL_BOX_DIRTY = 0x10;
    static constexpr std::uint32_t LOCAL_BOX_LOCKED = 0x20;
    // Never tested against the view.
    static constexpr std::uint32_t NO_VFC = 0x40;
    static constexpr std::uint32_t BOUND_DIRTY = 0x80;
    // The bound is fixed: never marked dirty, and dirt does not pass through it.
    static constexpr std::uint32_t STATIC_BOUND = 0x100;
    static constexpr std::uint32_t REGISTERED_ACTOR = 0x200;
    // Takes part in the per-frame update.
    static constexpr std::uint32_t UPDATE = 0x400;
    // Made at run time by a gadget: not part of the state a restart restores.
    static constexpr std::uint32_t TRANSIENT = 0x800;
    // Pivots: the world transform follows the parent.
    static constexpr std::uint32_t INHERIT_SRP = 0x1000;
    // The ENABLED state a restart restores.
    static constexpr std::uint32_t RESTART_ENABLED = 0x2000;
    // Pivots: the children run on the parent's animation.
    static constexpr std::uint32_t INHERIT_ANIM = 0x4000;
    static constexpr std::uint32_t CTRL_RELATIVE = 0x10000;
    static constexpr std::uint32_t CTRL_COMBINE = 0x20000;
    static constexpr std::uint32_t CTRL_BLEND = 0x40000;
    // Pivots: a restart leaves the pivot and its subtree as they are. Geometry: passed over by the
    // intersection queries.
    static constexpr std::uint32_t FROZEN = 0x80000;
    static constexpr std::uint32_t NO_ISECT = 0x80000;
    static constexpr std::uint32_t DRAW_PASS_ANY = 0x800000;
    // Made for a remote player's copy of the game.
    static constexpr std::uint32_t REMOTE = 0x8000000;
    static constexpr std::uint32_t DRAW_PASS_1 = 0x10000000;
    static constexpr std::uint32_t DRAW_PASS_2 = 0x20000000;
    static constexpr std::uint32_t DRAW_PASS_3 = 0x40000000;
    static constexpr std::uint32_t DRAW_PASSES = DRAW_PASS_1 | DRAW_PASS_2 | DRAW_PASS_3;
    static constexpr std::uint32_t MATERIAL_LOCKED = 0x80000000;
    static constexpr std::uint32_t INITIAL_FLAGS = 0x249D;

    // The query kinds of the no-collide flags' low byte; 255 collides with nothing.
    static constexpr std::uint16_t NO_COLLIDE_STATIC_CAMERA = 0x08;
    static constexpr std::uint16_t NO_COLLIDE_CAMERA = 0x10;
    static constexpr std::uint16_t NO_COLLIDE_HERO = 0x20;
    static constexpr std::uint16_t NO_COLLIDE_ENEMY = 0x40;
    static constexpr std::uint16_t NO_COLLIDE_OTHER = 0x80;
    static constexpr std::uint16_t COLLIDES_WITH_NOTHING = 0xFF;

    eNode();
    // With a parent, the new node attaches itself to it as last child.
    explicit eNode(const eString& name, eGroup* parent = nullptr);
    // Copies the flags, the sphere, the fade, the layer mask and the name; no parent. The box is
    // cloned; the visibility controller is shared when the cloner shares resources.
    eNode(const eNode& source, eCloner& cloner);
    ~eNode() override;

    void serialize(Archive& archive) override;
    // A plain node cannot be cloned: null.
    eObject* clone(eCloner& cloner) override;
    // "[eNode]: \"name\"[-/V/_{[0x00FF]_____}/E/WSD/SD/__/_/_/_/_/_/U/_] / rc=1"
    eString describe() const override;

    // The scene-graph operations.
    virtual void hook();
    // indent spaces, "+ Node", the description; more with the debug key ':' and the dump switches.
    virtual void dump(std::ostream& os, int indent);
    // The per-frame update: the animation context, the frame step and the application time (both
    // in frames), the parent's world transform (may be null) and whether the parent moved. A node
    // fades by its visibility controller.
    virtual void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                             bool parentMoved);
    // What the node itself draws; nothing here.
    virtual void draw(eSceneDraw& context);
    // draw with the fade: unchanged at an alpha of 0.999999 or more, nothing at 0 or less, in
    // between with the context's opacity multiplied by the alpha.
    virtual void drawNode(eSceneDraw& context);
    virtual void debugDraw(eSceneDraw& context);
    virtual void debugDrawNode(eSceneDraw& context);
    // The functor's answer for this node (eGroup walks its children).
    virtual int traverse(eTraverseAction& action);
    // The visitor's operation for the node's kind.
    virtual int accept(eIsectAction& visitor);
    // The collision gadgets a query meets in this node (an actor's; only those answering the hero
    // unless the action includes all), each offered the action in order; the first answer of 1 or 2
    // ends the offering and is returned, else 0; -1 when the node has no collision gadget (here).
    virtual int offerCollisionGadgets(eIsectAction& visitor);
    // The sphere (recomputed first when dirty) classified by the context's view test: 0 outside,
    // 0x40 inside, 0x80 / 0xC0 crossing.
    virtual int cull(eSceneDraw& context);
    // Empty (radius -1) here.
    virtual void computeBound();
    // RESTART_ENABLED := ENABLED.
    virtual void saveInitialState();
    // Sets RESTART_ENABLED and enters the node in theObjects (scene begin).
    virtual void registerObject();
    virtual void unregisterObject();
    // The level's start: nothing here; groups pass it on and actors start their scripts.
    virtual void launch();
    // ENABLED := RESTART_ENABLED.
    virtual void restoreInitialState(eAnimate* animation);

    // What the kinds above this class answer for themselves, so that the graph's base classes
    // need not know them. The scene root (eScene) answers true.
    virtual bool isSceneRoot() const { return false; }
    // Groups and triangle meshes: a subtree of such nodes moved in during a load may hold meshes
    // the load's creation log never saw.
    virtual bool canHoldMeshes() const { return false; }
    // A skinned mesh lets go of the bone nodes its skin holds; nothing here.
    virtual void releaseSkinBones() {}

    // Leaves the parent group (nothing without one).
    void detach();
    // The group's attachChild (-1 = last).
    void attachTo(eGroup* group, int index = -1);

    const eString& getName() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    eGroup* getParent() const noexcept { return _parent; }
    // The names from the root down, joined with '/'.
    eString getFullName() const;
    // The path for messages: ancestors named "#..." or like the node below them, environments and
    // the scene ("$/") are left out or shortened.
    eString getScenePath() const;
    // The object's name when it is a node, otherwise "<unknown>".
    static const char* nameOf(const eObject* object);

    std::uint32_t getFlags() const noexcept { return _flags; }
    // True when every bit is set.
    bool hasFlags(std::uint32_t bits) const noexcept { return (_flags & bits) == bits; }
    void setFlags(std::uint32_t bits, bool on) noexcept { _flags = on ? _flags | bits : _flags & ~bits; }
    bool isVisible() const noexcept { return (_flags & VISIBLE) != 0; }
    bool isEnabled() const noexcept { return (_flags & ENABLED) != 0; }
    void setVisible(bool on) noexcept { setFlags(VISIBLE, on); }
    void setEnabled(bool on) noexcept { setFlags(ENABLED, on); }
    void setStaticBound(bool on) noexcept { setFlags(STATIC_BOUND, on); }
    void setNoIsect(bool on) noexcept { setFlags(NO_ISECT, on); }
    // Replaces the pass bits (DRAW_PASS_ANY follows passes 1 and 2); the parent recombines when they
    // changed.
    void setDrawPassFlags(std::uint32_t bits);

    std::uint16_t getNoCollideFlags() const noexcept { return _noCollideFlags; }
    // Stores them; the parent recombines its own.
    void setNoCollideFlags(std::uint16_t flags);
    bool isCollidable() const noexcept { return _noCollideFlags != COLLIDES_WITH_NOTHING; }
    std::int32_t getLayerMask() const noexcept { return _layerMask; }
    void setLayerMask(std::int32_t mask) noexcept { _layerMask = mask; }
    // -1 becomes bits; otherwise the bits are added.
    void addLayerBits(std::int32_t bits) noexcept {
        _layerMask = _layerMask == -1 ? bits : _layerMask | bits;
    }
    std::uint32_t getSurfaceMaterial() const noexcept { return _surfaceMaterial; }
    void setSurfaceMaterial(std::uint32_t word) noexcept { _surfaceMaterial = word; }

    float getAlpha() const noexcept { return _alpha; }
    void setAlpha(float alpha) noexcept { _alpha = alpha; }
    eCtrl<float>* getVisCtrl() const noexcept { return _visCtrl; }
    void setVisCtrl(eCtrl<float>* ctrl);

    // The sphere in the space of the nearest transform above, recomputed first when dirty.
    const eSphere& getBound();
    // Stores the sphere, clears BOUND_DIRTY and marks the parent's bound dirty.
    void setBoundSphere(const ePoint3& centre, float radius);
    // Marks the node and its ancestors dirty, up to the first static or already dirty one.
    void markBoundDirty() noexcept;

    // The nearest eTransform above (cached).
    eTransform* getParentTransform();
    void setParentTransformCache(eTransform* transform) noexcept { _parentTransform = transform; }
    // Walks up again from the parent.
    void refreshParentTransform();

    eALBoxOwner* getALBoxParent() const override;
    const char* ownerName() const override { return _name.c_str(); }
    eString reportName() const override;

    // The script interface: "show", "hide", "enable", ... and the native methods "isVisible",
    // "getName", "getParent", ...
    static int meta(eObject* object, eMsg* msg);

protected:
    eSphere _bound = eSphere(ePoint3(0.0f, 0.0f, 0.0f), -1.0f);

private:
    friend class eGroup;

    // The script methods' own forms.
    bool scriptIsVisible() { return isVisible(); }
    bool scriptIsEnabled() { return isEnabled(); }
    void scriptSetAlpha(float alpha) { setAlpha(alpha); }
    float scriptGetAlpha() { return _alpha; }
    eString scriptGetName() { return _name; }
    void scriptSetName(eString name) { _name = name; }
    void scriptDetach() { detach(); }
    eGroup* scriptGetParent() { return _parent; }
    void reattach(int index);

    eTransform* _parentTransform = nullptr;
    std::uint32_t _surfaceMaterial = 0xFFFFFF;
    eGroup* _parent = nullptr;
    eString _name;
    std::uint32_t _flags = INITIAL_FLAGS;
    std::uint16_t _noCollideFlags = COLLIDES_WITH_NOTHING;
    std::int32_t _layerMask = -1;
    eRef<eCtrl<float>> _visCtrl;
    float _alpha = 1.0f;
};

// The messages a node hands on to its parent.
bool forwardsToParent(const eString& name);

// Whether debug drawing writes the owners' names beside their collision boxes (off at start).
void setNodeNameDisplay(bool on) noexcept;
bool nodeNameDisplay() noexcept;

// The registration and unregistration passes over a subtree (groups pass them on).
void beginScene(eNode* root);
void endScene(eNode* root);

/*
 * Builds and draws switches that show an object differently to its own player and to the others.
 * eInstallViewSwitch::begin first walks the owner with PrefixedLooks, which sorts ready-made
 * meshes into switches. Only when that built none does GhostLooks walk the owner, once to register
 * transforms and once to clone meshes. Both go through insertSwitch, which fixes the child order
 * that eViewSwitch::draw relies on: own look first, the other second.
 */
#include "engine/render/view_switch.h"

#include "engine/material/material.h"
#include "engine/scene/core/player_views.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eViewSwitch, eGroup, eCreate<eViewSwitch>, eViewSwitch::meta);
E_TABLE_CLASS_RECORD(eInstallViewSwitch, Gadget, eCreate<eInstallViewSwitch>, eInstallViewSwitch::meta);

namespace {

// An unset prefix holds this text, which ordinary mesh names do not start with, so such an actor
// falls through to the ghost clones.
constexpr const char* PREFIX1_DEFAULT = "<unspecified prop eInstallViewSwitch.prefix1>";
constexpr const char* PREFIX2_DEFAULT = "<unspecified prop eInstallViewSwitch.prefix2>";
constexpr const char* GHOST_TEXTURE_DEFAULT = "gpObjects\\varidov_2\\textures\\mp_ghost.tga";

constexpr eClassRegistration VIEW_SWITCH_CLASSES[] = {
    eRegistrationOf<eViewSwitch>(),
    eRegistrationOf<eInstallViewSwitch>(),
};

// Functor answers of the tree traversal.
constexpr int CONTINUE = 0;
constexpr int SKIP_CHILDREN = 1;

// Null and nodes of other kinds both give null, so callers can pass any child untested.
eTriMesh* asTriMesh(eNode* node) {
    return node && node->isKindOf(&eTriMesh::typeInfo) ? static_cast<eTriMesh*>(node) : nullptr;
}

// Shadow meshes answer false, as do null and other nodes. GhostLooks therefore leaves them outside
// the switch, where the player's view does not matter.
bool isNonShadowMesh(eNode* node) {
    eTriMesh* mesh = asTriMesh(node);
    return mesh && !mesh->getName().startsWith("+shadow") && !mesh->getName().startsWith("+smycz_shadow");
}

// A switch with two new groups for the two looks, put first in group. Answers the group of each
// look through own and other.
eViewSwitch* insertSwitch(eGroup* group, int view, eGroup*& own, eGroup*& other) {
    // The references keep the new nodes alive until their parents hold them. The raw pointers
    // handed back stay good only as long as the switch remains in the group.
    eRef<eGroup> first(new eGroup(eString("g1")));
    eRef<eGroup> second(new eGroup(eString("g2")));
    eRef<eViewSwitch> viewSwitch(new eViewSwitch());
    viewSwitch->setName(eString("eViewSwitch"));
    // The order of these two calls decides the looks: draw takes child 0 for the own view and
    // child 1 for the others.
    viewSwitch->attachChild(first.get());
    viewSwitch->attachChild(second.get());
    viewSwitch->setView(view);
    // Index 0 matters to the callers, whose sorting loops start at 1 to step over the switch.
    group->attachChild(viewSwitch.get(), 0);
    own = first.get();
    other = second.get();
    return viewSwitch.get();
}

// Meshes already made for both looks, told apart by their name prefixes.
class PrefixedLooks : public eTraverseAction {
public:
    PrefixedLooks(const eString& prefix1, const eString& prefix2, int view)
        : _prefix1(prefix1), _prefix2(prefix2), _view(view) {}

    int visit(eNode* node) override {
        // A switch's groups hold prefixed meshes themselves; walking into them would wrap those
        // meshes in yet another switch. This also leaves switches from an earlier install alone.
        if (node->isKindOf(&eViewSwitch::typeInfo))
            return SKIP_CHILDREN;
        if (!node->isKindOf(&eGroup::typeInfo))
            return CONTINUE;
        auto* group = static_cast<eGroup*>(node);
        // The first prefixed child is enough to build the switch; the inner loop then sorts all
        // the children, and the break keeps it to one switch per group.
        for (int i = 0; i < group->childCount(); ++i) {
            if (!isPrefixed(group->child(i)))
                continue;
            eGroup* own = nullptr;
            eGroup* other = nullptr;
            insertSwitch(group, _view, own, other);
            // j stays put after a move, because attaching the mesh elsewhere takes it out of this
            // group and the next child slides into its place. With children switch, A, B, C and
            // only A and B prefixed, j = 1 moves A, then B, then passes C.
            for (int j = 1; j < group->childCount();) {
                eTriMesh* mesh = asTriMesh(group->child(j));
                // The first prefix wins when both fit: with "gun" and "gun2", a mesh named
                // "gun2_body" goes to own.
                eGroup* target = !mesh                                  ? nullptr
                                 : mesh->getName().startsWith(_prefix1) ? own
                                 : mesh->getName().startsWith(_prefix2) ? other
                                                                        : nullptr;
                if (target)
                    target->attachChild(mesh);
                else
                    ++j;
            }
            // begin reads this count to decide whether the ghost clones are needed.
            ++count;
            break;
        }
        return CONTINUE;
    }

    int count = 0;

private:
    bool isPrefixed(eNode* node) const {
        eTriMesh* mesh = asTriMesh(node);
        return mesh && (mesh->getName().startsWith(_prefix1) || mesh->getName().startsWith(_prefix2));
    }

    // References, not copies: the strings must outlive the walk. begin passes fields of the gadget
    // itself.
    const eString& _prefix1;
    const eString& _prefix2;
    int _view;
};

// Ghost clones of the actor's own meshes for the other players' views. The first walk makes
// every transform its own clone, so the clones stay on the transforms their sources hang from.
class GhostLooks : public eTraverseAction {
public:
    GhostLooks(int view, const eString& ghostTextureName)
        : _view(view), _ghostTextureName(ghostTextureName) {}

    int visit(eNode* node) override {
        // The same visitor serves both walks; during the first it only fills the cloner and leaves
        // the tree unchanged.
        if (_registeringTransforms) {
            if (node->isKindOf(&eTransform::typeInfo))
                _cloner.addPair(node, node);
            return CONTINUE;
        }
        if (node->isKindOf(&eViewSwitch::typeInfo))
            return SKIP_CHILDREN;
        if (!node->isKindOf(&eGroup::typeInfo))
            return CONTINUE;
        auto* group = static_cast<eGroup*>(node);
        bool hasMesh = false;
        for (int i = 0; i < group->childCount() && !hasMesh; ++i)
            hasMesh = isNonShadowMesh(group->child(i));
        if (!hasMesh)
            return CONTINUE;
        // Loaded at the first group that needs it and shared by the ghosts, so an actor without
        // suitable meshes loads nothing.
        if (!_ghost)
            _ghost = loadMaterialFromFile(_ghostTextureName.c_str(), 1, true, false);
        eGroup* own = nullptr;
        eGroup* other = nullptr;
        insertSwitch(group, _view, own, other);
        for (int j = 1; j < group->childCount();) {
            eNode* child = group->child(j);
            if (!isNonShadowMesh(child)) {
                ++j;
                continue;
            }
            eRef<eTriMesh> source(static_cast<eTriMesh*>(child));
            // The clone has no parent yet; the reference holds it until it is attached to other.
            eRef<eTriMesh> ghost(static_cast<eTriMesh*>(_cloner.clone(source.get())));
            ghost->setMaterial(_ghost.get());
            // Moving the source shortens the group, which is why j is not advanced here.
            own->attachChild(source.get());
            other->attachChild(ghost.get());
        }
        return CONTINUE;
    }

    // Has to run before the cloning walk, since the pairs must be in the cloner when the first
    // mesh is cloned.
    void registerTransformsOf(eNode* root) {
        _registeringTransforms = true;
        root->traverse(*this);
        _registeringTransforms = false;
    }

private:
    int _view;
    const eString& _ghostTextureName;
    eCloner _cloner;
    bool _registeringTransforms = false;
    eRef<eMaterial> _ghost;
};

} // namespace

void eViewSwitch::draw(eSceneDraw& context) {
    // With multiplayerMode 1, a switch of view 0 shows child 1 while view 1 is drawn and child 0
    // while view 0 is drawn. Any other mode gives child 0.
    int index = playerViews().multiplayerMode == 1 && _view != playerViews().currentViewIndex ? 1 : 0;
    if (index >= childCount())
        return;
    eNode* shown = child(index);
    // The child needs every bit of the pass mask, not just one: mask 6 against flags 2 draws
    // nothing.
    std::uint32_t required = std::uint32_t(context.drawPassMask);
    if ((shown->getFlags() & required) == required)
        shown->drawNode(context);
}

eInstallViewSwitch::eInstallViewSwitch()
    : prefix1(PREFIX1_DEFAULT), prefix2(PREFIX2_DEFAULT), defaultGhostTextureName(GHOST_TEXTURE_DEFAULT) {}

Actor* eInstallViewSwitch::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    const eString& name = owner->getName();
    // The owner's last character picks the view: "player2" gives 1, "player1" gives 0. The length
    // test keeps an empty name from being indexed at -1.
    int view = name.length() > 0 && name[name.length() - 1] == '2' ? 1 : 0;
    PrefixedLooks prefixed(prefix1, prefix2, view);
    owner->traverse(prefixed);
    if (prefixed.count == 0) {
        GhostLooks ghosts(view, defaultGhostTextureName);
        ghosts.registerTransformsOf(owner);
        owner->traverse(ghosts);
    }
    return result;
}

int eInstallViewSwitch::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        // The constructor uses the same constants, so announced defaults and real starting values
        // agree.
        visitor->enumStringProp("prefix1", propertyOffset(&eInstallViewSwitch::prefix1), PREFIX1_DEFAULT);
        visitor->enumStringProp("prefix2", propertyOffset(&eInstallViewSwitch::prefix2), PREFIX2_DEFAULT);
        visitor->enumStringProp("defaultGhostTextureName",
                                propertyOffset(&eInstallViewSwitch::defaultGhostTextureName),
                                GHOST_TEXTURE_DEFAULT);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

std::span<const eClassRegistration> viewSwitchClassRegistrations() {
    return VIEW_SWITCH_CLASSES;
}

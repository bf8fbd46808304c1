/*
 * Finds nodes by running a predicate over a subtree, and walks from a node towards the root. Each
 * downward search wraps its predicate in a traversal action that either stops at the first match
 * or appends every match to an array. Detaching by prefix builds on the collecting form. The
 * upward walks look for a collision box or compose transforms. Searches by script ask a link
 * shared by the whole process, which can be replaced at run time.
 */
#include "engine/scene/core/node_search.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "io/path.h"
#include "lang/text_utils.h"

namespace {

constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;
constexpr std::uint32_t PIVOT_CLASS_ID = 0x00AA3456;

// Stands in while no link is installed, so actorScriptLink can return a reference and its callers
// need no null test.
eActorScriptLink theNullActorScriptLink;
eActorScriptLink* theInstalledActorScriptLink = nullptr;

// A functor that stops at the first match.
template <class Match>
class FindFirst final : public eTraverseAction {
public:
    explicit FindFirst(Match match) : _match(match) {}
    int visit(eNode* node) override {
        if (!_match(node))
            return TRAVERSE_CONTINUE;
        result = node;
        return TRAVERSE_STOP;
    }
    // Stays null when the traversal ends without a match, which is how the searches report that
    // nothing was found.
    eNode* result = nullptr;

private:
    Match _match;
};

template <class Match>
eNode* findFirst(eNode* root, Match match) {
    FindFirst<Match> action(match);
    root->traverse(action);
    return action.result;
}

// A functor that appends every match.
template <class Match>
class Collect final : public eTraverseAction {
public:
    Collect(eArray<eNode*>& found, Match match) : _found(found), _match(match) {}
    int visit(eNode* node) override {
        if (_match(node))
            _found.push(node);
        return TRAVERSE_CONTINUE;
    }

private:
    eArray<eNode*>& _found;
    Match _match;
};

template <class Match>
void collect(eArray<eNode*>& found, eNode* root, Match match) {
    Collect<Match> action(found, match);
    root->traverse(action);
}

const eTypeInfo* orNode(const eTypeInfo* type) {
    return type ? type : &eNode::typeInfo;
}

} // namespace

eActorScriptLink::~eActorScriptLink() = default;

bool eActorScriptLink::scriptName(eNode*, eString&) {
    return false;
}

eActorScriptLink& actorScriptLink() {
    return theInstalledActorScriptLink ? *theInstalledActorScriptLink : theNullActorScriptLink;
}

void setActorScriptLink(eActorScriptLink* link) {
    // Only the pointer is kept, so the link must outlive its installation; install null before
    // destroying it.
    theInstalledActorScriptLink = link;
}

eNode* findNode(eNode* root, const eString& name) {
    return findFirst(root, [&name](eNode* node) { return node->getName() == name; });
}

eNode* findNode(eNode* root, const eTypeInfo* type) {
    return findFirst(root, [type](eNode* node) { return node->isKindOf(type); });
}

eNode* findNodeByNameStartsWith(eNode* root, const eString& prefix, const eTypeInfo* type) {
    const eTypeInfo* kind = orNode(type);
    return findFirst(root, [&prefix, kind](eNode* node) {
        return strStartsWithNoCase(node->getName().c_str(), prefix.c_str()) && node->isKindOf(kind);
    });
}

// A null class matches nothing here: isKindOf answers false for it.
eNode* findNodeByNameAndType(eNode* root, const eString& name, const eTypeInfo* type) {
    return findFirst(root,
                     [&name, type](eNode* node) { return node->getName() == name && node->isKindOf(type); });
}

void collectNodesByNameStartsWith(eArray<eNode*>& found, eNode* root, const eString& prefix,
                                  const eTypeInfo* type) {
    const eTypeInfo* kind = orNode(type);
    collect(found, root, [&prefix, kind](eNode* node) {
        return strStartsWithNoCase(node->getName().c_str(), prefix.c_str()) && node->isKindOf(kind);
    });
}

void collectNodesByNameAndType(eArray<eNode*>& found, eNode* root, const eString& name,
                               const eTypeInfo* type) {
    const eTypeInfo* kind = orNode(type);
    collect(found, root,
            [&name, kind](eNode* node) { return node->getName() == name && node->isKindOf(kind); });
}

void collectNodesByScriptStartsWith(eArray<eNode*>& found, eNode* root, const eString& prefix) {
    // Normalised once, outside the predicate, because it is the same for every node.
    // "Scripts/Door" becomes "scripts\door" and so matches an actor created from
    // "SCRIPTS\DoorLeft".
    eString wanted = normalizePath(prefix, PATH_LOWER);
    collect(found, root, [&wanted](eNode* node) {
        eString script;
        // The class is tested first, so the link is asked only about nodes whose exact class id is
        // the actor's.
        if (node->getTypeInfo()->classId() != ACTOR_CLASS_ID || !actorScriptLink().scriptName(node, script))
            return false;
        eString own = normalizePath(script, PATH_LOWER);
        return strStartsWith(own.c_str(), wanted.c_str());
    });
}

void detachNodesByNameStartsWith(eNode* root, const eString& prefix, const eTypeInfo* type) {
    // The matches are gathered completely before anything is detached, so the traversal does not
    // run over a tree that is changing.
    eArray<eNode*> found;
    collectNodesByNameStartsWith(found, root, prefix, type);
    // Detaching may release the last reference of a node that holds later finds: all are held
    // until every one has left its parent.
    eArray<eRef<eNode>> held;
    for (eNode* node : found)
        held.pushRef(node);
    for (eNode* node : found)
        node->detach();
}

eNode* findParentWithALBox(eNode* node) {
    while (node && !node->getALBox())
        node = node->getParent();
    return node;
}

namespace {

template <class LocalOf>
eSRP srpToActor(eTransform* node, LocalOf localOf) {
    eSRP result = eSRP::identity();
    for (eTransform* t = node; t; t = t->getParentTransform()) {
        // The stop test comes after the multiplication, so the transform of the node that ends the
        // walk is included. For a node under a pivot that does not follow its parent, the result
        // is the node's transform times the pivot's, and whatever lies above is left out. The
        // starting node can itself end the walk, and a null node gives identity.
        result = result * localOf(t);
        std::uint32_t id = t->getTypeInfo()->classId();
        if ((id == ACTOR_CLASS_ID || id == PIVOT_CLASS_ID) && !t->hasFlags(eNode::INHERIT_SRP))
            break;
    }
    return result;
}

} // namespace

eSRP getSRPToActor(eTransform* node) {
    return srpToActor(node, [](eTransform* t) { return t->getLocalSRP(); });
}

eSRP getAnimatedSRPToActor(eTransform* node, eAnimate* animation) {
    return srpToActor(node, [animation](eTransform* t) {
        eCtrl<eSRP>* ctrl = t->getSRPCtrl();
        // The stored transform is used where a node has no controller, and for every node when the
        // animation is null, which makes the result equal to getSRPToActor.
        return ctrl && animation ? ctrl->evaluate(*animation) : t->getLocalSRP();
    });
}

// The group's own forms of the searches.
eNode* eGroup::findNode(const eString& name) {
    // The leading :: is required: inside the class the member findNode hides the free function of
    // the same name.
    return ::findNode(this, name);
}

eNode* eGroup::findNodeOfType(const eTypeInfo* type) {
    return ::findNode(this, type);
}

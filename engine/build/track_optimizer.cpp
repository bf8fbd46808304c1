/*
 * Strips animation data that the scripts of a group of actors do not play. addActor sorts actors
 * into registry entries by mesh name, and run takes the entries one at a time through optimize.
 * There the tracks are compared first, then byte marks, one per track with 1 for used, steer three
 * kinds of traversal. Tracks and controller children are cut by marks merged over the group, while
 * meshes and the remaining multi-controllers are judged by each actor's own marks. The traversals
 * count into the entry, and run adds those counts to the totals it returns.
 */
#include "engine/build/track_optimizer.h"

#include "engine/anim/animate.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/track.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/ref.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/anim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace trackOptimizer {
namespace {

const char REMOVED_TRACK[] = "<removed>";
constexpr float VALUE_TOLERANCE = 0.001f;

using Marks = std::vector<std::uint8_t>;

// One mesh name and its actors in order of registration. An entry is created together with its
// first actor, so actors.front() always exists; check and optimize use that actor as the reference
// for the others.
struct Entry {
    eString name;
    std::vector<Actor*> actors;
    Totals counters;
};

// The function-local static is built on first use, so registering does not depend on the order in
// which globals are initialised.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

// Equal lengths turn the prefix test into a test for equality: "crate" begins "crate2", but 5 and
// 6 differ.
bool sameNoCase(const eString& a, const eString& b) {
    return a.length() == b.length() && a.iStartsWith(b);
}

// Builds the path from the node upwards by putting each parent in front, which gives for example
// "root/room/door" for the messages of check.
eString nodePath(eNode* node) {
    eString path = node->getName();
    for (eGroup* parent = node->getParent(); parent; parent = parent->getParent())
        path = parent->getName() + "/" + path;
    return path;
}

const char* scriptName(const Actor* actor) {
    return actor->script() ? actor->script()->name().c_str() : "";
}

// The animation pointer is not tested, so a registered actor must have an animation object by the
// time run is called.
eAnimate& tracksOf(Actor* actor) {
    return *actor->animation();
}

// Marks the tracks the scripts' states play, and track 0.
void markScriptTracks(Marks& marks, Actor* actor) {
    // Without a script the loop does not run and just track 0 gets its mark. Marks are only ever
    // set here, never cleared, so calling this for several actors on one array yields the union of
    // their tracks.
    Script* script = actor->script();
    for (int i = 0; script && i < script->stateCount(); ++i) {
        int index = script->state(i)->animIndex;
        // An index past the track count would write beyond the marks.
        if (index >= 0 && index < int(marks.size()))
            marks[std::size_t(index)] = 1;
    }
    if (!marks.empty())
        marks[0] = 1;
}

// The size comes from the actor's present track list. renameUnused puts back as many tracks as it
// took, so marks made after it still line up with controller children.
Marks ownMarks(Actor* actor) {
    Marks marks(std::size_t(tracksOf(actor).trackCount()), 0);
    markScriptTracks(marks, actor);
    return marks;
}

// An index past the marks answers false, so a child without a matching track counts as not
// removable.
bool isUnmarked(const Marks& marks, int index) {
    return index < int(marks.size()) && marks[std::size_t(index)] == 0;
}

// Tracks are named once made, so an unused one gives way to a "<removed>" track of the same range
// and loop mode. Answers how many were replaced.
int renameUnused(eAnimate& tracks, const Marks& marks) {
    // The references keep the tracks alive when clearTracks drops the list's hold on them.
    std::vector<eRef<eTrack>> kept;
    for (int i = 0; i < tracks.trackCount(); ++i)
        kept.emplace_back(tracks.track(i));
    int removed = 0;
    tracks.clearTracks();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        eTrack* track = kept[i];
        // Tracks go back in their old order, so the animIndex values in the script states still
        // point to the same slots. With marks 1, 0, 1 the list idle, walk, run becomes idle,
        // <removed>, run, and the answer is 1.
        if (track && i < marks.size() && !marks[i]) {
            eRef<eTrack> removedTrack =
                new eTrack(eString(REMOVED_TRACK), track->rangeStart(), track->rangeEnd(), track->loopMode());
            // The constructor does not take the alternate setting, so it is carried over
            // separately.
            removedTrack->setAlternate(track->alternate());
            tracks.addTrack(removedTrack);
            ++removed;
        } else {
            tracks.addTrack(track);
        }
    }
    return removed;
}

// Common base of the three traversals. Marks and counter are held by reference, so both must
// outlive the traverse call; the counter is a field of the entry and gathers over all its actors.
class ActorAction : public eTraverseAction {
public:
    ActorAction(Actor* actor, const Marks& marks, std::int32_t& counter)
        : _actor(actor), _marks(marks), _counter(counter) {}

protected:
    // A pivot below the actor is left alone with its whole subtree. The comparison with _actor
    // keeps the walk from stopping at its own starting node should that be a pivot.
    bool isInnerPivot(eNode* node) const { return node != _actor && node->isKindOf(&ePivot::typeInfo); }

    Actor* _actor;
    const Marks& _marks;
    std::int32_t& _counter;
};

// Releases the multi-controller children of tracks that no actor of the group plays. It runs with
// the group's marks, not those of one actor.
class KillSomeCtrls : public ActorAction {
public:
    using ActorAction::ActorAction;

    int visit(eNode* node) override {
        if (isInnerPivot(node))
            return TRAVERSE_SKIP_CHILDREN;
        if (eCtrl<float>* vis = node->getVisCtrl(); vis && vis->isKindOf(&eFloatMultiCtrl::typeInfo))
            killChildren(*static_cast<eFloatMultiCtrl*>(vis));
        if (node->isKindOf(&eTransform::typeInfo)) {
            eCtrl<eSRP>* srp = static_cast<eTransform*>(node)->getSRPCtrl();
            if (srp && srp->isKindOf(&eSRPMultiCtrl::typeInfo)) {
                eSRPMultiCtrl& multi = *static_cast<eSRPMultiCtrl*>(srp);
                // Children are matched to tracks by index, so an SRP controller with another
                // number of children is left untouched.
                if (multi.childCount() == int(_marks.size()))
                    killChildren(multi);
            }
        }
        return TRAVERSE_CONTINUE;
    }

private:
    template <class Multi>
    void killChildren(Multi& multi) {
        for (int i = 0; i < multi.childCount(); ++i) {
            if (isUnmarked(_marks, i) && multi.child(i)) {
                // The slot is emptied, not taken out, so the later children keep their track
                // indices. Slots that were already empty are not counted.
                multi.setChild(i, nullptr);
                ++_counter;
            }
        }
    }
};

// Detaches tri-meshes that neither the actor's Anim gadget shows nor one of its node references
// names.
class KillSomeNodes : public ActorAction {
public:
    using ActorAction::ActorAction;

    int visit(eNode* node) override {
        if (isInnerPivot(node))
            return TRAVERSE_SKIP_CHILDREN;
        if (!node->isKindOf(&eTriMesh::typeInfo) || selected(node))
            return TRAVERSE_CONTINUE;
        ++_counter;
        return TRAVERSE_DETACH;
    }

private:
    bool selected(eNode* mesh) const {
        // Only gadget slot 0 is looked at; an Anim gadget in a later slot has no say here.
        Gadget* first = _actor->gadget(0);
        // Without an Anim gadget nothing chooses among the meshes, so every one stays.
        if (!first || !first->isKindOf(&Anim::typeInfo) || static_cast<Anim*>(first)->showsNode(mesh))
            return true;
        for (int slot = 0; slot < _actor->nodeRefCount(); ++slot) {
            if (_actor->nodeRef(slot) == mesh)
                return true;
        }
        return false;
    }
};

// Replaces a multi-controller by something simpler when the used tracks agree. A fixed value is
// tried first because it needs no controller at all; failing that, one child that equals all the
// other used ones takes over.
class UnplugCtrls : public ActorAction {
public:
    using ActorAction::ActorAction;

    int visit(eNode* node) override {
        if (isInnerPivot(node))
            return TRAVERSE_SKIP_CHILDREN;
        unplugVisibility(node);
        if (node->isKindOf(&eTransform::typeInfo))
            unplugSRP(static_cast<eTransform*>(node));
        return TRAVERSE_CONTINUE;
    }

private:
    // True when every used child is unanimated and close to the first one's value at frame 0;
    // reference then holds that value.
    template <class Multi, class Value, class Close>
    bool allClose(Multi& multi, Value& reference, Close close) const {
        // Each value is compared with the first used one, not with its neighbour, so small steps
        // cannot add up. With a tolerance of 0.001 the values 0, 0.0008 and 0.0016 fail at the
        // third.
        bool first = true;
        for (int i = 0; i < multi.childCount(); ++i) {
            if (!_marks[std::size_t(i)])
                continue;
            auto* child = multi.child(i);
            // A used track without a controller has no value to compare, so the node keeps its
            // multi-controller.
            if (!child || child->isAnimated())
                return false;
            Value value = child->evaluate(0.0f);
            if (first) {
                reference = value;
                first = false;
            } else if (!close(reference, value)) {
                return false;
            }
        }
        return true;
    }

    // The one controller every used track shares by equality, or null.
    template <class Multi>
    auto* sharedChild(Multi& multi) const {
        // The type is taken from child(), so one template serves float and SRP controllers. If the
        // first used child is null the search ends at once with null.
        decltype(multi.child(0)) candidate = nullptr;
        for (int i = 0; i < multi.childCount(); ++i) {
            if (!_marks[std::size_t(i)])
                continue;
            auto* child = multi.child(i);
            if (!candidate) {
                candidate = child;
                if (!candidate)
                    return candidate;
            } else if (!child || !candidate->equal(child)) {
                return decltype(candidate)(nullptr);
            }
        }
        return candidate;
    }

    void unplugVisibility(eNode* node) {
        eCtrl<float>* vis = node->getVisCtrl();
        if (!vis || !vis->isKindOf(&eFloatMultiCtrl::typeInfo))
            return;
        eFloatMultiCtrl& multi = *static_cast<eFloatMultiCtrl*>(vis);
        if (multi.childCount() != int(_marks.size()))
            return;
        float reference = 0.0f;
        // Alpha keeps the exact value while visibility is cut at one half: a constant 0.4 sets
        // alpha 0.4 and hides the node.
        if (allClose(multi, reference,
                     [](float a, float b) { return std::fabs(a - b) <= VALUE_TOLERANCE; })) {
            node->setAlpha(reference);
            node->setVisible(reference >= 0.5f);
            node->setVisCtrl(nullptr);
            ++_counter;
            return;
        }
        // The reference holds the child while setVisCtrl replaces the multi-controller that owned
        // it; without it the child could be freed in the middle of the call.
        if (eRef<eFloatCtrl> shared = sharedChild(multi)) {
            node->setVisCtrl(shared);
            ++_counter;
        }
    }

    void unplugSRP(eTransform* node) {
        eCtrl<eSRP>* srp = node->getSRPCtrl();
        if (!srp || !srp->isKindOf(&eSRPMultiCtrl::typeInfo))
            return;
        eSRPMultiCtrl& multi = *static_cast<eSRPMultiCtrl*>(srp);
        if (multi.childCount() != int(_marks.size()))
            return;
        eSRP reference = eSRP::identity();
        if (allClose(multi, reference, similarSRP)) {
            node->setSRP(reference);
            // The transform has just been set by hand, so bounds computed from the old one no
            // longer hold.
            node->markBoundDirty();
            node->setSRPCtrl(nullptr);
            ++_counter;
            return;
        }
        // Held by reference for the same reason as the shared visibility controller.
        if (eRef<eSRPCtrl> shared = sharedChild(multi)) {
            node->setSRPCtrl(shared);
            ++_counter;
        }
    }
};

// Compares each further actor with the first one: number of tracks, then name, range and loop mode
// track by track. The numbers are compared first because the loop uses the reference's count to
// index both lists.
void check(const Entry& entry) {
    Actor* reference = entry.actors.front();
    eAnimate& referenceTracks = tracksOf(reference);
    eString referencePath = nodePath(reference);
    for (std::size_t a = 1; a < entry.actors.size(); ++a) {
        Actor* other = entry.actors[a];
        eAnimate& otherTracks = tracksOf(other);
        eString otherPath = nodePath(other);
        if (otherTracks.trackCount() != referenceTracks.trackCount()) {
            eErrorf("%s: [%s [%s] (%i) vs %s [%s] (%i)] numTracks does not match.", entry.name.c_str(),
                    referencePath.c_str(), scriptName(reference), referenceTracks.trackCount(),
                    otherPath.c_str(), scriptName(other), otherTracks.trackCount());
        }
        for (int i = 0; i < referenceTracks.trackCount(); ++i) {
            const eTrack& mine = *referenceTracks.track(i);
            const eTrack& theirs = *otherTracks.track(i);
            if (!(mine.name() == theirs.name())) {
                eErrorf("%s: [%s/%s vs %s/%s] track %i name does match.", entry.name.c_str(),
                        referencePath.c_str(), mine.name().c_str(), otherPath.c_str(), theirs.name().c_str(),
                        i);
            }
            if (mine.rangeStart() != theirs.rangeStart() || mine.rangeEnd() != theirs.rangeEnd()) {
                eErrorf("%s: [%s/%s vs %s/%s] track %i inverval does match.", entry.name.c_str(),
                        referencePath.c_str(), mine.name().c_str(), otherPath.c_str(), theirs.name().c_str(),
                        i);
            }
            if (mine.loopMode() != theirs.loopMode()) {
                eErrorf("%s: [%s/%s/%i vs %s/%s/%i] track %i looptype does match.", entry.name.c_str(),
                        referencePath.c_str(), mine.name().c_str(), mine.loopMode(), otherPath.c_str(),
                        theirs.name().c_str(), theirs.loopMode(), i);
            }
        }
    }
}

void optimize(Entry& entry) {
    check(entry);
    int trackCount = tracksOf(entry.actors.front()).trackCount();
    // Sized by the first actor, which fits the others because check has just compared the track
    // counts.
    Marks shared(std::size_t(trackCount), 0);
    for (Actor* actor : entry.actors)
        markScriptTracks(shared, actor);
    // All actors get the same merged marks, so track lists that agreed before still agree
    // afterwards. A track that a single actor plays therefore stays in the whole group.
    for (Actor* actor : entry.actors) {
        entry.counters.tracksRemoved += renameUnused(tracksOf(actor), shared);
        KillSomeCtrls kill(actor, shared, entry.counters.ctrlsKilled);
        actor->traverse(kill);
    }
    // Meshes go before controllers are unplugged, so the last pass does not visit or count nodes
    // that are detached here.
    for (Actor* actor : entry.actors) {
        Marks own = ownMarks(actor);
        KillSomeNodes kill(actor, own, entry.counters.nodesKilled);
        actor->traverse(kill);
    }
    for (Actor* actor : entry.actors) {
        Marks own = ownMarks(actor);
        // Track 0 is marked whenever there is one, so no mark means an actor without tracks. For
        // it allClose would meet no child, answer true and put the default reference into the
        // node.
        bool any = false;
        for (std::uint8_t mark : own)
            any = any || mark;
        if (!any)
            continue;
        UnplugCtrls unplug(actor, own, entry.counters.ctrlsUnplugged);
        actor->traverse(unplug);
    }
}

std::int16_t angle16(const eQuat& q) {
    // Rounding can push w slightly past 1 in size, where acos gives NaN.
    float w = std::fmax(-1.0f, std::fmin(1.0f, q.w));
    // 10430.378 is 32768 divided by pi and acos(w) is half the turn. A quarter turn has w of about
    // 0.7071, which gives about 8192 and doubled about 16384, a quarter of 65536. Larger angles
    // wrap into the negative half of the 16-bit range.
    auto half = std::int32_t(std::acos(w) * 10430.378f);
    return std::int16_t(std::uint16_t(std::uint32_t(half * 2) & 0xFFFFu));
}

ePoint3 axisOf(const eQuat& q) {
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // A rotation near identity has no usable axis. The fixed one avoids a division by almost zero
    // and makes two such rotations agree.
    if (length < 1e-6f)
        return ePoint3(0.0f, 0.0f, 1.0f);
    return ePoint3(q.x / length, q.y / length, q.z / length);
}

float distance(const ePoint3& a, const ePoint3& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// Duplicates are not looked for: an actor registered twice stands in its entry twice.
void addActor(Actor* actor) {
    if (!actor)
        return;
    eString mesh(State::getPropertyText(actor->script(), "mesh", ""));
    if (mesh.isEmpty())
        return;
    mesh.toLower();
    std::vector<Entry>& entries = registry();
    for (Entry& entry : entries) {
        if (sameNoCase(entry.name, mesh)) {
            entry.actors.push_back(actor);
            return;
        }
    }
    entries.push_back(Entry{mesh, {actor}, {}});
}

int entryCount() {
    return int(registry().size());
}

// The index must lie below entryCount(); it is not tested.
int actorCount(int entry) {
    return int(registry()[std::size_t(entry)].actors.size());
}

void forgetAll() {
    registry().clear();
}

Totals run() {
    Totals totals;
    std::vector<Entry>& entries = registry();
    while (!entries.empty()) {
        Entry& entry = entries.front();
        optimize(entry);
        // Added before erase, which ends the life of the entry that the reference names.
        totals.tracksRemoved += entry.counters.tracksRemoved;
        totals.ctrlsKilled += entry.counters.ctrlsKilled;
        totals.nodesKilled += entry.counters.nodesKilled;
        totals.ctrlsUnplugged += entry.counters.ctrlsUnplugged;
        entries.erase(entries.begin());
    }
    // Four numbers of at most 11 characters and 59 characters of text make 103, so the line always
    // fits.
    char line[160];
    std::snprintf(line, sizeof line, "trackOptimizer: %i tracks, %i ctrls, %i nodes, %i ctrls unplugged.\n",
                  totals.tracksRemoved, totals.ctrlsKilled, totals.nodesKilled, totals.ctrlsUnplugged);
    std::cout << line;
    std::cout.flush();
    return totals;
}

bool similarSRP(const eSRP& a, const eSRP& b) {
    if (distance(a.position, b.position) > 0.1f)
        return false;
    if (std::fabs(a.scale - b.scale) > 0.1f)
        return false;
    if (distance(axisOf(a.rotation), axisOf(b.rotation)) > 0.1f)
        return false;
    // angle16 doubles a whole number, so its results are even and a difference of at most 1 lets
    // only equal ones pass.
    return std::abs(int(angle16(a.rotation)) - int(angle16(b.rotation))) <= 1;
}

} // namespace trackOptimizer

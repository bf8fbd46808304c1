// Child actors multiplied once: only actor children, named in turn, attached last, and a later
// begin adds nothing. A distant actor switched off: the boundary, the visible form, the pause.
#include "engine/scene/core/transform.h"
#include "gadgets/actor/clone_child.h"
#include "gadgets/actor/degradate_actor.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CloneChild, ActorChildrenAreClonedOnceAndAttachedLast) {
    bindActorGadgetClassTable();
    eRef<Actor> owner(new Actor);
    eRef<Actor> a(new Actor);
    a->setName(eString("A"));
    owner->attachChild(a.get());
    // A plain transform, not an actor: it counts among the children but must get no clones. The
    // parent passed in attaches it, so no reference is kept here.
    new eTransform(eString("B"), owner.get());
    eRef<eCloneChild> gadget(new eCloneChild);
    gadget->numClones = 2;
    gadget->begin(owner.get(), nullptr);
    // A and B plus two clones of A.
    ASSERT_EQ(owner->childCount(), 4);
    const char* names[] = {"A", "B", "A_clone_0", "A_clone_1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(owner->child(i)->getName().c_str(), names[i]) << i;
    // The clone has to be an actor itself, not just a transform carrying the name.
    EXPECT_TRUE(owner->child(3)->isKindOf(&Actor::typeInfo));
    gadget->begin(owner.get(), nullptr);
    EXPECT_EQ(owner->childCount(), 4);
}

TEST(DegradateActor, TheActorIsOnUpToExactlyTheDistance) {
    bindActorGadgetClassTable();
    // The actor stands at the origin, so x is its distance from the point passed to degradeFrom.
    // The gadget's default distance lets 5000 count as near and 5001 as far.
    struct Case {
        float x;
        bool useVisible;
        bool on;
    };
    for (const Case& c : {Case{5000.0f, false, true}, Case{5001.0f, false, false}, Case{5000.0f, true, true},
                          Case{6000.0f, true, false}}) {
        SCOPED_TRACE(c.x);
        eRef<Actor> actor(new Actor);
        actor->setEnabled(true);
        actor->setVisible(true);
        eRef<eDegradateActor> gadget(new eDegradateActor);
        gadget->useVisible = c.useVisible;
        gadget->begin(actor.get(), nullptr);
        gadget->restart();
        gadget->degradeFrom(ePoint3(c.x, 0.0f, 0.0f));
        EXPECT_EQ(c.useVisible ? actor->isVisible() : actor->isEnabled(), c.on);
        // The flag that was not chosen has to stay on: hiding an actor must not disable it, and
        // disabling it must not hide it.
        EXPECT_TRUE(c.useVisible ? actor->isEnabled() : actor->isVisible());
        gadget->end(actor.get(), nullptr);
    }
    // Paused: nothing changes.
    eRef<Actor> actor(new Actor);
    actor->setEnabled(true);
    eRef<eDegradateActor> gadget(new eDegradateActor);
    gadget->begin(actor.get(), nullptr);
    gadget->restart();
    gadget->disableDegradation();
    // A million units is far beyond the distance that switched the actor off above, so only the
    // pause can keep it enabled.
    gadget->degradeFrom(ePoint3(1e6f, 0.0f, 0.0f));
    EXPECT_TRUE(actor->isEnabled());
    gadget->end(actor.get(), nullptr);
}

} // namespace

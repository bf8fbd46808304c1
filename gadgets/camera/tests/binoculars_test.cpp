/*
 * Drives a binocular gadget through its life against a small scene that holds a 2-D layer. Tests
 * register overlay trees under archive names, and begin picks one up by name and hangs it below
 * the layer. Hiding and showing act on the rider's node tree, while opening and closing run the
 * overlay's own animation, which the gadget's update freezes at either end. A separate test covers
 * the helper that moves draw pass 1 to pass 2, and a last one, built only when a sample media
 * folder is defined, repeats the opening with a real archive.
 */
#include "engine/anim/track.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/static_switch.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/camera/invisibility_switch.h"
#include "gadgets/camera/tests/camera_gadget_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace camera_gadget_test;

// The user interface's 2-D layer as this library knows it: a group of its class id.
class Ortho : public eGroup {
public:
    const eTypeInfo* getTypeInfo() const override { return TypeInfo::getTypeInfo(0xAACC); }
};

// An overlay of the given track (or none) and a child that collides.
eRef<ePivot> overlayArchive(float trackEnd, bool withTrack = true) {
    eRef<ePivot> pivot(new ePivot(eString("overlay")));
    // With withTrack false, trackEnd goes unused and the pivot has no track, which is the input
    // for the "One anim track required." error.
    if (withTrack)
        pivot->animation()->addTrack(new eTrack(eString("zoom"), 0.0f, trackEnd, LOOP_SINGLE));
    auto* lens = new eGroup(eString("lens"), pivot.get());
    // Starts with no flag set, so finding COLLIDES_WITH_NOTHING here after begin shows that the
    // gadget set it.
    lens->setNoCollideFlags(0);
    return pivot;
}

class Binoculars : public CameraGadgetTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the layer is hung into its scene.
        CameraGadgetTest::SetUp();
        auto* ui = new eGroup(eString("ui"), scene.get());
        ortho = new Ortho;
        // The layer sits one level below the scene's child, so a gadget has to look deeper than
        // the scene's direct children to find it.
        ui->attachChild(ortho);
    }
    eRef<eBinoculars> make(const char* gadgetName, const char* archive) {
        eRef<eBinoculars> made(new eBinoculars);
        made->setName(eString(gadgetName));
        // The name goes in without its extension: "glass" here matches the "glass.ar" registered
        // with the factory. An empty name asks for the built-in empty overlay.
        made->archiveName = eString(archive);
        return made;
    }
    // The overlay's animation run for `frames` in steps of 4, as its pivot runs it, with the
    // gadget's check after every step.
    void run(eBinoculars& gadget, float frames) {
        eAnimate* animation = gadget.overlay()->animation();
        // Whole steps only, so the run can overshoot: 10 frames would take three steps and advance
        // 12.
        for (float done = 0.0f; done < frames; done += 4.0f) {
            // A frozen animation is not advanced, yet the gadget's check still runs on every step.
            if (!animation->isFrozen())
                animation->update(4.0f);
            gadget.update(rider->animation());
        }
    }

    Ortho* ortho = nullptr;
};

TEST_F(Binoculars, ItNeedsThe2DLayerAndAPivotWithATrack) {
    theFactory.add("notpivot.ar", new eGroup(eString("flat")), loadObjectProxy);
    theFactory.add("trackless.ar", overlayArchive(0.0f, false).get(), loadObjectProxy);
    struct Case {
        const char* archive;
        bool withLayer;
        const char* error;
    } cases[] = {
        {"notpivot", true, "notpivot.ar is not an ePivot."},
        {"trackless", true, "One anim track required."},
        {"", false, "eOrtho2D required."},
    };
    for (const Case& c : cases) {
        // Nothing attaches the layer again, so the case without it has to stay last in the table.
        // Its empty archive name keeps archive errors out of the way.
        if (!c.withLayer)
            ortho->detach();
        eRef<eBinoculars> gadget = make("b", c.archive);
        // begin is expected to stop with a fatal report, whose text is captured and searched for
        // the expected part.
        std::string message = fatalMessage([&] { gadget->begin(rider, nullptr); });
        EXPECT_NE(message.find(c.error), std::string::npos) << c.archive << ": " << message;
    }
}

TEST_F(Binoculars, OverlaysHangUnderOneViewSwitchNamedAfterTheirGadgets) {
    theFactory.add("glass.ar", overlayArchive(10.0f).get(), loadObjectProxy);
    eRef<eBinoculars> left = make("left", ""), right = make("right", "glass");
    left->begin(rider, nullptr);
    right->begin(rider, nullptr);

    // Two gadgets have begun but the layer has one child: the second reuses the switch that the
    // first one made.
    ASSERT_EQ(ortho->childCount(), 1);
    auto* views = dynamic_cast<eStaticSwitch*>(ortho->child(0));
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->getName(), "binoculars - switch");
    ASSERT_EQ(views->childCount(), 2);
    EXPECT_EQ(views->child(0), left->overlay());
    EXPECT_EQ(views->child(1), right->overlay());
    EXPECT_EQ(left->overlay()->getName(), "left");
    EXPECT_EQ(right->overlay()->getName(), "right");

    // An empty name makes an overlay of one empty unbounded track.
    eAnimate* empty = left->overlay()->animation();
    ASSERT_EQ(empty->trackCount(), 1);
    EXPECT_EQ(empty->track(0)->name(), "default");
    EXPECT_EQ(empty->track(0)->rangeEnd(), 0.0f);
    EXPECT_EQ(empty->track(0)->loopMode(), LOOP_QUARTZ);
    // The loaded overlay collides with nothing.
    EXPECT_EQ(static_cast<eGroup*>(right->overlay())->child(0)->getNoCollideFlags(),
              eNode::COLLIDES_WITH_NOTHING);

    // Ending one gadget takes out only its own overlay, so the other moves from index 1 to index 0
    // and the shared switch stays.
    left->end(rider, nullptr);
    ASSERT_EQ(views->childCount(), 1);
    EXPECT_EQ(views->child(0), right->overlay());
    right->end(rider, nullptr);
}

TEST_F(Binoculars, WithOneViewTheRiderIsHiddenWholeAndWithSeveralOnlyInItsOwnView) {
    for (int viewCount : {1, 2}) {
        SCOPED_TRACE(viewCount);
        // A fresh actor for each pass, because with several views the gadget puts a node between
        // the actor and its children.
        eRef<Actor> actor(new Actor);
        auto* body = new eGroup(eString("body"), actor.get());
        auto* saddle = new eGroup(eString("saddle"), actor.get());
        views.count = viewCount;
        // The slot picks the view the rider is hidden in; it comes back below as the switch's
        // viewIndex of 1.
        slots.slot = 1;
        eRef<eBinoculars> gadget = make("b", "");
        gadget->begin(actor, nullptr);

        gadget->hideOwner();
        eInvisibilitySwitch* hider = gadget->ownerSwitch();
        if (viewCount == 1) {
            // With one view no switch is needed: the actor itself turns invisible and its children
            // stay where they were.
            EXPECT_EQ(hider, nullptr);
            EXPECT_FALSE(actor->isVisible());
            EXPECT_EQ(actor->child(0), body);
        } else {
            ASSERT_NE(hider, nullptr);
            EXPECT_TRUE(actor->isVisible());
            EXPECT_EQ(hider->getName(), "#isw");
            EXPECT_EQ(hider->viewIndex, 1);
            // The switch has become the actor's only child and has taken over body and saddle in
            // their old order, so hiding it leaves the actor itself visible.
            ASSERT_EQ(actor->childCount(), 1);
            EXPECT_EQ(actor->child(0), hider);
            ASSERT_EQ(hider->childCount(), 2);
            EXPECT_EQ(hider->child(0), body);
            EXPECT_EQ(hider->child(1), saddle);
            EXPECT_FALSE(hider->visible);
        }
        gadget->showOwner();
        EXPECT_TRUE(hider ? hider->visible : actor->isVisible());
        gadget->hideOwner();
        // Restarting while the rider is hidden must bring the switch back to visible.
        gadget->restart();
        EXPECT_EQ(hider ? hider->visible : false, viewCount == 2);
        gadget->end(actor, nullptr);
    }
}

TEST_F(Binoculars, OpeningPlaysTheTrackForwardsOnceAndClosingBackwardsOnce) {
    theFactory.add("glass.ar", overlayArchive(10.0f).get(), loadObjectProxy);
    eRef<eBinoculars> gadget = make("b", "glass");
    gadget->begin(rider, nullptr);
    gadget->restart();
    ePivot* overlay = gadget->overlay();
    eAnimate* animation = overlay->animation();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->isEnabled());

    gadget->openOverlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->isEnabled());
    EXPECT_TRUE(overlay->hasFlags(eNode::UPDATE));
    EXPECT_FLOAT_EQ(animation->getRate(), 1.0f);
    // Steps of 4 reach 4, 8 and 12. The track ends at 10, so the check freezes the animation at
    // 12, and the elapsed time is not pulled back to the end.
    run(*gadget, 12.0f);
    EXPECT_TRUE(animation->isFrozen());
    EXPECT_FLOAT_EQ(animation->head().elapsed, 12.0f);

    // The check right after closing must not stop the animation where it stands.
    gadget->closeOverlay();
    // Elapsed time is still 12, past the end at 10, but the rate is now -1, so the end check has
    // to take the direction into account.
    gadget->update(rider->animation());
    EXPECT_FALSE(animation->isFrozen());
    EXPECT_FLOAT_EQ(animation->getRate(), -1.0f);
    // Going back from 12 the steps land on 8, 4 and 0. Exactly 0 does not yet count as past the
    // start, so one more step, to -4, is needed before it freezes.
    run(*gadget, 12.0f);
    EXPECT_FALSE(animation->isFrozen());
    run(*gadget, 4.0f);
    EXPECT_TRUE(animation->isFrozen());
    EXPECT_FLOAT_EQ(animation->head().elapsed, -4.0f);

    // Opening an open overlay resumes where it is; a reset one starts from the start.
    gadget->openOverlay();
    EXPECT_FALSE(animation->isFrozen());
    EXPECT_FLOAT_EQ(animation->head().elapsed, -4.0f);
    gadget->closeOverlay();
    run(*gadget, 4.0f);
    // Unlike closing, a reset hides and disables the overlay at once and rewinds it, so the next
    // opening begins at 0 instead of at the old position.
    gadget->resetOverlay();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->hasFlags(eNode::ENABLED));
    EXPECT_FALSE(overlay->hasFlags(eNode::RESTART_ENABLED));
    EXPECT_FALSE(overlay->hasFlags(eNode::UPDATE));
    gadget->openOverlay();
    EXPECT_FALSE(animation->isFrozen());
    EXPECT_FLOAT_EQ(animation->head().elapsed, 0.0f);
    gadget->end(rider, nullptr);
}

TEST(PassToPass2, OnlyPassOneMoves) {
    eRef<eGroup> root(new eGroup(eString("root")));
    auto* first = new eGroup(eString("first"), root.get());
    auto* both = new eGroup(eString("both"), first);
    auto* third = new eGroup(eString("third"), root.get());
    // Pass flags are cleared on each node before its own are set, so the result does not depend on
    // what a new node starts with.
    root->setFlags(eNode::DRAW_PASSES, false);
    first->setFlags(eNode::DRAW_PASSES, false);
    first->setFlags(eNode::DRAW_PASS_1, true);
    both->setFlags(eNode::DRAW_PASSES, false);
    both->setFlags(eNode::DRAW_PASS_1 | eNode::DRAW_PASS_3, true);
    third->setFlags(eNode::DRAW_PASSES, false);
    third->setFlags(eNode::DRAW_PASS_3, true);
    // Starting from a root with no pass set, the change must still reach nodes two levels down. On
    // "both", pass 1 becomes pass 2 while pass 3 is kept.
    passToPass2(root.get());
    EXPECT_EQ(root->getFlags() & eNode::DRAW_PASSES, 0u);
    EXPECT_EQ(first->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_2);
    EXPECT_EQ(both->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_2 | eNode::DRAW_PASS_3);
    EXPECT_EQ(third->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_3);
}

} // namespace

#if defined(SAMPLE_MEDIA_FOLDER)
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "testing/media_folder.h"

namespace {

TEST_F(Binoculars, TheSampleOverlaySlidesItsMaskDownWhileOpening) {
    ScopedCommonPaths media(SAMPLE_MEDIA_FOLDER, SAMPLE_MEDIA_FOLDER);
    // Paths and archive access have to be in place before begin, which loads the overlay by name.
    installArchiveFileAccess();
    eRef<eBinoculars> gadget = make("b", "binoculars");
    gadget->begin(rider, nullptr);
    ePivot* overlay = gadget->overlay();
    eAnimate* animation = overlay->animation();
    ASSERT_EQ(animation->trackCount(), 1);
    EXPECT_EQ(animation->track(0)->name(), "open");
    auto* slide = dynamic_cast<eTransform*>(findNode(overlay, eString("slide")));
    ASSERT_NE(slide, nullptr);
    ASSERT_NE(slide->getSRPCtrl(), nullptr);
    EXPECT_NE(dynamic_cast<eTriMesh*>(findNode(overlay, eString("mask"))), nullptr);

    gadget->restart();
    gadget->openOverlay();
    // The controller is evaluated at the animation's current time, so the same call gives -448
    // right after opening and 0 once the track has run out.
    EXPECT_FLOAT_EQ(slide->getSRPCtrl()->evaluate(*animation).position.y, -448.0f);
    run(*gadget, 12.0f);
    EXPECT_TRUE(animation->isFrozen());
    EXPECT_FLOAT_EQ(slide->getSRPCtrl()->evaluate(*animation).position.y, 0.0f);
    gadget->end(rider, nullptr);
}

} // namespace
#endif

/*
 * Steps eMouseInteraction through a small hand-built scene and checks which actor it selects,
 * which messages the actors receive and which highlight colour results. The fixture puts an
 * observer at the origin looking along +y, a player whose box holds the test squares as colliders,
 * and the pointer at the middle of the view. A test adds squares at chosen distances, calls
 * restart to activate the interaction and then update once per step. Messages gather in one list
 * shared by the tests, so it is cleared right before the step under examination.
 */
#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/material/shader_factory.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/pads.h"
#include "engine/world/al_box.h"
#include "gadgets/actor/actor_gadget_classes.h"
#include "gadgets/actor/mouse_interaction.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/assembler.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// What every actor of a test heard, in order, as "<actor>.<message>".
std::vector<std::string> theHeard;

class RecordingActor : public Actor {
public:
    explicit RecordingActor(const char* name) { setName(eString(name)); }
    int handleMsg(eMsg* msg) override {
        theHeard.push_back(std::string(getName().c_str()) + "." + msg->name().c_str());
        // Recorded first and passed on second, so the list keeps the order of arrival even if the
        // base class sends further messages while handling this one.
        return Actor::handleMsg(msg);
    }
};

// The pointer as the pad gadget holds it: in the merged pad record and in the gadget's copy.
void pointAt(ePadGadget& pad, float x, float y) {
    // Coordinates are fractions of the view: 0.5, 0.5 is the middle, and a smaller y lies higher
    // up. The places written here must agree, or the result would depend on which one is read.
    setScriptedPointer(x, y);
    getPad(0)->current.pointerX = x;
    getPad(0)->current.pointerY = y;
    pad.pointer[0] = x;
    pad.pointer[1] = y;
}

const char* const SCRIPTS = R"(
script Target {
    field int f0
    field int f1
    field int f2
    field int f3
    field int f4
    field int f5
    field int interactive = 1
}
script Plain {
    field int f0
    field int f1
    field int f2
    field int f3
    field int f4
    field int f5
    field int interactive = 0
}
)";

class MouseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bindActorGadgetClassTable(); }
    void SetUp() override {
        // The message list and the pads outlive a single test, so both are reset before anything
        // is built.
        theHeard.clear();
        resetPads();
        loadFixture(fixture, SCRIPTS, "mouse");
        scene = application.scene.get();
        eScene::setCurrent(scene);
        auto* observer = new eObserver();
        observer->setPosition(ePoint3(0.0f, 0.0f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        application.observer = observer;
        player = actor("player", nullptr);
        const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
        new eALBox(player, bounds);
        pad = new ePadGadget;
        mouse = new eMouseInteraction;
        mouse->setPad(pad.get());
        // begin ends in a fatal report when it has no pad gadget, so setPad has to come before it.
        mouse->begin(player, nullptr);
        pointAt(*pad, 0.5f, 0.5f);
    }
    void TearDown() override {
        // The interaction ends while its actors and the current scene still exist; only then are
        // the actors unregistered and the scene reset.
        mouse->end(player, nullptr);
        for (Actor* made : made)
            made->unregisterObject();
        made.clear();
        resetPads();
        eScene::setCurrent(nullptr);
    }

    // With a null script the actor gets no script fields and is not registered; it still joins
    // made, so TearDown handles it like the others.
    Actor* actor(const char* name, const char* script) {
        auto* a = new RecordingActor(name);
        scene->attachChild(a);
        if (script) {
            a->setScript(fixture.script(script));
            a->registerObject();
        }
        made.push_back(a);
        return a;
    }
    // A square facing the camera across the view at distance y, owned by the actor.
    eTriMesh* addSquare(Actor* owner, float y, float half = 50.0f) {
        // The square itself is flat, so its box gets a thickness of 2 along y: y = 300 with half =
        // 20 gives a box from (-20, 299, -20) to (20, 301, 20). The six points form two unindexed
        // triangles, a b c and a c d, sharing the diagonal from a to c.
        eRef<eMaterial> material(new eMaterial());
        auto* mesh = new eTriMesh(eString("square"), owner, material, -half, y - 1, -half, half, y + 1, half);
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = 6;
        auto* points = new e3fXArray(6);
        ePoint3 a(-half, y, -half), b(half, y, -half), c(half, y, half), d(-half, y, half);
        int i = 0;
        for (const ePoint3& p : {a, b, c, a, c, d})
            points->data[i++] = ePoint4(p.x, p.y, p.z, 0.0f);
        set->points[0] = points;
        // The tree is built from the points, so they must be filled in and assigned first.
        set->buildAABBTree();
        mesh->setGeoSet(set);
        player->getALBox()->addCollider(mesh->getALBox());
        return mesh;
    }
    void update() {
        stdoutOf([&] { mouse->update(nullptr); });
    }

    eApplication application;
    Fixture fixture;
    eScene* scene = nullptr;
    std::vector<Actor*> made;
    Actor* player = nullptr;
    eRef<ePadGadget> pad;
    eRef<eMouseInteraction> mouse;
};

// Seen from the origin, the near square reaches up to a slope of 20/300, about 0.067, and the far
// one to 50/500 = 0.1. The middle of the view therefore hits both, and a pointer slightly above it
// passes over the near square and still hits the far one. The far actor is added first, so a pick
// by order of creation would fail here.
TEST_F(MouseTest, ThePointerSelectsTheNearestInteractiveActorAndMovingOnDeselectsFirst) {
    // A small square in front of a large one.
    Actor* far = actor("far", "Target");
    Actor* near = actor("near", "Target");
    addSquare(far, 500.0f);
    addSquare(near, 300.0f, 20.0f);
    // Not active before restart.
    update();
    EXPECT_EQ(mouse->selected(), nullptr);

    stdoutOf([&] { mouse->restart(); });
    EXPECT_TRUE(theHeard.empty());
    update();
    EXPECT_EQ(mouse->selected(), near);
    EXPECT_TRUE(near->isSelected());
    EXPECT_EQ(mouseHighlightVector().y, 1.0f);

    // Just above the small one, straight onto the large one: deselect before select, in one update.
    pointAt(*pad, 0.5f, 0.45f);
    theHeard.clear();
    std::string console = stdoutOf([&] { mouse->update(nullptr); });
    EXPECT_EQ(theHeard, (std::vector<std::string>{"near.mouseDeselected", "far.mouseSelected"}));
    // The whole output is compared, so this also checks that the deselection prints nothing.
    EXPECT_EQ(console, "eMouseInteraction::setSelection: far\n");
    EXPECT_FALSE(near->isSelected());
    EXPECT_TRUE(far->isSelected());

    // The accept button held over it repeats the press every update.
    theHeard.clear();
    getPad(0)->current.buttons[KF_ACCEPT] = 1;
    update();
    update();
    EXPECT_EQ(theHeard,
              (std::vector<std::string>{"far.MouseInteractionPressed", "far.MouseInteractionPressed"}));
    // Released again, so that the next step hears the deselection alone and no further press.
    getPad(0)->current.buttons[KF_ACCEPT] = 0;

    // Pointing at nothing drops the selection.
    pointAt(*pad, 0.99f, 0.99f);
    theHeard.clear();
    update();
    EXPECT_EQ(theHeard, std::vector<std::string>{"far.mouseDeselected"});
    EXPECT_EQ(mouse->selected(), nullptr);
}

// The squares are equally large and centred on the view axis, so distance alone decides: the wall
// at 200 and later the bare actor at 100 both lie before the target at 500. The nearest hit
// settles the pick, and an unsuitable one ends it instead of letting the search go on behind it.
TEST_F(MouseTest, ANonInteractiveHitHidesTheActorBehindIt) {
    Actor* target = actor("target", "Target");
    addSquare(target, 500.0f);
    eTriMesh* wall = addSquare(actor("wall", "Plain"), 200.0f);
    stdoutOf([&] { mouse->restart(); });
    update();
    EXPECT_EQ(mouse->selected(), nullptr);
    EXPECT_TRUE(theHeard.empty());

    // An actor without script fields hides it too; without the walls the target is picked.
    wall->setEnabled(false);
    eTriMesh* bare = addSquare(actor("bare", nullptr), 100.0f);
    update();
    EXPECT_EQ(mouse->selected(), nullptr);
    bare->setEnabled(false);
    update();
    EXPECT_EQ(mouse->selected(), target);
}

TEST_F(MouseTest, RestartAndAnActorLeavingTheSceneClearTheSelectionSilently) {
    Actor* target = actor("target", "Target");
    addSquare(target, 500.0f);
    stdoutOf([&] { mouse->restart(); });
    update();
    ASSERT_EQ(mouse->selected(), target);

    theHeard.clear();
    stdoutOf([&] { mouse->restart(); });
    EXPECT_TRUE(theHeard.empty());
    EXPECT_EQ(mouse->selected(), nullptr);
    EXPECT_FALSE(target->isSelected());
    EXPECT_EQ(mouseHighlightVector().x, 1.0f);

    update();
    ASSERT_EQ(mouse->selected(), target);
    theHeard.clear();
    // The actor leaves: unregistered and detached, its last reference the level's.
    eRef<Actor> keep(target);
    target->unregisterObject();
    scene->detachChild(target);
    // TearDown runs after keep has let go of the actor, so made must not still hold the plain
    // pointer.
    made.erase(std::find(made.begin(), made.end(), target));
    EXPECT_EQ(mouse->selected(), nullptr);
    update();
    EXPECT_TRUE(theHeard.empty());
}

// The colours the shader factory was handed for the selection, in order.
class ColourShaders : public eShaderFactory {
public:
    void load() override {}
    eShaderDesc* find(const char*) override { return nullptr; }
    eShaderDesc* getDefault() override { return nullptr; }
    void setBlurAmount(float) override {}
    void setSelected(bool) override {}
    void setSelectionColor(float red, float green, float blue) override {
        // Channels are cut to whole numbers and joined as digits, so green (0, 1, 0) becomes
        // "010".
        colours.push_back(std::to_string(int(red)) + std::to_string(int(green)) + std::to_string(int(blue)));
    }
    std::vector<std::string> colours;
};

// The highlight is drawn: every update hands the shader factory green for the selected actor,
// which the actor shows while it is selected; restart hands it the plain colour.
TEST_F(MouseTest, TheSelectionIsDrawnInTheHighlightColourUntilRestart) {
    eRef<ColourShaders> shaders(new ColourShaders);
    eShaderFactory::instance = shaders.get();
    Actor* target = actor("target", "Target");
    addSquare(target, 500.0f);
    stdoutOf([&] { mouse->restart(); });
    update();
    update();
    EXPECT_TRUE(target->isSelected());
    stdoutOf([&] { mouse->restart(); });
    // Traced in order: the first restart gives 100, the two updates give 010 apiece although the
    // selection stays the same, and the second restart gives 100.
    EXPECT_EQ(shaders->colours, (std::vector<std::string>{"100", "010", "010", "100"}));
    EXPECT_FALSE(target->isSelected());
    // The instance pointer outlives the test, so it is cleared before shaders releases the
    // factory.
    eShaderFactory::instance = nullptr;
}

TEST_F(MouseTest, DisabledSteeringDropsTheSelectionUnlessForced) {
    Actor* target = actor("target", "Target");
    addSquare(target, 500.0f);
    stdoutOf([&] { mouse->restart(); });
    update();
    ASSERT_EQ(mouse->selected(), target);
    pad->steeringDisabled = true;
    theHeard.clear();
    update();
    EXPECT_EQ(theHeard, std::vector<std::string>{"target.mouseDeselected"});
    // Steering stays disabled here, so the renewed selection comes from the force flag alone.
    mouse->setForceActive(true);
    update();
    EXPECT_EQ(mouse->selected(), target);
}

// Needs no fixture: the owner is a plain actor and setPad is left out, which is enough to make
// begin report the failure.
TEST(MouseBegin, WithoutAPadGadgetIsFatal) {
    QuietFatalReports quiet;
    eRef<Actor> owner(new Actor);
    eRef<eMouseInteraction> mouse(new eMouseInteraction);
    std::string message = fatalMessage([&] { mouse->begin(owner.get(), nullptr); });
    EXPECT_NE(message.find("Need ePadGadget..."), std::string::npos) << message;
}

} // namespace

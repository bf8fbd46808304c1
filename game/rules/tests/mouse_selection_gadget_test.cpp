#include "engine/render/draw_context.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "game/rules/mouse_selection_gadget.h"
#include "game/rules/tests/gadget_test_support.h"
#include "lang/math/matrix4.h"

#include <cmath>

namespace {

eObserver* theObserver = nullptr;

// The viewer stands at the origin looking along +y with a 90 degree view: a point (x, y, z) in
// front lands at normalised (x / y, z / y).
class Selection : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        resetPads();
        observer = new eObserver;
        theObserver = observer;
        setObserverLookup([]() { return theObserver; });
        eMatrix4 projection = eMatrix4::identity();
        for (float& m : projection.m)
            m = 0.0f;
        projection.m[0 * 4 + 0] = 1.0f; // x -> clip x
        projection.m[2 * 4 + 1] = 1.0f; // z -> clip y
        projection.m[1 * 4 + 3] = 1.0f; // y -> clip w
        saved = lastProjection();
        setLastProjection(projection);
        script = new Script(eString("selector"));
        slot = script->declareGadget(script, eString("select"), &eMouseSelectionGadget::typeInfo);
        actor = makeActor(script, "selector");
        gadget = static_cast<eMouseSelectionGadget*>(actor->gadget(slot));
    }
    void TearDown() override {
        if (gadget->owner())
            gadget->end(actor, script);
        setLastProjection(saved);
        setObserverLookup(nullptr);
        theObserver = nullptr;
        observer = nullptr;
        resetPads();
        SceneFixture::TearDown();
    }
    bool selectedWithPointerAt(float x, float y, const ePoint3& centre, float radius) {
        getPad(0)->current.pointerX = x;
        getPad(0)->current.pointerY = y;
        return gadget->isSphereSelected(centre, radius);
    }

    eRef<eObserver> observer;
    eMatrix4 saved;
    eRef<Script> script;
    int slot = 0;
    EventActor* actor = nullptr;
    eMouseSelectionGadget* gadget = nullptr;
};

TEST_F(Selection, ThePointerMustLieWithinTheSpheresScreenCircle) {
    struct Case {
        const char* what;
        float x, y;
        ePoint3 centre;
        float radius;
        bool selected;
    };
    // A sphere of radius 32 at depth 128 straight ahead: its circle has the screen's centre and
    // an eighth of the screen's width as radius. The viewer's position only orients the rim
    // points; it stands level with each sphere's centre, so they lie along x and z.
    const ePoint3 ahead(0.0f, 128.0f, 0.0f);
    const Case cases[] = {
        {"centre", 0.5f, 0.5f, ahead, 32.0f, true},
        {"on the rim, right", 0.625f, 0.5f, ahead, 32.0f, true},
        {"on the rim, left", 0.375f, 0.5f, ahead, 32.0f, true},
        {"just outside the rim", 0.6251f, 0.5f, ahead, 32.0f, false},
        {"far off", 0.9f, 0.9f, ahead, 32.0f, false},
        {"behind the viewer", 0.5f, 0.5f, ePoint3(0.0f, -128.0f, 0.0f), 32.0f, false},
        {"centre beyond twice the screen", 1.0f, 0.5f, ePoint3(384.0f, 128.0f, 0.0f), 500.0f, false},
        // At x 0.95 the right rim point is off the screen; the left one gives the circle.
        {"rim from the second point, inside", 0.93f, 0.5f, ePoint3(121.6f, 128.0f, 0.0f), 12.8f, true},
        {"rim from the second point, outside", 0.92f, 0.5f, ePoint3(121.6f, 128.0f, 0.0f), 12.8f, false},
        {"every rim point off the screen", 1.0f, 0.5f, ePoint3(192.0f, 128.0f, 0.0f), 1.0f, false},
    };
    gadget->begin(actor, script);
    for (const Case& c : cases) {
        observer->placeAt(ePoint3(c.centre.x, 0.0f, c.centre.z), eQuat::identity());
        EXPECT_EQ(selectedWithPointerAt(c.x, c.y, c.centre, c.radius), c.selected) << c.what;
    }
}

TEST_F(Selection, AnyLineOfSightGivesAFiniteCircle) {
    struct Case {
        ePoint3 eye;
        ePoint3 centre;
        float radius; // 0: any finite positive radius
    };
    // The rim direction is built from the line of sight; equal components take the fallback.
    const Case cases[] = {
        {ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 128.0f, 0.0f), virtualScreenWidth() / 32.0f},
        {ePoint3(0.0f, 0.0f, 0.0f), ePoint3(20.0f, 128.0f, 10.0f), 0.0f},
        {ePoint3(-128.0f, 0.0f, -128.0f), ePoint3(0.0f, 128.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << " from " << c.eye.x);
        ePoint3 screen;
        float radius = -1.0f;
        ASSERT_TRUE(eMouseSelectionGadget::screenCircle(c.eye, c.centre, 8.0f, screen, radius));
        ePoint3 expected = c.centre;
        ASSERT_TRUE(projectToScreen(expected, 2.0f));
        EXPECT_EQ(screen, expected);
        EXPECT_TRUE(std::isfinite(radius));
        if (c.radius > 0.0f)
            EXPECT_NEAR(radius, c.radius, 1e-3f * c.radius);
        else
            EXPECT_GT(radius, 0.0f);
    }
}

TEST_F(Selection, NothingSelectsWithoutAViewer) {
    gadget->begin(actor, script);
    setObserverLookup(nullptr);
    EXPECT_FALSE(selectedWithPointerAt(0.5f, 0.5f, ePoint3(0.0f, 128.0f, 0.0f), 32.0f));
}

TEST_F(Selection, TheParentIsTheNamedSceneNodeElseTheOwnerAndRestartClearsTheFlag) {
    eTransform* stall = place("stall", 0.0f, 0.0f);
    struct Case {
        const char* parentName;
        eNode* parent;
    };
    const Case cases[] = {{"", actor}, {"stall", stall}, {"nowhere", nullptr}};
    for (const Case& c : cases) {
        gadget->parentName = eString(c.parentName);
        gadget->begin(actor, script);
        EXPECT_EQ(gadget->parentNode(), c.parent) << c.parentName;
        gadget->restart();
        EXPECT_FALSE(gadget->isSelected());
        gadget->end(actor, script);
    }
}

} // namespace

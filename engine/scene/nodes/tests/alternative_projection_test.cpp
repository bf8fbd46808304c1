// Groups with a projection of their own: the clip distances and field of view the children are
// drawn with, the observer given back exactly, orthographic observers, and the depth states a
// depthless group leaves behind.
#include "engine/scene/core/observer.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/alternative_projection.h"
#include "engine/scene/nodes/recording_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AlternativeProjectionTest : public SceneTest {};

// Writes down the projection it is drawn under.
class ProjectionProbe : public eNode {
public:
    void draw(eSceneDraw& context) override {
        seen.push_back(std::to_string(int(context.observer->getNear())) + " " +
                       std::to_string(int(context.observer->getFar())) + " " +
                       std::to_string(int(context.observer->getFov())));
        nesting = context.alternativeProjections;
    }
    std::vector<std::string> seen;
    int nesting = -1;
};

class DepthRecorder : public eDepthStateLink {
public:
    void setDepthState(bool test, bool write, int compare) override {
        calls.push_back(std::string(test ? "test" : "-") + (write ? " write " : " - ") +
                        std::to_string(compare));
    }
    void clearDepthBuffer() override { calls.push_back("clear"); }
    std::vector<std::string> calls;
};

TEST_F(AlternativeProjectionTest, ChildrenDrawUnderTheGroupsClipDistances) {
    struct Case {
        const char* what;
        void (*setUp)(eAlternativeProjection&);
        const char* expected;
    };
    const Case cases[] = {
        {"defaults: the observer's near and field of view, far 100000", [](eAlternativeProjection&) {},
         "10 100000 60"},
        {"own near, far and field of view",
         [](eAlternativeProjection& g) {
             g.setProjectionNear(50.0f);
             g.setProjectionFar(250000.0f);
             g.setProjectionFov(30.0f);
         },
         "50 250000 30"},
    };
    for (const Case& c : cases) {
        eRef<eObserver> observer(new eObserver());
        observer->setNearFar(10.0f, 5000.0f);
        observer->setFov(60.0f);
        eRef<eRecordingDraw> draw(new eRecordingDraw());
        draw->observer = observer.get();
        eRef<eAlternativeProjection> group(new eAlternativeProjection());
        c.setUp(*group);
        draw->drawPassMask = 0;
        auto* probe = new ProjectionProbe();
        probe->setFlags(eNode::NO_VFC, true);
        group->attachChild(probe);
        group->draw(*draw);
        ASSERT_EQ(probe->seen.size(), 1u) << c.what;
        EXPECT_EQ(probe->seen[0], c.expected) << c.what;
        // Depth drawn under another projection cannot be placed in the view's.
        EXPECT_EQ(probe->nesting, 1) << c.what;
        EXPECT_EQ(draw->alternativeProjections, 0) << c.what;
        EXPECT_EQ(observer->getNear(), 10.0f) << c.what;
        EXPECT_EQ(observer->getFar(), 5000.0f) << c.what;
        EXPECT_EQ(observer->getFov(), 60.0f) << c.what;
        // The projection loaded for the children, then the observer's again.
        const std::string text = draw->text();
        EXPECT_NE(text.find(std::string("..") + (c.setUp == cases[0].setUp ? "100000" : "250000")),
                  std::string::npos)
            << text;
        EXPECT_NE(text.rfind("perspective 60 degrees"), std::string::npos) << text;
    }

    // An orthographic observer keeps its shape: no field of view is given to it.
    eRef<eObserver> ortho(new eObserver());
    ortho->setOrtho(-100.0f, 100.0f, -75.0f, 75.0f);
    eRef<eRecordingDraw> draw(new eRecordingDraw());
    draw->observer = ortho.get();
    eRef<eAlternativeProjection> group(new eAlternativeProjection());
    group->setProjectionFov(30.0f);
    group->draw(*draw);
    EXPECT_TRUE(ortho->isOrtho());
    EXPECT_EQ(draw->text().find("perspective"), std::string::npos) << draw->text();
}

TEST_F(AlternativeProjectionTest, DepthlessGroupsLeaveTheDepthStatesOn) {
    DepthRecorder recorder;
    setDepthStateLink(&recorder);
    eRef<eObserver> observer(new eObserver());
    eRef<eRecordingDraw> draw(new eRecordingDraw());
    draw->observer = observer.get();
    eRef<eDepthless> group(new eDepthless());
    group->setClearDepth();
    group->draw(*draw);
    setDepthStateLink(nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"- - 8", "clear", "test write 4"}));
}

} // namespace

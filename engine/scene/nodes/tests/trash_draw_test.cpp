/*
 * Checks what drawTrash sends to the context and the text it returns. The list theTrash and the
 * debug key counts are global, so each test ends by emptying the list, hiding its categories and
 * clearing key Z.
 */
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/trash_draw.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

namespace {

class TrashDraw : public SceneTest {
protected:
    void TearDown() override {
        theTrash.clear();
        theTrash.hideAll();
        clearDebugKeyCount('Z');
        SceneTest::TearDown();
    }
};

TEST_F(TrashDraw, ShownLinesDrawInWorldSpaceAndUnseenOnesDoNot) {
    eRecordingDraw context;
    EXPECT_EQ(drawTrash(context), "");
    EXPECT_EQ(context.callCount(), 0) << "nothing shown, nothing drawn";

    theTrash.showCategory(2);
    theTrash.add(new eTrashLine(ePoint3(0, 0, 0), ePoint3(5, 0, 0), 1, 0, 0, 2));
    // In the same shown category as the line before, so it is the blend mode that keeps it out.
    auto* unseen = new eTrashLine(ePoint3(0, 0, 0), ePoint3(0, 5, 0), 0, 1, 0, 2);
    unseen->blendMode = 1;
    theTrash.add(unseen);
    EXPECT_EQ(drawTrash(context), "");
    const std::string text = context.text();
    EXPECT_NE(text.find("lines of 2 vertices (1,0,0,1)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(0,1,0,1)"), std::string::npos) << text;

    // The returned text stays empty until key Z has a count; then it names the shown category.
    setDebugKeyCount('Z', 1);
    EXPECT_EQ(drawTrash(context), "theTrash: [ 2        ]");
}

} // namespace

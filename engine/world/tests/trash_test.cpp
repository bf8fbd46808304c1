/*
 * Runs the global theTrash through adding, persisting, showing and drawing, and compares the exact
 * order of the drawer calls. A recording drawer turns a whole draw into a list of words, so an
 * extra, lost or reordered call fails a test. The collection and the debug key counts outlive each
 * test, so the fixture puts them back around every one.
 */
#include "engine/world/trash.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes down every call as a word.
class Recorder : public eTrashDrawer {
public:
    void beginDebug() override { calls.push_back("begin"); }
    void setColour(const ePoint4& colour, bool blend) override {
        // Only red is recorded, in truncated tenths: 0.5 gives "colour 5" and 1.0 gives "colour
        // 10".
        calls.push_back("colour " + std::to_string(int(colour.x * 10)) + (blend ? " blend" : ""));
    }
    void setBlendMode(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void drawLine(const ePoint3& from, const ePoint3&) override {
        calls.push_back("line " + std::to_string(int(from.x)));
    }
    // Stored as a std::string copy, since draw passes text owned by a temporary.
    void printStatus(const char* text) override { calls.push_back(text); }
    std::vector<std::string> calls;
};

class Trash : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        clearDebugKeyCount('Z');
    }
    // clear drops only the shapes, so both masks have to be zeroed separately.
    static void reset() {
        theTrash.clear();
        theTrash.hideAll();
        theTrash.persistNone();
    }
    // The caller passes the new shape to theTrash, whose list reference then owns it.
    static eTrashLine* line(int x, int category, float r = 1.0f) {
        return new eTrashLine(ePoint3(float(x), 0, 0), ePoint3(0, 0, 0), r, 0, 0, category);
    }
    static std::vector<std::string> drawn() {
        Recorder recorder;
        theTrash.draw(recorder);
        return recorder.calls;
    }
};

TEST_F(Trash, ShapesLastAFrameUnlessTheirCategoryWasPersistentWhenAdded) {
    theTrash.showCategory(1);
    theTrash.add(line(1, 1));
    theTrash.persist(1);
    theTrash.add(line(2, 1));
    theTrash.add(line(3, 2));
    theTrash.unpersist(1);
    EXPECT_EQ(theTrash.frameShapeCount(), 2);
    EXPECT_EQ(theTrash.persistentShapeCount(), 1);
    // The frame's shapes first, then the kept ones; category 2 is not shown.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"begin", "colour 10", "line 1", "colour 10", "line 2"}));
    theTrash.newFrame();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"begin", "colour 10", "line 2"}));

    theTrash.persistAll();
    theTrash.add(line(4, 7));
    theTrash.persistNone();
    theTrash.addKept(line(5, 1));
    theTrash.newFrame();
    EXPECT_EQ(theTrash.persistentShapeCount(), 3);
    theTrash.clear();
    EXPECT_EQ(theTrash.persistentShapeCount(), 0);
}

TEST_F(Trash, HidingACategoryKeepsItsShapes) {
    theTrash.persistAll();
    theTrash.add(line(1, 3));
    theTrash.showCategory(3);
    theTrash.hideCategory(3);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"begin"}));
    theTrash.toggleCategory(3);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"begin", "colour 10", "line 1"}));
    // A category outside the ten reaches no mask and never draws.
    theTrash.add(line(2, 40));
    EXPECT_EQ(drawn().size(), 3u);
}

TEST_F(Trash, TranslucentAndBlendModeShapesSetTheirStateAndPutItBack) {
    theTrash.showCategory(0);
    eTrashLine* faint = line(1, 0, 0.5f);
    faint->colour.w = 0.5f;
    eTrashLine* hidden = line(2, 0);
    hidden->blendMode = 1;
    theTrash.add(faint);
    theTrash.add(hidden);
    // The second shape's mode is set after its colour and returned to 0 after its line.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"begin", "colour 5 blend", "line 1", "colour 10", "mode 1",
                                                 "line 2", "mode 0"}));
}

TEST_F(Trash, TheStatusLineShowsTheShownCategoriesWhileKeyZIsOn) {
    theTrash.showCategory(0);
    theTrash.showCategory(3);
    theTrash.showCategory(9);
    // Category 3 fills the third place, 9 the ninth and 0 the last.
    EXPECT_EQ(theTrash.statusLine(), "theTrash: [  3     90]");
    EXPECT_EQ(drawn().back(), "begin");
    setDebugKeyCount('Z', 1);
    EXPECT_EQ(drawn().back(), "theTrash: [  3     90]");
    theTrash.hideAll();
    EXPECT_EQ(drawn().back(), "theTrash: [          ]");
}

} // namespace

// The result board on a small asset of three right rows and three bottom rows: every kind of
// entry, grades in both numbering styles, both overflow warnings, entries kept until "back",
// the picture used once, and the begin-time checks of both panes; the in-race place display.
#include "data/lang.h"

#include "game/screens/position.h"
#include "game/screens/scoreboard.h"
#include "game/screens/tests/hud_screen_support.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace exui;

// Builds small scoreboard and place-display assets as text, begins the real screen classes on them
// and compares what ends up in their text and image nodes. The string builders nest: rows and icon
// areas go into one board asset, whose arguments can drop or replace a single part. The fixture
// stores the row files, begins the board and keeps pointers to its cells; its tests mostly add
// entries, show the board and send "back" to empty the list before the next case. The last three
// tests make their own hosts, because they need fonts, broken assets or the other screen.
std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

// The tags live in the global theLang, so a later test in the same run finds them already there,
// and the hasTag check adds only what is missing. A tag that already exists keeps its old text,
// while expected strings such as "1st" and "Cross opened" rely on the texts given here.
void addTags() {
    const char* const tags[][2] = {
        {"place1", "st"},
        {"place2", "nd"},
        {"place3", "rd"},
        {"placen", "th"},
        {"unlocked", "opened"},
        {"skill_increased_3", "courage up"},
        {"skill_increased_1", "speed up"},
    };
    for (const auto& tag : tags)
        if (!theLang.hasTag(tag[0]))
            theLang.addTag(tag[0], eWString(tag[1]), 0);
}

// Rows embed "ui/row.exui" (label, value, a rule and the grade) or, when short, the same
// without the grade.
std::string scoreRow(int index, bool shortRow = false) {
    // The asset is named with a backslash although putRows stores it with a forward slash, so the
    // tests depend on the lookup treating both alike.
    return "<item value=\"eUIXrefNode\">" + prop("_name", "string", "row" + std::to_string(index)) +
           prop("_asset", "objectRef", shortRow ? "ui\\short_row.exui" : "ui\\row.exui") + "</item>";
}

// The order of the cells matters: the fixture takes children 0, 1 and 3 as label, value and grade,
// and the image at 2 holds the place between. The short row ends at child 2, which one of the
// begin-time cases needs.
void putRows(const MediaFolder& media) {
    media.put("ui/row.exui",
              asset(area("cells", text("label") + text("value") + image("gap") + text("grade")), ""));
    media.put("ui/short_row.exui", asset(area("cells", text("label") + text("value") + image("gap")), ""));
}

// Only the image at index 3 is named "tint", so an area made with three children has none.
std::string iconArea(int index, int children) {
    std::string items;
    for (int i = 0; i < children; ++i)
        items += image(i == 3 ? "tint" : "part");
    return area(("icon" + std::to_string(index)).c_str(), items);
}

// The defaults give a complete board; each argument spoils one thing. shortIcon is a child index
// of the bottom pane, not an icon number: 4 means the second icon area, because the notes take
// children 0 to 2. An empty row1 leaves the normal row in place.
std::string boardAsset(int rows = 3, int bottomChildren = 6, int shortIcon = -1,
                       const std::string& row1 = "") {
    std::string right;
    for (int i = 0; i < rows; ++i)
        right += i == 1 && !row1.empty() ? row1 : scoreRow(i);
    std::string bottom;
    for (int i = 0; i < bottomChildren; ++i)
        bottom += i < 3 ? text(("note" + std::to_string(i)).c_str()) : iconArea(i, i == shortIcon ? 3 : 4);
    // The blends address nodes by position: "show" works on the board area and "show_back" on its
    // first child, the image. Putting another node before "img" would silently move the second
    // blend to it.
    return asset(area("board", image("img") + text("title") + area("scores.content", right) +
                                   area("bottomPane.content", bottom)),
                 blend("show", "$._nodes[0]", 4.0f) + blend("show_back", "$._nodes[0]._nodes[0]", 4.0f));
}

// Carries the role number in the red channel, so that a test can read back which role the board
// asked for: role 167 gives red 7 and role 161 gives red 1.
ePoint3 roleColour(int role) {
    return ePoint3(float(role - 160), 0.0f, 0.5f);
}

// Begins a fresh board for each test and resolves its cells once, so the tests can look at plain
// text areas and images instead of walking the node tree.
class Scoreboard : public ::testing::Test {
protected:
    void SetUp() override {
        addTags();
        setRoleColourLink(&roleColour);
        // The row files have to be in the media folder before begin, which checks the rows'
        // embedded assets.
        putRows(host.media);
        board = host.begin();
        auto* right = static_cast<eUIArrayArea*>(board->getNode("scores.content"));
        auto* bottom = static_cast<eUIArrayArea*>(board->getNode("bottomPane.content"));
        for (int i = 0; i < 3; ++i) {
            // A row is only a reference node; its cells hang under the first root node of the
            // asset it embeds, so they are not children of the row itself.
            eUINode* cells = static_cast<eUIXrefNode*>(right->child(i))->asset()->root(0);
            label[i] = static_cast<eUITextArea*>(cells->child(0));
            value[i] = static_cast<eUITextArea*>(cells->child(1));
            grade[i] = static_cast<eUITextArea*>(cells->child(3));
            note[i] = static_cast<eUITextArea*>(bottom->child(i));
            // The bottom pane keeps its three texts first and the icon areas after them, so row i
            // owns children i and 3 + i.
            icon[i] = bottom->child(3 + i);
            tint[i] = static_cast<eUIImage*>(icon[i]->child(3));
        }
    }
    // The colour link and the language are global and would otherwise leak into later tests. The
    // added tags are left in place.
    void TearDown() override {
        setRoleColourLink(nullptr);
        theLang.langID = "en";
    }
    // Shows the entries and returns what was printed.
    std::string show(std::initializer_list<eScoreEntry> entries) {
        // Entries are added outside the capture, so the returned text holds only what building the
        // board prints.
        for (const eScoreEntry& entry : entries)
            board->addScore(entry.text, entry.kind, entry.value);
        return stdoutOf([&] { board->show(true); });
    }

    // Made before SetUp runs, but only the asset text is fixed here; the board itself appears with
    // host.begin().
    ScreenHost<eUIScoreboard> host{boardAsset()};
    eUIScoreboard* board = nullptr;
    // These pointers refer to nodes inside the begun board and are not owned here. Index i is the
    // row in its pane.
    eUITextArea* label[3] = {};
    eUITextArea* value[3] = {};
    eUITextArea* grade[3] = {};
    eUITextArea* note[3] = {};
    eUINode* icon[3] = {};
    eUIImage* tint[3] = {};
};

TEST_F(Scoreboard, EachKindFillsItsRow) {
    using S = eUIScoreboard;
    const ePoint3 white(1.0f, 1.0f, 1.0f);
    struct Right {
        eScoreEntry entry;
        const char* label;
        const char* value;
        float labelSize;
        ePoint3 colour;
    };
    // The time counts 30 units to the second: 5415 / 30 = 180.5 s, shown as 03:00.50. A number
    // loses its fraction, so 4.9 becomes 4. Place 11 must read 11th, not 11st, and gets no medal
    // colour. The 7 given to the label and the heading must not appear anywhere.
    const Right rights[] = {
        {{eWString("Time"), S::TIME, 5415.0f}, "Time", "03:00.50", 0.6f, white},
        {{eWString("Faults"), S::NUMBER, 4.9f}, "Faults", "4", 0.6f, white},
        {{eWString("Place"), S::PLACE, 1.0f}, "Place", "1st", 0.6f, {0.918f, 0.886f, 0.0f}},
        {{eWString("Place"), S::PLACE, 2.0f}, "Place", "2nd", 0.6f, {0.801f, 0.81f, 0.88f}},
        {{eWString("Place"), S::PLACE, 3.0f}, "Place", "3rd", 0.6f, {0.65f, 0.49f, 0.24f}},
        {{eWString("Place"), S::PLACE, 11.0f}, "Place", "11th", 0.6f, white},
        {{eWString("Jumping"), S::LABEL, 7.0f}, "Jumping", "", 0.6f, white},
        {{eWString("Round"), S::HEADING, 7.0f}, "Round", "", 0.4f, white},
    };
    for (const Right& r : rights) {
        // Leaves a text in the grade cell, so that the check below proves the build clears it
        // rather than finding it empty from the start.
        grade[0]->setText(eWString("old"));
        show({r.entry});
        EXPECT_EQ(narrow(label[0]->getText()), r.label);
        EXPECT_EQ(narrow(value[0]->getText()), r.value) << r.label;
        EXPECT_EQ(narrow(grade[0]->getText()), "") << "the grade column is cleared";
        EXPECT_FLOAT_EQ(label[0]->_fontSize, r.labelSize);
        for (eUITextArea* cell : {label[0], value[0]})
            EXPECT_TRUE(cell->_fontColor == r.colour) << r.label << " " << r.value;
        EXPECT_EQ(narrow(label[1]->getText()), "") << "unused rows are emptied";
        // Without this the entry would stay in the list and the next case would land in row 1
        // instead of row 0.
        board->processAction("back");
    }

    struct Bottom {
        eScoreEntry entry;
        const char* text;
        float x;
        float iconBlend;
        ePoint3 tint;
    };
    // The skill values fit a k of a fifth with the fraction dropped: 10 gives 2, 19.9 gives 3.98
    // and so 3, 40 gives 8. An icon pushes the text 35 units to the right; rows without one start
    // at 0.
    const Bottom bottoms[] = {
        // k = 2 and k = 3 pick the roles 167 and 161; k = 8 keeps the text and tints black.
        {{eWString("skill"), S::SKILL_INCREASE, 10.0f}, "courage up", 35.0f, 1.0f, {7.0f, 0.0f, 0.5f}},
        {{eWString("skill"), S::SKILL_INCREASE, 19.9f}, "speed up", 35.0f, 1.0f, {1.0f, 0.0f, 0.5f}},
        {{eWString("skill"), S::SKILL_INCREASE, 40.0f}, "skill", 35.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
        {{eWString("Cross"), S::UNLOCKED, 0.0f}, "Cross opened", 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}},
        {{eWString("Well done"), S::NOTE, 0.0f}, "Well done", 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}},
    };
    for (const Bottom& b : bottoms) {
        tint[0]->setColor(1.0f, 1.0f, 1.0f);
        // The leading note takes row 0, so the entry under test lands in row 1 and its position
        // shows the row offset as well.
        show({{eWString("first"), S::NOTE, 0.0f}, b.entry});
        EXPECT_EQ(narrow(note[1]->getText()), b.text);
        EXPECT_EQ(note[1]->_leftTop.x, b.x);
        EXPECT_EQ(note[1]->_leftTop.y, 30.0f) << "the second bottom row";
        EXPECT_EQ(icon[1]->_blend, b.iconBlend);
        // The tint matters only while the icon is visible, so rows with a hidden icon are not
        // compared.
        if (b.iconBlend == 1.0f) {
            EXPECT_TRUE(tint[1]->_color == b.tint) << b.text;
        }
        EXPECT_EQ(narrow(note[2]->getText()), "") << "the last row is emptied";
        EXPECT_EQ(icon[2]->_blend, 0.0f);
        board->processAction("back");
    }

    // An entry of an unknown kind is left out of both panes and does not stop the program.
    show({{eWString("ignored"), 9, 1.0f}});
    EXPECT_EQ(narrow(label[0]->getText()), "");
    EXPECT_EQ(narrow(note[0]->getText()), "");
}

TEST_F(Scoreboard, GradesFollowTheLanguageAndAnUnknownValueKeepsTheColumn) {
    struct Case {
        float value;
        const char* de;
        const char* other;
        float red, green;
    };
    // Red climbs while the value falls from 100 to 50, then green drops: red is (100 - value) / 50
    // and green is value / 50, both held at 1. For 80 that gives 0.4 and 1, for 30 it gives 1 and
    // 0.6. Outside German, both 10 and 0 are a plain F.
    const Case cases[] = {
        {100.0f, "1+", "A+", 0.0f, 1.0f}, {90.0f, "1", "A", 0.2f, 1.0f},   {80.0f, "2+", "B+", 0.4f, 1.0f},
        {70.0f, "2", "B", 0.6f, 1.0f},    {60.0f, "3+", "C+", 0.8f, 1.0f}, {50.0f, "3", "C", 1.0f, 1.0f},
        {40.0f, "4+", "D+", 1.0f, 0.8f},  {30.0f, "4", "D", 1.0f, 0.6f},   {20.0f, "5+", "F+", 1.0f, 0.4f},
        {10.0f, "5", "F", 1.0f, 0.2f},    {0.0f, "6", "F", 1.0f, 0.0f},
    };
    for (const char* language : {"de", "en"}) {
        // Changing the language after begin is enough, because the board picks the numbering style
        // when it is built.
        theLang.langID = language;
        for (const Case& c : cases) {
            show({{eWString("x"), eUIScoreboard::GRADE, c.value}});
            bool de = std::string(language) == "de";
            EXPECT_EQ(narrow(grade[0]->getText()), de ? c.de : c.other) << c.value;
            EXPECT_TRUE(grade[0]->_fontColor == ePoint3(c.red, c.green, 0.0f)) << c.value;
            EXPECT_EQ(narrow(label[0]->getText()), "");
            board->processAction("back");
        }
    }
    // 75 is no grade: row 0 keeps the grade that was shown there, and the time takes row 1.
    show({{eWString("x"), eUIScoreboard::GRADE, 60.0f}});
    board->processAction("back");
    show({{eWString("x"), eUIScoreboard::GRADE, 75.0f}, {eWString("Time"), eUIScoreboard::TIME, 30.0f}});
    EXPECT_EQ(narrow(grade[0]->getText()), "C+");
    EXPECT_EQ(narrow(value[1]->getText()), "00:01.00");
}

// Each pane counts its own entries against its three rows. The fourth entry is dropped with a
// warning, the first three stay, and the other pane must not be mentioned.
TEST_F(Scoreboard, TooManyEntriesWarnForEachPaneAndShowOnlyThree) {
    std::string out = show({{eWString("a"), eUIScoreboard::LABEL, 0.0f},
                            {eWString("b"), eUIScoreboard::LABEL, 0.0f},
                            {eWString("c"), eUIScoreboard::LABEL, 0.0f},
                            {eWString("d"), eUIScoreboard::LABEL, 0.0f}});
    EXPECT_NE(out.find("WARNING: Too many items in right pane of Scoreboard, some of those items may not be "
                       "displayed"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("bottom pane"), std::string::npos);
    EXPECT_EQ(narrow(label[2]->getText()), "c");
    board->processAction("back");

    // The fourth entry is of another kind on purpose: notes and unlocked items share the same
    // bottom rows and are counted together.
    out = show({{eWString("1"), eUIScoreboard::NOTE, 0.0f},
                {eWString("2"), eUIScoreboard::NOTE, 0.0f},
                {eWString("3"), eUIScoreboard::NOTE, 0.0f},
                {eWString("4"), eUIScoreboard::UNLOCKED, 0.0f}});
    EXPECT_NE(out.find("WARNING: Too many items in bottom pane of Scoreboard"), std::string::npos) << out;
    EXPECT_EQ(out.find("right pane"), std::string::npos);
    EXPECT_EQ(narrow(note[2]->getText()), "3");
}

// Only the "back" action empties the list; clear and restart must leave it alone, so entries added
// before a restart still reach the board. The action also stays readable through getActionID after
// the board has handled it.
TEST_F(Scoreboard, EntriesStayThroughClearAndRestartUntilBack) {
    board->addScore(eWString("a"), eUIScoreboard::LABEL, 0.0f);
    board->clear();
    board->restart();
    EXPECT_EQ(board->scores().count(), 1);
    board->show(true);
    board->show(true);
    EXPECT_EQ(narrow(label[0]->getText()), "a") << "a second show builds the same board";
    board->processAction("back");
    EXPECT_EQ(board->scores().count(), 0);
    EXPECT_EQ(board->getActionID(), "back") << "the action goes on to the script";
}

TEST_F(Scoreboard, APictureIsShownByTheBuildAfterItWasSetOnly) {
    // A 2 x 2 picture.
    static const std::uint8_t FACE[] = {0, 0,   2, 0, 0,   0,    0,   0,   0,   0,   0, 0,
                                        2, 0,   2, 0, 32,  0x28, 255, 0,   0,   255, 0, 255,
                                        0, 255, 0, 0, 255, 255,  255, 255, 255, 128};
    // Storing the file after begin is early enough, because the board is told the picture's name
    // only afterwards.
    host.media.put("ui/picture.tga", FACE, sizeof(FACE));
    auto* img = static_cast<eUIImage*>(board->getNode("img"));
    board->setBitmap(eString("ui\\picture.tga"));
    board->show(true);
    EXPECT_NE(img->getBitmap(), nullptr);
    // No setBitmap comes before this second build, so the image has to end up without a bitmap
    // instead of keeping the earlier one.
    board->show(true);
    EXPECT_EQ(img->getBitmap(), nullptr) << "the name is used up by the first build";
}

// Needs loaded fonts, since line breaking depends on the width of the text; that is why this test
// does not use the fixture. A wrapped heading occupies its own row and the one below, so the next
// entry moves to row 2.
TEST(ScoreboardHeading, AHeadingThatWrapsTakesTwoRows) {
    registerScreenTestClasses();
    loadFonts(1);
    ScreenHost<eUIScoreboard> host{boardAsset()};
    putRows(host.media);
    eUIScoreboard* board = host.begin();
    // Fills rows 0 and 1 first, so that a leftover text in the row under the heading would be
    // noticed.
    board->addScore(eWString("old"), eUIScoreboard::LABEL, 0.0f);
    board->addScore(eWString("old"), eUIScoreboard::LABEL, 0.0f);
    board->show(true);
    board->processAction("back");
    board->addScore(eWString("A heading long enough to need a second line in a row that is only a hundred "
                             "and twenty units wide"),
                    eUIScoreboard::HEADING, 0.0f);
    board->addScore(eWString("next"), eUIScoreboard::LABEL, 0.0f);
    board->show(true);
    eUINode* rows = board->getNode("scores.content");
    auto cell = [&](int row) {
        return static_cast<eUITextArea*>(
            static_cast<eUIXrefNode*>(rows->child(row))->asset()->root(0)->child(0));
    };
    // If the heading fitted on one line the checks below would say nothing about wrapping, so the
    // test ends here in that case.
    ASSERT_GT(cell(0)->lines().count(), 1);
    EXPECT_EQ(narrow(cell(1)->getText()), "") << "the row under the heading keeps nothing of the last board";
    EXPECT_EQ(narrow(cell(2)->getText()), "next");
    releaseFonts();
}

// Each case breaks one part of the board and expects begin to stop with a message that names it.
TEST(ScoreboardAsset, BeginStopsNamingTheRowOrChildThatIsMissing) {
    const std::string noGrade = scoreRow(1, true);
    struct Case {
        std::string asset;
        const char* message;
    };
    // With two rows, index 2 is the first one missing. Five bottom children end at index 4, so
    // child 5, icon area 5 - 3 = 2, is absent. A shortIcon of 4 gives that area only images 0 to 2
    // and hence no fourth child.
    const Case cases[] = {
        {boardAsset(2), "\"scores.content\" has no row 2"},
        {boardAsset(3, 6, -1, text("row1")), "\"scores.content\" row 1 embeds no asset"},
        {boardAsset(3, 6, -1, noGrade), "\"scores.content\" row 1: child 3 of its asset's first root node"},
        {boardAsset(3, 5), "\"bottomPane.content\" has no icon area 2 (child 5)"},
        {boardAsset(3, 6, 4), "\"bottomPane.content\" child 4: its fourth child is not an image"},
    };
    QuietFatalReports quiet;
    for (const Case& c : cases) {
        // A new host for every case, because the stopped begin leaves the previous board half set
        // up.
        ScreenHost<eUIScoreboard> host{c.asset};
        putRows(host.media);
        std::string message = fatalMessage([&] { host.begin(); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

const std::string POSITION_ASSET = asset(area("position", text("position.txt")), "");

TEST(Position, ShowsThePlaceWithItsEndingFromGreenToRed) {
    addTags();
    ScreenHost<eUIPosition> host{POSITION_ASSET};
    eUIPosition* position = host.begin();
    auto* text = static_cast<eUITextArea*>(position->getNode("position.txt"));
    EXPECT_EQ(position->getPosition(), 0);
    struct Case {
        int place;
        const char* text;
        ePoint3 colour;
    };
    // Place 0 gets no special treatment: it takes the general ending and the same red as place 11.
    const Case cases[] = {
        {1, "1st", {0.0f, 1.0f, 0.0f}},   {2, "2nd", {0.5f, 1.0f, 0.0f}}, {3, "3rd", {1.0f, 0.5f, 0.0f}},
        {11, "11th", {1.0f, 0.0f, 0.0f}}, {0, "0th", {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        position->setPosition(c.place, 12);
        EXPECT_EQ(narrow(text->getText()), c.text);
        EXPECT_TRUE(text->_fontColor == c.colour) << c.place;
        EXPECT_EQ(position->getPosition(), c.place);
    }
    // The loop ended with place 0, so a different place is set first; otherwise a restart that
    // reset the number could not be told from one that keeps it.
    position->setPosition(2, 12);
    position->restart();
    EXPECT_EQ(narrow(text->getText()), "");
    EXPECT_EQ(position->getPosition(), 2) << "restart keeps the place";
}

} // namespace

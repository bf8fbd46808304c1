/*
 * Shows a results board that is filled in two stages: addScore only collects entries, and
 * show(true) lays them out through build. Each entry's kind sends it to the right pane, with
 * grade, label and value columns, or to the bottom pane, with an icon and a text. begin checks the
 * asset's whole structure first, and the row accessors then use it without further tests. Rows are
 * reused between builds, so each build must also reset the ones it does not fill. The "back"
 * action hides the board and empties the collected entries.
 */
#include "game/screens/scoreboard.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/window/pads.h"
#include "game/rules/mission_manager.h"
#include "game/screens/position.h"
#include "game/screens/timer.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <iostream>
#include <iterator>

E_TABLE_CLASS_RECORD(eUIScoreboard, eUIRoot, eCreate<eUIScoreboard>, eUIScoreboard::meta);

namespace {

// One link for all boards. While it is null, skill icons are tinted white.
eRoleColourLink roleColourLink = nullptr;

struct Grade {
    float value;
    const char* numeric;
    const char* letters;
    float red, green, blue;
};

// Looked up by exact value, so a GRADE entry has to carry one of these multiples of ten. An entry
// of 85 would match no line.
constexpr Grade GRADES[] = {
    {100.0f, "1+", "A+", 0.0f, 1.0f, 0.0f}, {90.0f, "1", "A", 0.2f, 1.0f, 0.0f},
    {80.0f, "2+", "B+", 0.4f, 1.0f, 0.0f},  {70.0f, "2", "B", 0.6f, 1.0f, 0.0f},
    {60.0f, "3+", "C+", 0.8f, 1.0f, 0.0f},  {50.0f, "3", "C", 1.0f, 1.0f, 0.0f},
    {40.0f, "4+", "D+", 1.0f, 0.8f, 0.0f},  {30.0f, "4", "D", 1.0f, 0.6f, 0.0f},
    {20.0f, "5+", "F+", 1.0f, 0.4f, 0.0f},  {10.0f, "5", "F", 1.0f, 0.2f, 0.0f},
    {0.0f, "6", "F", 1.0f, 0.0f, 0.0f},
};

// By k = value / 5: the role whose colour tints the icon and the text that replaces the entry's.
constexpr int SKILL_ROLES[] = {165, 162, 167, 161, 164, 166, 163};
// Parallel to SKILL_ROLES: the same index picks the colour and the text, so both arrays must keep
// the same length and order.
constexpr const char* SKILL_TAGS[] = {"skill_increased_4", "skill_increased_2", "skill_increased_3",
                                      "skill_increased_1", "skill_increased_5", "skill_increased_6",
                                      "skill_increased_7"};

constexpr float PLACE_COLOURS[3][4] = {
    {0.918f, 0.886f, 0.0f, 1.0f}, {0.801f, 0.81f, 0.88f, 1.0f}, {0.65f, 0.49f, 0.24f, 1.0f}};
constexpr float WHITE[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void warn(const char* text) {
    std::cout << colorRed << "WARNING: " << text << colorEndl;
}

void paint(eUITextArea* text, const float* colour) {
    text->setColor(colour[0], colour[1], colour[2], colour[3]);
}

// Null for a missing parent, an index past the end or a child of another type, which lets
// checkRows test all three with one call. index must not be negative.
eUITextArea* textChild(eUINode* parent, int index) {
    eUINode* node = parent && index < parent->childCount() ? parent->child(index) : nullptr;
    return node && node->isKindOf(&eUITextArea::typeInfo) ? static_cast<eUITextArea*>(node) : nullptr;
}

// The array area that row's node embeds as its asset's first root node.
eUINode* embeddedRow(eUINode* row) {
    if (!row || !row->isKindOf(&eUIXrefNode::typeInfo))
        return nullptr;
    eUIAsset* asset = static_cast<eUIXrefNode*>(row)->asset();
    eUINode* root = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
    return root && root->isKindOf(&eUIArrayArea::typeInfo) ? root : nullptr;
}

} // namespace

void setRoleColourLink(eRoleColourLink link) {
    roleColourLink = link;
}

eUIScoreboard::eUIScoreboard() = default;
eUIScoreboard::~eUIScoreboard() = default;

Actor* eUIScoreboard::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // The asset has to provide these names with these types: an image, two array areas and a text
    // area.
    _img = static_cast<eUIImage*>(getNode("img"));
    _scoresContent = static_cast<eUIArrayArea*>(getNode("scores.content"));
    _bottomContent = static_cast<eUIArrayArea*>(getNode("bottomPane.content"));
    _title = static_cast<eUITextArea*>(getNode("title"));
    checkRows();
    return result;
}

void eUIScoreboard::checkRows() {
    // The board writes to every row of both panes: an asset short of one stops here, by name,
    // rather than at the first show.
    for (int i = 0; i < ROWS; ++i) {
        eUINode* row = i < _scoresContent->childCount() ? _scoresContent->child(i) : nullptr;
        if (!row)
            errorf("eUIScoreboard: \"scores.content\" has no row %i", i);
        eUINode* embedded = embeddedRow(row);
        if (!embedded)
            errorf(
                "eUIScoreboard: \"scores.content\" row %i embeds no asset whose first root node is an array "
                "area",
                i);
        // These are the columns that rightRow hands out: 0 the grade, 1 the label and 3 the value.
        // Child 2 is not used by the board and not checked.
        for (int column : {0, 1, 3})
            if (!textChild(embedded, column))
                errorf("eUIScoreboard: \"scores.content\" row %i: child %i of its asset's first root node is "
                       "not a text area",
                       i, column);
    }
    for (int i = 0; i < ROWS; ++i) {
        if (!textChild(_bottomContent.get(), i))
            errorf("eUIScoreboard: \"bottomPane.content\" child %i is not a text area", i);
        // The bottom pane holds its texts as children 0 to ROWS - 1 and the icon areas after them,
        // so row i pairs child i with child ROWS + i.
        int index = ROWS + i;
        eUINode* icon = index < _bottomContent->childCount() ? _bottomContent->child(index) : nullptr;
        if (!icon)
            errorf("eUIScoreboard: \"bottomPane.content\" has no icon area %i (child %i)", i, index);
        eUINode* tint = icon->childCount() > 3 ? icon->child(3) : nullptr;
        if (!tint || !tint->isKindOf(&eUIImage::typeInfo))
            errorf("eUIScoreboard: \"bottomPane.content\" child %i: its fourth child is not an image", index);
    }
}

// Relies on checkRows: embeddedRow and textChild can return null, but not for a row below ROWS
// that passed the check.
eUIScoreboard::RightRow eUIScoreboard::rightRow(int index) const {
    eUINode* embedded = embeddedRow(_scoresContent->child(index));
    return {textChild(embedded, 0), textChild(embedded, 1), textChild(embedded, 3)};
}

// The cast of the icon's fourth child is covered by the type test in checkRows.
eUIScoreboard::BottomRow eUIScoreboard::bottomRow(int index) const {
    eUINode* icon = _bottomContent->child(ROWS + index);
    return {textChild(_bottomContent.get(), index), icon, static_cast<eUIImage*>(icon->child(3))};
}

void eUIScoreboard::restart() {
    eUIRoot::restart();
    _elapsed = 0.0f;
}

void eUIScoreboard::update(eAnimate* animation) {
    eUIRoot::update(animation);
    _elapsed += animation ? animation->frameStep() : 0.0f;
    eUIAsset* asset = rootAsset();
    eUINode* first = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
    // The cursor is wanted while the first root node has any blend at all, so also during a fade
    // in or out.
    setCursorWanted(first && first->getGlobalBlend() != 0.0f);
}

void eUIScoreboard::processAction(const eString& action) {
    bool back = action == "back";
    if (back) {
        if (eUIAsset* asset = rootAsset()) {
            asset->playEffect(eString("show"), false, false);
            asset->playEffect(eString("show_back"), false, false);
        }
        // Only "back" empties the list here; show(false) keeps it, and a later show(true) would
        // lay out the same entries again.
        _scores.clear();
        resetPadPointerRequests();
    }
    eUIRoot::processAction(action);
    if (back)
        theUIDrawer.addHoldTime(4.0f);
}

// Entries have to be added before this call, since the rows are built once here and do not follow
// later additions. The title is independent and can change at any time.
void eUIScoreboard::show(bool visible) {
    if (eUIAsset* asset = rootAsset()) {
        asset->playEffect(eString("show"), visible, false);
        asset->playEffect(eString("show_back"), visible, false);
    }
    if (visible)
        build();
}

void eUIScoreboard::addScore(const eWString& text, int kind, float value) {
    _scores.push(eScoreEntry{text, kind, value});
}

void eUIScoreboard::setTitle(const eWString& text) {
    if (!_title)
        return;
    _title->setText(text);
    _title->postEdit();
}

void eUIScoreboard::build() {
    if (!_scoresContent || !_bottomContent)
        return;
    // Both counters run on past ROWS, so that entries which no longer fit are still counted and
    // the warnings below can tell.
    int right = 0;
    int bottom = 0;
    for (const eScoreEntry& entry : _scores) {
        switch (entry.kind) {
        case SKILL_INCREASE:
        case UNLOCKED:
        case NOTE:
            if (bottom < ROWS)
                showBottom(entry, bottom);
            ++bottom;
            break;
        case TIME:
        case NUMBER:
        case PLACE:
        case LABEL:
        case HEADING:
        case GRADE:
            if (right >= ROWS) {
                ++right;
                break;
            }
            // A heading that wraps onto two lines uses up two rows: after one in row 0, the next
            // entry goes to row 2. In the last row it counts one past the end, which also triggers
            // the warning.
            if (showRight(entry, right) == 2) {
                // The heading's second line stands where the next row would: that row shows
                // nothing of an earlier build.
                if (right + 1 < ROWS)
                    clearRight(right + 1);
                ++right;
            }
            ++right;
            break;
        default:
            break;
        }
    }
    if (bottom > ROWS)
        warn("Too many items in bottom pane of Scoreboard, some of those items may not be displayed");
    if (right > ROWS)
        warn("Too many items in right pane of Scoreboard, some of those items may not be displayed");
    // Resets the rows that this build left unused, which may still hold the contents of an earlier
    // one. The text also returns to x = 0, because a skill row moves it to make room for its icon.
    for (int i = bottom; i < ROWS; ++i) {
        BottomRow row = bottomRow(i);
        row.icon->setBlend(0.0f);
        row.text->setLeftTop(ePoint2(0.0f, 30.0f * float(i)));
        row.text->setTag(eString());
    }
    for (int i = right; i < ROWS; ++i)
        clearRight(i);
    showPicture();
}

void eUIScoreboard::clearRight(int index) {
    RightRow row = rightRow(index);
    for (eUITextArea* text : {row.grade, row.label, row.value}) {
        text->setTag(eString());
        paint(text, WHITE);
    }
}

// Fills one row and returns how many rows it takes up, which is 2 only for a heading whose label
// breaks into more than one line.
int eUIScoreboard::showRight(const eScoreEntry& entry, int index) {
    RightRow row = rightRow(index);
    const float* colour = WHITE;
    int rows = 1;
    if (entry.kind == GRADE) {
        row.label->setText(eWString());
        row.value->setTag(eString());
        for (const Grade& grade : GRADES)
            if (entry.value == grade.value) {
                // German uses the school marks from 1+ to 6, other languages the letters: a value
                // of 80 shows "2+" or "B+".
                bool numeric = theGlobalSettings.getLangID() == "de";
                row.grade->setText(eWString(numeric ? grade.numeric : grade.letters));
                row.grade->setColor(grade.red, grade.green, grade.blue, 1.0f);
            }
    } else {
        row.grade->setTag(eString());
        // Size and text must both be set before lines() is asked below, because they decide where
        // the label breaks.
        row.label->setFontSize(entry.kind == HEADING ? 0.4f : 0.6f);
        row.label->setText(entry.text);
        // Fractions are cut off, so a NUMBER of 7.8 shows 7. TIME uses the uncut value.
        int value = int(entry.value);
        switch (entry.kind) {
        case TIME:
            row.value->setText(formatUITime(entry.value));
            break;
        case NUMBER:
            row.value->setText(eWString::format("%i", value));
            break;
        case PLACE:
            row.value->setText(formatPlace(value));
            // Places 1 to 3 colour both label and value; the range test also keeps the index
            // inside PLACE_COLOURS.
            if (value >= 1 && value <= 3)
                colour = PLACE_COLOURS[value - 1];
            break;
        default:
            row.value->setTag(eString());
            if (entry.kind == HEADING && row.label->lines().count() > 1)
                rows = 2;
            break;
        }
    }
    // Painted on every call, since the row may still carry the place colour of an earlier build.
    paint(row.label, colour);
    paint(row.value, colour);
    return rows;
}

// Rows stand 30 apart, so index 2 lies at y = 60.
void eUIScoreboard::showBottom(const eScoreEntry& entry, int index) {
    BottomRow row = bottomRow(index);
    eWString text = entry.text;
    ePoint2 leftTop(0.0f, 30.0f * float(index));
    if (entry.kind == SKILL_INCREASE) {
        row.icon->setBlend(1.0f);
        // A value of 10 gives k = 2, hence role 167 and "skill_increased_3". The cast rounds
        // towards zero, so values just below 0 still give 0.
        int k = int(entry.value / 5.0f);
        ePoint3 tint(0.0f, 0.0f, 0.0f);
        // Outside the table the entry keeps its own text and the icon is tinted black.
        if (k >= 0 && k < int(std::size(SKILL_ROLES))) {
            tint = roleColourLink ? roleColourLink(SKILL_ROLES[k]) : ePoint3(1.0f, 1.0f, 1.0f);
            text = theLang.convert(SKILL_TAGS[k]);
        }
        row.tint->setColor(tint.x, tint.y, tint.z);
        leftTop.x = 35.0f;
    } else {
        row.icon->setBlend(0.0f);
        if (entry.kind == UNLOCKED)
            text += eWString(" ") + theLang.convert("unlocked");
    }
    row.text->setLeftTop(leftTop);
    row.text->setText(text);
}

// Looks the name up among the mission pictures first and treats it as a bitmap file only if that
// finds nothing.
void eUIScoreboard::showPicture() {
    if (!_img)
        return;
    eRef<eBitmap> bitmap;
    if (!_bitmapName.isEmpty()) {
        bitmap = theMissionManager.getPicture(_bitmapName);
        if (!bitmap)
            bitmap = loadSharedBitmap(_bitmapName.c_str());
    }
    // Without a name the bitmap is null, so the picture of an earlier build does not stay on the
    // board.
    _img->setBitmap(bitmap.get());
    _img->postEdit();
    // The name serves one build only: setBitmap has to be called again before each show that
    // should have a picture.
    _bitmapName = eString();
}

int eUIScoreboard::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using S = eUIScoreboard;
        // The type lists must follow the parameters of the methods in number and order.
        enumNativeMethod<S>(v, "show", &S::show, ST_VOID, {ST_BOOL});
        enumNativeMethod<S>(v, "clear", &S::clear, ST_VOID, {});
        enumNativeMethod<S>(v, "addScore", &S::addScore, ST_VOID, {ST_WSTR, ST_INT, ST_FLOAT});
        enumNativeMethod<S>(v, "setTitle", &S::setTitle, ST_VOID, {ST_WSTR});
        enumNativeMethod<S>(v, "setBitmap", &S::setBitmap, ST_VOID, {ST_STR});
    }
    return eUIRoot::meta(object, msg);
}

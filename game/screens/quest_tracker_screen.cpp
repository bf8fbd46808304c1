/*
 * Shows one quest in a panel and swaps it in two steps, so the text does not change while the
 * panel is still on view. questsChanged only notes the incoming quest's id and plays "show"
 * backwards; advance, run from each update, takes that id over once the effect has ended and has
 * fillTracker write the title, task lines and layout. After that, advance compares the live
 * counters with _counterSnapshot, rewrites changed lines and pops the panel up on enough progress.
 * begin has to come first, since it fills _taskRows and the nodes that the other methods use
 * unchecked.
 */
#include "game/screens/quest_tracker_screen.h"

#include "engine/anim/animate.h"
#include "game/framework/progress/level_list.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eUIQuestTracker, eUIRoot, eCreate<eUIQuestTracker>, eUIQuestTracker::meta);

namespace {

// values[1] of a task is the slot of a persistent float. The fraction is cut off, so 2.9 counts as
// 2.
int counterOf(const eQuest& quest, int k) {
    return int(theGame.getPersistentFloat(quest.tasks[k].values[1]));
}

// An empty text still counts as one line, which keeps the "lines - 1" in layoutTracker from going
// negative.
int lineCount(const eUITextArea* text) {
    return std::max(1, text->lines().count());
}

} // namespace

eUIQuestTracker::eUIQuestTracker() = default;

eUIQuestTracker::~eUIQuestTracker() {
    // Covers a screen destroyed without end. The comparison leaves the registration alone if
    // another listener has taken over since.
    if (theQuestTracker.listener() == this)
        theQuestTracker.setListener(nullptr);
}

// The present flag tells "no quest" apart from a quest whose id is 0, as 0 is also what gets
// stored when there is none.
const eQuest* eUIQuestTracker::questById(bool present, std::int32_t id) {
    if (!present)
        return nullptr;
    for (const eQuest& quest : theQuestTracker.quests())
        if (quest.id == id)
            return &quest;
    return nullptr;
}

const eQuest* eUIQuestTracker::shownQuest() const {
    return questById(_hasShown, _shownId);
}

Actor* eUIQuestTracker::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    theQuestTracker.setListener(this);
    // Without this a second begin would append five more rows, and the indexed ones would still
    // hold the nodes of the first.
    _taskRows.clear();
    for (int i = 0; i < ROWS; ++i) {
        TaskRow row;
        row.check = getNode(eString::format("check%d", i));
        row.task = dynamic_cast<eUITextArea*>(getNode(eString::format("task%d", i)));
        if (!row.task)
            errorf("eUIQuestTracker: \"task%d\" must be a text area", i);
        _taskRows.push_back(row);
    }
    _titleNode = dynamic_cast<eUITextArea*>(getNode("title"));
    if (!_titleNode)
        errorf("eUIQuestTracker: \"title\" must be a text area");
    _trackerNode = getNode("tracker");
    _leftTopNode = getNode("lt");
    _leftBottomNode = getNode("lb");
    _leftNode = getNode("l");
    _centreNode = getNode("c");
    _tasksNode = getNode("tasks");
    return result;
}

void eUIQuestTracker::end(Actor* owner, State* state) {
    // The tracker outlives its screens: it must not call one that has ended.
    if (theQuestTracker.listener() == this)
        theQuestTracker.setListener(nullptr);
    eUIRoot::end(owner, state);
}

// A free row is skipped by layoutTracker and so takes up no height.
void eUIQuestTracker::clearRow(TaskRow& row) {
    row.task->setText(eWString());
    row.check->setCurrentBlend(0.0f);
    row.free = true;
}

void eUIQuestTracker::restart() {
    eUIRoot::restart();
    _visibleTime = 0.0f;
    _hasShown = _hasIncoming = false;
    _refreshPending = _filledOnce = _visible = false;
    for (TaskRow& row : _taskRows)
        clearRow(row);
    _moveDownShown = false;
}

void eUIQuestTracker::playShow(bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), forward, false);
}

void eUIQuestTracker::questsChanged() {
    _refreshPending = true;
    // Only the latest change counts: several calls before the refresh overwrite each other's id.
    const eQuest* active = theQuestTracker.getActiveQuest();
    _hasIncoming = active != nullptr;
    _incomingId = active ? active->id : 0;
    _visible = false;
    playShow(false);
}

// The counter is added only for tasks with values[0] equal to 0, and only when quest and level
// agree: a hub quest in the level "hub", or another quest outside it. With a counter of 3 and
// values[2] of 10 the line ends in " ( 3/10 )".
eWString eUIQuestTracker::taskLine(const eQuest& quest, int k) {
    eWString line = quest.description[k];
    const bool hubLevel = theGame.getCurrentLevelDiskName() == "hub";
    if (quest.tasks[k].values[0] == 0 && hubLevel == quest.hub)
        line += eWString::format(" ( %d/%d )", counterOf(quest, k), quest.tasks[k].values[2]);
    return line;
}

void eUIQuestTracker::fillTracker() {
    _visible = true;
    _visibleTime = 0.0f;
    // Cleared ahead of the early return, so that advance finds no counters of an earlier quest to
    // compare.
    _counterSnapshot.clear();
    const eQuest* quest = shownQuest();
    if (!quest || quest->completed)
        return;
    _titleNode->setText(quest->title);
    const int tasks = std::clamp(quest->taskCount, 0, eQuest::MAX_TASKS);
    for (int k = 0; k < tasks; ++k) {
        // Rows are indexed by task, so eQuest::MAX_TASKS must not exceed ROWS.
        TaskRow& row = _taskRows[std::size_t(k)];
        row.task->setText(taskLine(*quest, k));
        row.free = false;
        row.check->setCurrentBlend(0.0f);
        _counterSnapshot.push_back(counterOf(*quest, k));
    }
    layoutTracker(WIDTH);
    for (int k = tasks; k < ROWS; ++k)
        clearRow(_taskRows[std::size_t(k)]);
    playShow(true);
}

// Stacks the used rows, 20 units for the first line of each and 15 for each further one, then
// sizes the frame around them. A one-line title over three one-line tasks gives y = 60 and h = 23
// + 60 + 10 = 93; the height never falls below 64.
void eUIQuestTracker::layoutTracker(float width) {
    float y = 0.0f;
    for (TaskRow& row : _taskRows) {
        if (row.free)
            continue;
        row.task->setLeftTop(ePoint2(20.0f, y));
        row.check->setLeftTop(ePoint2(0.0f, y));
        y += 20.0f + float(lineCount(row.task.get()) - 1) * 15.0f;
    }
    const int titleLines = lineCount(_titleNode.get());
    const float h = std::max(64.0f, float(titleLines) * 23.0f + y + 10.0f);
    _trackerNode->setMaxSpaceDeep(ePoint2(width, h));
    // The left edge takes what remains of the height after 64 units: 29 for h = 93, nothing at the
    // minimum of 64.
    _leftNode->setMaxSpaceDeep(ePoint2(32.0f, std::max(h - 64.0f, 0.0f)));
    _leftBottomNode->setMaxSpaceDeep(ePoint2(32.0f, std::min(h - 32.0f, 32.0f)));
    _centreNode->setMaxSpaceDeep(ePoint2(width - 32.0f, h));
    _tasksNode->setLeftTop(titleLines == 1 ? ePoint2(51.0f, 30.0f) : ePoint2(51.0f, 45.0f));
}

void eUIQuestTracker::popUp() {
    playShow(true);
    _visibleTime = 0.0f;
    _visible = true;
}

void eUIQuestTracker::processAction(const eString& action) {
    if (action == "btnSelected" && !_visible) {
        const eQuest* quest = shownQuest();
        if (!quest || quest->completed) {
            // Dropping the quest makes shownQuest null, so advance returns before its check for a
            // completed quest, which would hide this message again in the next frame. The timeout
            // still applies, as it is tested earlier.
            _hasShown = false;
            _titleNode->setTag(eString("bpt_no_quest"));
            _taskRows[0].task->setTag(eString("bpd_no_quest"));
            _taskRows[0].free = false;
            for (int i = 1; i < ROWS; ++i)
                clearRow(_taskRows[std::size_t(i)]);
            layoutTracker(WIDTH);
        }
        popUp();
    }
    eUIRoot::processAction(action);
}

void eUIQuestTracker::update(eAnimate* animation) {
    eUIRoot::update(animation);
    // Rescales the step to 30 units a second, so SHOWN_TIME lasts a little over three seconds.
    // Without an animation each update counts as one unit.
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

void eUIQuestTracker::advance(float dt) {
    const bool down = theQuestTracker.isMoveTrackerDown();
    // The effect is started only when the wish changes; starting it in every frame would keep it
    // from running its course.
    if (down != _moveDownShown) {
        if (eUIAsset* asset = rootAsset())
            asset->playEffect(eString("move_down"), down, false);
        _moveDownShown = down;
    }
    eUIAsset* asset = rootAsset();
    // The first fill has no old text to hide and does not wait; nor does a screen without an
    // asset, which has no effect to wait for.
    if (_refreshPending && (!_filledOnce || !asset || !asset->isPlayingEffect(eString("show")))) {
        _hasShown = _hasIncoming;
        _shownId = _incomingId;
        _filledOnce = true;
        _refreshPending = false;
        _hasIncoming = false;
        fillTracker();
    }
    _visibleTime += dt;
    if (_visibleTime > SHOWN_TIME && _visible) {
        _visible = false;
        playShow(false);
    }
    const eQuest* quest = shownQuest();
    if (!_filledOnce || _refreshPending || !quest)
        return;
    if (quest->completed) {
        playShow(false);
        _visibleTime = 0.0f;
        _visible = false;
        return;
    }
    // The snapshot's size is part of the bound because the quest is read live and its task count
    // may differ from the one at fill time.
    const int tasks = std::min({quest->taskCount, eQuest::MAX_TASKS, int(_counterSnapshot.size())});
    for (int k = 0; k < tasks && !_counterSnapshot.empty(); ++k) {
        const int c = counterOf(*quest, k);
        int& s = _counterSnapshot[std::size_t(k)];
        if (c == s)
            continue;
        const int r = quest->tasks[k].values[2];
        // Goals up to 15 pop up on each change, larger ones only on a gain of more than a fifth:
        // with r = 20 a gain of 4 is not enough, 5 is. The snapshot moves only on a pop-up, so
        // small gains add up until they pass the limit.
        if (!_visible && (r <= 15 || c - s > r / 5)) {
            s = c;
            popUp();
        }
        TaskRow& row = _taskRows[std::size_t(k)];
        row.task->setText(taskLine(*quest, k));
        row.free = false;
        row.check->setCurrentBlend(c >= r ? 1.0f : 0.0f);
    }
}

int eUIQuestTracker::meta(eObject* object, eMsg* msg) {
    return eUIRoot::meta(object, msg);
}

// eUIQuestTracker: the heads-up panel of theQuestTracker's active quest: its title and a line per
// task with a tick and, for counted tasks, "( current/required )". It pops up when a quest is
// activated, when a counter makes enough progress, or on "btnSelected", and hides after 100 time
// units. The screen is theQuestTracker's one listener from begin until it ends or goes, so a
// notification never reaches a screen that is gone. Every action is forwarded to the base. Main
// thread only.
#pragma once

#include "game/rules/quest_tracker.h"
#include "lang/ref.h"
#include "ui/ui_root.h"

#include <cstdint>
#include <vector>

class eUINode;
class eUITextArea;

class eUIQuestTracker : public eUIRoot, public eQuestTracker::IQuestTracker {
    E_CLASS(eUIQuestTracker)

    static constexpr int ROWS = 5;
    static constexpr float SHOWN_TIME = 100.0f;
    static constexpr float WIDTH = 350.0f;

    struct TaskRow {
        eRef<eUINode> check;
        eRef<eUITextArea> task;
        bool free = true;
    };

    eUIQuestTracker();
    ~eUIQuestTracker() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;
    void questsChanged() override;

    // One frame of dt time units after the base's update.
    void advance(float dt);
    // The line of task k of the quest, with its counter where the level shows it.
    static eWString taskLine(const eQuest& quest, int k);

    bool isShown() const noexcept { return _visible; }
    const TaskRow& row(int i) const { return _taskRows[std::size_t(i)]; }
    eUITextArea* titleNode() const noexcept { return _titleNode.get(); }
    // Null when none, or when the quest has left the tracker's list.
    const eQuest* shownQuest() const;

    static int meta(eObject* object, eMsg* msg);

private:
    void fillTracker();
    void layoutTracker(float width);
    void clearRow(TaskRow& row);
    void playShow(bool forward);
    void popUp();
    // Quests are held by id: the tracker's list moves its records when it grows or shrinks.
    static const eQuest* questById(bool present, std::int32_t id);

    std::vector<TaskRow> _taskRows;
    eRef<eUITextArea> _titleNode;
    eRef<eUINode> _trackerNode;
    eRef<eUINode> _leftTopNode;
    eRef<eUINode> _leftBottomNode;
    eRef<eUINode> _leftNode;
    eRef<eUINode> _centreNode;
    eRef<eUINode> _tasksNode;
    bool _hasShown = false;
    std::int32_t _shownId = 0;
    bool _hasIncoming = false;
    std::int32_t _incomingId = 0;
    bool _refreshPending = false;
    bool _filledOnce = false;
    bool _visible = false;
    float _visibleTime = 0.0f;
    std::vector<int> _counterSnapshot;
    bool _moveDownShown = false;
};

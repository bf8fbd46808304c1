// eQuestTracker, the singleton gadget "theQuestTracker": the player's quests, each with a title,
// up to three description lines, up to three tasks and the flags active, completed and hub
// quest. Scripts create and change quests by id; one display (the quest tracker screen) listens
// and is told when a quest is activated or removed. A fourth task or a description of more than
// three lines is refused with a warning naming it. Main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

struct eQuestTask {
    // The second value names a persistent float counting progress, the third is the goal.
    std::int32_t values[3] = {};
};

struct eQuest {
    static constexpr int MAX_TASKS = 3;
    static constexpr int LINES = 3;

    std::int32_t id = 0;
    eQuestTask tasks[MAX_TASKS];
    eWString title;
    eWString description[LINES];
    std::int32_t taskCount = 0;
    bool completed = false;
    bool active = false;
    bool hub = false;
};

class eQuestTracker : public Gadget {
    E_CLASS(eQuestTracker)

    class IQuestTracker {
    public:
        virtual void questsChanged() = 0;

    protected:
        ~IQuestTracker() = default;
    };

    // Named "theQuestTracker".
    eQuestTracker();

    // Script interface: quests are made on first use by the setters and addTask.
    void setTitle(int id, eWString title);
    // Lines are split at '|'; lines the text does not reach keep what they had.
    void setDesc(int id, eWString text);
    // The same three values as the last task add nothing.
    void addTask(int id, int a, int b, int c);
    // Only that quest is active; the listener is told, also for an id of no quest.
    void activateQuest(int id);
    void completeQuest(int id);
    // The last quest moves into its place; the listener is told.
    void removeQuest(int id);
    void setMoveTrackerDown(bool down) { _moveTrackerDown = down; }
    void setIsHubQuest(int id, bool hub);

    // Native operations.
    eQuest* getActiveQuest();
    void setListener(IQuestTracker* listener) noexcept { _listener = listener; }
    IQuestTracker* listener() const noexcept { return _listener; }
    bool isMoveTrackerDown() const noexcept { return _moveTrackerDown; }
    const std::vector<eQuest>& quests() const noexcept { return _quests; }

    void end(Actor* owner, State* state) override;
    void restart() override { _quests.clear(); }

private:
    eQuest* find(int id);
    eQuest& findOrMake(int id);
    void notify();

    std::vector<eQuest> _quests;
    IQuestTracker* _listener = nullptr;
    bool _moveTrackerDown = false;
};

// The class handler: "enum" declares the script interface.
int questTrackerMsgHandler(eObject* object, eMsg* msg);

extern eQuestTracker theQuestTracker;

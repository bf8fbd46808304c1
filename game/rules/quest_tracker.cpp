/*
 * Stores quests in a vector searched by id and exposes their editing to scripts. The setters and
 * addTask create a missing quest through findOrMake, whereas completeQuest and removeQuest ignore
 * an unknown id. Only activateQuest and removeQuest notify the listener; other changes stay
 * unannounced, so a display sees them when it next reads the quests.
 */
#include "game/rules/quest_tracker.h"

#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/native_adapter.h"

namespace {

void declareInterface(eEnumMsg* msg) {
    using Q = eQuestTracker;
    enumNativeMethod<Q>(msg, "setTitle", &Q::setTitle, ST_VOID, {ST_INT, ST_WSTR});
    enumNativeMethod<Q>(msg, "setDesc", &Q::setDesc, ST_VOID, {ST_INT, ST_WSTR});
    enumNativeMethod<Q>(msg, "addTask", &Q::addTask, ST_VOID, {ST_INT, ST_INT, ST_INT, ST_INT});
    enumNativeMethod<Q>(msg, "activateQuest", &Q::activateQuest, ST_VOID, {ST_INT});
    enumNativeMethod<Q>(msg, "completeQuest", &Q::completeQuest, ST_VOID, {ST_INT});
    enumNativeMethod<Q>(msg, "removeQuest", &Q::removeQuest, ST_VOID, {ST_INT});
    enumNativeMethod<Q>(msg, "setMoveTrackerDown", &Q::setMoveTrackerDown, ST_VOID, {ST_BOOL});
    enumNativeMethod<Q>(msg, "setIsHubQuest", &Q::setIsHubQuest, ST_VOID, {ST_INT, ST_BOOL});
}

} // namespace

int questTrackerMsgHandler(eObject* object, eMsg* msg) {
    // The kind is checked before the cast, since a name alone does not prove the message's type.
    // Gadget's handler then gets the message too, "enum" included.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eQuestTracker, Gadget, eCreateNothing, questTrackerMsgHandler);

eQuestTracker theQuestTracker;

eQuestTracker::eQuestTracker() {
    setName("theQuestTracker");
}

// The pointer leads into the vector: adding a quest may reallocate the storage and removing one
// moves another into its place, so don't keep it across such calls.
eQuest* eQuestTracker::find(int id) {
    for (eQuest& quest : _quests)
        if (quest.id == id)
            return &quest;
    return nullptr;
}

eQuest& eQuestTracker::findOrMake(int id) {
    if (eQuest* quest = find(id))
        return *quest;
    eQuest& quest = _quests.emplace_back();
    quest.id = id;
    return quest;
}

void eQuestTracker::notify() {
    if (_listener)
        _listener->questsChanged();
}

void eQuestTracker::setTitle(int id, eWString title) {
    findOrMake(id).title = title;
}

void eQuestTracker::setDesc(int id, eWString text) {
    eString rest = text.toNarrow();
    int bars = 0;
    // Bars are counted before the quest is looked up, so a refused text neither creates a quest
    // nor changes one. Three lines need two bars; a third bar is already too many.
    for (int i = 0; i < rest.length(); ++i)
        bars += rest[i] == '|' ? 1 : 0;
    if (bars >= eQuest::LINES) {
        eWarningf("eQuestTracker::setDesc(): quest %i: '%s' has %i lines; a quest shows at most %i.", id,
                  rest.c_str(), bars + 1, eQuest::LINES);
        return;
    }
    eQuest& quest = findOrMake(id);
    int line = 0;
    for (int bar = rest.find('|'); bar >= 0; bar = rest.find('|')) {
        quest.description[line++] = eWString(rest.left(bar));
        rest = rest.mid(bar + 1, rest.length() - bar - 1);
    }
    quest.description[line] = eWString(rest);
}

void eQuestTracker::addTask(int id, int a, int b, int c) {
    eQuest& quest = findOrMake(id);
    // Only the last task is compared, so A, B, A gives three tasks. As this comes before the limit
    // check, repeating the third task of a full quest returns without a warning.
    if (quest.taskCount > 0) {
        const std::int32_t* last = quest.tasks[quest.taskCount - 1].values;
        if (last[0] == a && last[1] == b && last[2] == c)
            return;
    }
    if (quest.taskCount >= eQuest::MAX_TASKS) {
        eWarningf("eQuestTracker::addTask(): quest %i: task (%i, %i, %i) would be its fourth; a quest has at "
                  "most %i.",
                  id, a, b, c, eQuest::MAX_TASKS);
        return;
    }
    eQuestTask& task = quest.tasks[quest.taskCount++];
    task.values[0] = a;
    task.values[1] = b;
    task.values[2] = c;
}

void eQuestTracker::activateQuest(int id) {
    for (eQuest& quest : _quests)
        quest.active = quest.id == id;
    notify();
}

void eQuestTracker::completeQuest(int id) {
    if (eQuest* quest = find(id))
        quest->completed = true;
}

void eQuestTracker::removeQuest(int id) {
    eQuest* quest = find(id);
    if (!quest)
        return;
    // Filling the gap with the last quest avoids shifting the rest but changes the order: removing
    // 1 from 1, 2, 3 leaves 3, 2. The last quest itself needs no copy.
    if (quest != &_quests.back())
        *quest = _quests.back();
    _quests.pop_back();
    notify();
}

void eQuestTracker::setIsHubQuest(int id, bool hub) {
    findOrMake(id).hub = hub;
}

eQuest* eQuestTracker::getActiveQuest() {
    for (eQuest& quest : _quests)
        if (quest.active)
            return &quest;
    return nullptr;
}

void eQuestTracker::end(Actor* owner, State* state) {
    _listener = nullptr;
    Gadget::end(owner, state);
}

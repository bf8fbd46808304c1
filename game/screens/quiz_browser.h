// eUIQuizBrowser lists the quizzes: entry i of the asset's "titles" stands for quiz i, locked
// until theQuizManager has finished quiz i, and shows for an open quiz its stored score and a
// maximum. Picking an open entry ("quiz" and its number) tells the owner "playQuiz"; "notes" asks
// the hero for the notes. eUIQuizInfo pops up whenever a watched persistent float changes and
// shows the new count; it hides after 100 time units without a change. Both forward every
// action to the base. Main thread only.
#pragma once

#include "lang/ref.h"
#include "ui/ui_root.h"

#include <vector>

class eUINode;
class eUITextArea;

// The number that starts at the first digit of text; false when text has no digit.
bool scanActionNumber(const eString& text, int& number);

class eUIQuizBrowser : public eUIRoot {
    E_CLASS(eUIQuizBrowser)

    eUIQuizBrowser();
    ~eUIQuizBrowser() override;

    Actor* begin(Actor* owner, State* state) override;
    void processAction(const eString& action) override;

    void show(bool open);
    int getQuizId() { return _quizId; }

    // The score (child 3) and maximum (child 4) texts of entry i.
    eUITextArea* scoreText(int entry) const;
    eUITextArea* maximumText(int entry) const;
    int entryCount() const noexcept { return int(_titles.size()); }
    eUINode* entry(int index) const { return _titles[std::size_t(index)].get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    eUITextArea* entryText(int entry, int child) const;

    std::vector<eRef<eUINode>> _titles;
    int _quizId = 0;
};

class eUIQuizInfo : public eUIRoot {
    E_CLASS(eUIQuizInfo)

    static constexpr float TIMEOUT = 100.0f;

    eUIQuizInfo();
    ~eUIQuizInfo() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // One frame of dt time units after the base's update.
    void advance(float dt);
    float idleTime() const noexcept { return _idleTime; }

    static int meta(eObject* object, eMsg* msg);

    int _infoPf = 253;
    float _lastValue = 0.0f;
    float _idleTime = 0.0f;
    float _maxValue = 30.0f;
};

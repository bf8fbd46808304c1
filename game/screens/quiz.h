// eUIQuiz: runs one quiz of theQuizManager as a multiple-choice test. A ready prompt ("yes"/"no")
// opens it; then the quiz's questions to ask are drawn at random among those not yet asked, each
// with up to four answers "a".."d" against a 45-second dial. A right answer in time scores 10. At
// the end the score goes to the quiz's persistent float and to "getResult", and the screen closes
// itself; scripts poll "isWorking". The screen also draws the quiz icon over its actor while a
// quiz waits. A quiz asking more questions than it has asks each once (with a warning). Every
// action is forwarded to the base. Main thread only.
#pragma once

#include "game/rules/quiz_manager.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

#include <vector>

class eUITextArea;

class eUIQuiz : public eUIRoot, public eUIArrayArea::ICustomDrawChildren {
    E_CLASS(eUIQuiz)

    static constexpr float TIME_LIMIT = 45.0f;
    static constexpr float TICKS_PER_SECOND = 30.0f;
    static constexpr int POINTS = 10;
    static constexpr float ICON_RANGE = 4000.0f;

    eUIQuiz();
    ~eUIQuiz() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    bool isWorking() { return _working; }
    void show(bool open);
    eString getResult() { return _result; }
    void playQuiz(int index);
    void setActionTarget(eRefCounter* target) { _actionTarget = target; }

    // One frame of the screen's own work, the clock advancing by sceneStep ticks.
    void advance(float sceneStep);

    int questionState() const noexcept { return _questionState; }
    int questionsAsked() const noexcept { return _questionsAsked; }
    int score() const noexcept { return _score; }
    float elapsed() const noexcept { return _elapsed; }
    int currentQuestion() const noexcept { return _currentQuestion; }
    bool isWaitingForReady() const noexcept { return _waitingForReady; }
    const eQuiz& quiz() const noexcept { return _quiz; }
    bool isIconShown() const noexcept { return _iconShown; }
    // The icon's scale at a horizontal distance from the observer.
    static float iconScale(float distance);

    static int meta(eObject* object, eMsg* msg);

    bool _showIco = false;
    int _quizNo = -1;

private:
    // False (with a warning) when no quiz of that index exists.
    bool startRun(int index, int direction, bool clearMarks);
    void drawQuestion();
    void setQuestion(int index);
    void endRun();
    void mark(bool right);
    void playRoot(const char* effect, bool forward);
    bool rootPlaying(const char* effect) const;
    void playAnswer(int letter, const char* effect, bool forward);
    void drawIcon(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                  float blend);
    void drawClock(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                   float blend);

    eString _result;
    bool _working = false;
    bool _waitingForReady = false;
    int _questionState = 0;
    int _clockRunning = 0;
    int _questionsAsked = 0;
    int _score = 0;
    float _elapsed = 0.0f;
    int _currentQuestion = -1;
    eQuiz _quiz;
    // The questions the run asks: at most the quiz's questions.
    int _toAsk = 0;
    std::vector<unsigned char> _usedQuestions;
    eRef<eUITextArea> _questionText;
    eRef<eUINode> _answers[4];
    eRef<eUITextArea> _answerTexts[4];
    eRef<eUINode> _title;
    eRef<eUINode> _points;
    eRef<eUITextArea> _maxPoints;
    eRef<eUINode> _grade;
    eRef<eUIArrayArea> _icon;
    eRef<eUIArrayArea> _clock;
    eRef<eUINode> _clockProgress;
    eRef<eUINode> _clockHand;
    bool _iconShown = false;
    // Not counted.
    eRefCounter* _actionTarget = nullptr;
};

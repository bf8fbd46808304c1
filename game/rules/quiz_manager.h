// eQuizManager, the singleton gadget "theQuizManager": the game's quiz (title, questions with
// four answers each, the correct answer and an information text per question, all from the
// language table under "quiz<N>..." tags) and the player's progress in the level list's
// persistent floats 252 (the active quiz: quizzes finished) and 253 (information texts received
// in it). The list holds one quiz; a second "addQuiz" before a reset has none to fill and is
// refused with a warning. Main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eRefCounter;

struct eQuizQuestion {
    eWString text;
    eWString information;
    // "a", "b", "c", "d".
    std::vector<eWString> answers;
    std::int32_t correctAnswer = 0;
};

struct eQuiz {
    eWString title;
    std::vector<eQuizQuestion> questions;
    std::int32_t questionsToAsk = 0;
    // The persistent float that receives the score.
    std::int32_t resultSlot = 0;
};

class eQuizManager : public Gadget {
    E_CLASS(eQuizManager)

    static constexpr int ACTIVE_QUIZ_FLOAT = 252;
    static constexpr int INFORMATION_FLOAT = 253;

    // Named "theQuizManager"; the mirrors read from the persistent floats.
    eQuizManager();

    // Script interface.
    // answers: a script array of int, one element per question (its correct answer).
    void addQuiz(int questionsToAsk, eRefCounter* answers, int resultSlot);
    void informationReceived();
    int getInfoInActiveQuiz();
    int getActiveQuiz();
    bool hasMoreQuizzes() { return _activeQuiz <= 0; }
    int getLastFinishedQuiz() { return _activeQuiz <= 0 ? -1 : _activeQuiz - 1; }
    void resetQuizzes();
    void unlockAll() {}

    // Native operations.
    // Null (after a warning) for an index outside the list.
    const eQuiz* getQuiz(int index) const;
    // Fatal when the quiz has no questions.
    eWString getInfo(int quiz, int question);
    eWString getTitle(int quiz) const;
    // The information text the active quiz gives next.
    eWString getNextInfo() const;
    // All for a finished quiz, the count for the active one, 0 for later ones.
    int getInfoCount(int quiz);
    // "quiz<active + 1>.<received>$info", empty once a quiz is finished.
    eString getInfoTag() const;
    void setActiveQuiz(int quiz);
    void setInfoInActiveQuiz(int count);
    int quizzesAdded() const noexcept { return _quizzesAdded; }

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;

    // The quiz's tag for question part: "quiz<N><part>".
    static eString tag(int quiz, const char* part);

private:
    void reloadMirrors();
    void oneEmptyQuiz();

    std::vector<eQuiz> _quizzes;
    std::int32_t _activeQuiz = 0;
    std::int32_t _informationReceived = 0;
    std::int32_t _quizzesAdded = 0;
};

// The class handler: "enum" declares the script interface.
int quizManagerMsgHandler(eObject* object, eMsg* msg);

extern eQuizManager theQuizManager;

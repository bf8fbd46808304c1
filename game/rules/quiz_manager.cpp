/*
 * Fills a quiz from the language table and tracks the player's progress through its information
 * texts. Progress lives in two persistent floats, with integer mirrors in the object; the setters
 * write the float and refresh the mirror, and the two progress getters re-read it. Several other
 * methods use the mirrors as they stand, so a float changed from outside counts there only after a
 * getter or reloadMirrors has run. The quiz list has no entry until begin, restart or resetQuizzes
 * makes the empty one that addQuiz fills.
 */
#include "game/rules/quiz_manager.h"

#include "data/lang.h"
#include "data/persistent_values.h"

#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/code/script_objects.h"
#include "script/vocabulary/native_adapter.h"

namespace {

constexpr eErrorSite QUIZZES_NOT_LOADED{"QuizManager", 257};

void declareInterface(eEnumMsg* msg) {
    using Q = eQuizManager;
    enumNativeMethod<Q>(msg, "addQuiz", &Q::addQuiz, ST_VOID, {ST_INT, ST_OBJECT, ST_INT});
    enumNativeMethod<Q>(msg, "informationReceived", &Q::informationReceived, ST_VOID, {});
    enumNativeMethod<Q>(msg, "getInfoInActiveQuiz", &Q::getInfoInActiveQuiz, ST_INT, {});
    enumNativeMethod<Q>(msg, "getActiveQuiz", &Q::getActiveQuiz, ST_INT, {});
    enumNativeMethod<Q>(msg, "hasMoreQuizzes", &Q::hasMoreQuizzes, ST_BOOL, {});
    enumNativeMethod<Q>(msg, "getLastFinishedQuiz", &Q::getLastFinishedQuiz, ST_INT, {});
    enumNativeMethod<Q>(msg, "resetQuizzes", &Q::resetQuizzes, ST_VOID, {});
    enumNativeMethod<Q>(msg, "unlockAll", &Q::unlockAll, ST_VOID, {});
}

} // namespace

int quizManagerMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eQuizManager, Gadget, eCreateNothing, quizManagerMsgHandler);

eQuizManager theQuizManager;

eQuizManager::eQuizManager() {
    setName("theQuizManager");
    reloadMirrors();
}

eString eQuizManager::tag(int quiz, const char* part) {
    return eString::format("quiz%i%s", quiz, part);
}

// The casts drop any fraction, so a stored 1.9 would read as 1.
void eQuizManager::reloadMirrors() {
    _activeQuiz = std::int32_t(getPersistentFloat(ACTIVE_QUIZ_FLOAT));
    _informationReceived = std::int32_t(getPersistentFloat(INFORMATION_FLOAT));
}

void eQuizManager::oneEmptyQuiz() {
    _quizzes.clear();
    _quizzes.emplace_back();
}

Actor* eQuizManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    oneEmptyQuiz();
    return result;
}

void eQuizManager::restart() {
    reloadMirrors();
    oneEmptyQuiz();
    _quizzesAdded = 0;
}

void eQuizManager::resetQuizzes() {
    oneEmptyQuiz();
    _quizzesAdded = 0;
}

void eQuizManager::addQuiz(int questionsToAsk, eRefCounter* answers, int resultSlot) {
    // Anything that is not a script array is ignored without a warning, before the list is
    // touched.
    TArray* array = ScriptArray::asArray(answers);
    if (!array)
        return;
    if (_quizzesAdded >= int(_quizzes.size())) {
        eWarningf(
            "eQuizManager::addQuiz(): quiz %i has no place: the list holds %i; reset the quizzes first.",
            _quizzesAdded + 1, int(_quizzes.size()));
        return;
    }
    // Tags number quizzes from 1 but questions from 0, while the list index starts at 0. The first
    // quiz thus goes to index 0 and reads "quiz1$title", then "quiz1.0$?", "quiz1.0$info" and
    // "quiz1.0$a" to "quiz1.0$d" for its first question.
    int number = _quizzesAdded + 1;
    eQuiz& quiz = _quizzes[std::size_t(_quizzesAdded)];
    quiz.questions.clear();
    quiz.title = theLang.convert(tag(number, "$title").c_str());
    quiz.resultSlot = resultSlot;
    for (int i = 0; i < array->count(); ++i) {
        eQuizQuestion& question = quiz.questions.emplace_back();
        ScriptWord word = 0;
        ScriptArray::read(array, i, 1, &word);
        // Keeps the low 32 bits of the script word and reads them as signed, so 0xFFFFFFFF becomes
        // -1.
        question.correctAnswer = std::int32_t(std::uint32_t(word));
        question.text = theLang.convert(tag(number, eString::format(".%i$?", i).c_str()).c_str());
        question.information = theLang.convert(tag(number, eString::format(".%i$info", i).c_str()).c_str());
        for (const char* letter : {"a", "b", "c", "d"})
            question.answers.push_back(
                theLang.convert(tag(number, eString::format(".%i$%s", i, letter).c_str()).c_str()));
    }
    quiz.questionsToAsk = questionsToAsk;
    ++_quizzesAdded;
}

// Counts one more text and moves on to the next quiz once there is one per question. With three
// questions and two texts received, the count becomes 3, the active quiz goes from 0 to 1 and the
// count returns to 0. Index 1 is then past the one-entry list, so later calls return at the first
// check.
void eQuizManager::informationReceived() {
    if (_activeQuiz >= int(_quizzes.size()) || _activeQuiz < 0)
        return;
    setInfoInActiveQuiz(_informationReceived + 1);
    // The mirror is already up to date here, because setInfoInActiveQuiz reads the float back
    // after writing it.
    if (_informationReceived == int(_quizzes[std::size_t(_activeQuiz)].questions.size())) {
        setActiveQuiz(_activeQuiz + 1);
        setInfoInActiveQuiz(0);
    }
}

int eQuizManager::getInfoInActiveQuiz() {
    _informationReceived = std::int32_t(getPersistentFloat(INFORMATION_FLOAT));
    return _informationReceived;
}

int eQuizManager::getActiveQuiz() {
    _activeQuiz = std::int32_t(getPersistentFloat(ACTIVE_QUIZ_FLOAT));
    return _activeQuiz;
}

void eQuizManager::setActiveQuiz(int quiz) {
    setPersistentFloat(ACTIVE_QUIZ_FLOAT, float(quiz));
    // Called for its side effect: it reloads the mirror from the float just written.
    getActiveQuiz();
}

void eQuizManager::setInfoInActiveQuiz(int count) {
    setPersistentFloat(INFORMATION_FLOAT, float(count));
    getInfoInActiveQuiz();
}

const eQuiz* eQuizManager::getQuiz(int index) const {
    if (index >= 0 && index < int(_quizzes.size()))
        return &_quizzes[std::size_t(index)];
    eWarningf("eQuizManager::getQuiz(): quiz %i does not exist (%i in the list).", index,
              int(_quizzes.size()));
    return nullptr;
}

eWString eQuizManager::getInfo(int quiz, int question) {
    const eQuiz* found = getQuiz(quiz);
    // A missing or empty quiz is fatal, while a bad question number in a loaded quiz only warns
    // and gives an empty text.
    if (!found || found->questions.empty())
        eErrorfAt(QUIZZES_NOT_LOADED, "eQuizManager::getInfo() -- quizzes not loaded from lang file");
    if (question < 0 || question >= int(found->questions.size())) {
        eWarningf("eQuizManager::getInfo(): question %i does not exist (%i in quiz %i).", question,
                  int(found->questions.size()), quiz);
        return eWString();
    }
    return found->questions[std::size_t(question)].information;
}

eWString eQuizManager::getTitle(int quiz) const {
    const eQuiz* found = getQuiz(quiz);
    return found ? found->title : eWString();
}

eWString eQuizManager::getNextInfo() const {
    const eQuiz* found = getQuiz(_activeQuiz);
    // The number of texts received doubles as the index of the next one: after two texts, question
    // 2 is next. Once all are received there is none left, and the result is empty.
    if (!found || _informationReceived < 0 || _informationReceived >= int(found->questions.size()))
        return eWString();
    return found->questions[std::size_t(_informationReceived)].information;
}

int eQuizManager::getInfoCount(int quiz) {
    // Quizzes before the active one count as finished, so all their questions are reported. A
    // negative index also lands here and gives 0 after getQuiz's warning.
    if (quiz < _activeQuiz) {
        const eQuiz* found = getQuiz(quiz);
        return found ? int(found->questions.size()) : 0;
    }
    return quiz == _activeQuiz ? getInfoInActiveQuiz() : 0;
}

eString eQuizManager::getInfoTag() const {
    if (_activeQuiz >= 1)
        return eString();
    // With quiz 0 active and two texts received this gives "quiz1.2$info", the tag under which
    // addQuiz looked up that question's information.
    return tag(_activeQuiz + 1, eString::format(".%i$info", _informationReceived).c_str());
}

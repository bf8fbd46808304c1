/*
 * Runs two quiz screens: a list from which the player picks a quiz, and a panel that reports a
 * changing count. The list checks its entries once in begin, and the later text lookups rely on
 * that check instead of testing again. show refreshes locks and scores from theQuizManager and
 * theGame, while processAction turns a pick into a message to the owner, who can read the chosen
 * number back with getQuizId. The panel polls one persistent float in its update and plays "show"
 * forwards or backwards.
 */
#include "game/screens/quiz_browser.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/app/application.h"
#include "game/framework/gamelet/game_application.h"
#include "game/framework/progress/level_list.h"
#include "game/rules/quiz_manager.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUIQuizBrowser, eUIRoot, eCreate<eUIQuizBrowser>, eUIQuizBrowser::meta);
E_TABLE_CLASS_RECORD(eUIQuizInfo, eUIRoot, eCreate<eUIQuizInfo>, eUIQuizInfo::meta);

namespace {

constexpr int ENTRY_CHILDREN = 5;
// The browser's maximum counts 3 a question, not the quiz screen's 10 points.
constexpr int BROWSER_POINTS = 3;

eUIAsset* embeddedAsset(eUINode* node) {
    auto* xref = dynamic_cast<eUIXrefNode*>(node);
    return xref ? xref->asset() : nullptr;
}

} // namespace

// Digits stop being added once value reaches 100000000, so the result is at most 999999999 and
// fits a 32-bit int. A sign is passed over like any other non-digit: "quiz12" gives 12 and
// "quiz-3" gives 3. number is left alone when the result is false.
bool scanActionNumber(const eString& text, int& number) {
    const char* p = text.c_str();
    while (*p && (*p < '0' || *p > '9'))
        ++p;
    if (!*p)
        return false;
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 100000000)
            value = value * 10 + (*p - '0');
    number = int(value);
    return true;
}

eUIQuizBrowser::eUIQuizBrowser() = default;
eUIQuizBrowser::~eUIQuizBrowser() = default;

Actor* eUIQuizBrowser::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    eUINode* titles = getNode("titles");
    // The position in _titles is the quiz number, so children are pushed in order and none may be
    // skipped: a gap would shift every later quiz.
    _titles.clear();
    for (int i = 0; i < titles->childCount(); ++i) {
        eUINode* entry = titles->child(i);
        eUIAsset* embedded = embeddedAsset(entry);
        auto* area =
            embedded && embedded->rootCount() > 0 ? dynamic_cast<eUIArrayArea*>(embedded->root(0)) : nullptr;
        // The score and maximum are children 3 and 4 of the entry's page.
        if (!area || area->childCount() < ENTRY_CHILDREN || !dynamic_cast<eUITextArea*>(area->child(3)) ||
            !dynamic_cast<eUITextArea*>(area->child(4)))
            errorf("eUIQuizBrowser: entry %d of \"titles\" needs an embedded asset whose first root node is "
                   "an array area of five children with text areas as children 3 and 4",
                   i);
        _titles.push_back(eRef<eUINode>(entry));
    }
    return result;
}

// The unchecked casts hold only for entries that begin has accepted, and entry must lie in 0 to
// entryCount() - 1.
eUITextArea* eUIQuizBrowser::entryText(int entry, int child) const {
    eUIAsset* embedded = embeddedAsset(_titles[std::size_t(entry)].get());
    return static_cast<eUITextArea*>(static_cast<eUIArrayArea*>(embedded->root(0))->child(child));
}

eUITextArea* eUIQuizBrowser::scoreText(int entry) const {
    return entryText(entry, 3);
}

eUITextArea* eUIQuizBrowser::maximumText(int entry) const {
    return entryText(entry, 4);
}

void eUIQuizBrowser::show(bool open) {
    if (open) {
        const int last = theQuizManager.getLastFinishedQuiz();
        for (int i = 0; i < int(_titles.size()); ++i) {
            // With last at 2, entries 0 to 2 play "lock" backwards and entries from 3 on play it
            // forwards. Locked entries keep the texts they had.
            if (eUIAsset* embedded = embeddedAsset(_titles[std::size_t(i)].get()))
                embedded->playEffect(eString("lock"), i > last, false);
            if (i > last)
                continue;
            const eQuiz* quiz = theQuizManager.getQuiz(i);
            if (!quiz)
                continue;
            const int score = int(theGame.getPersistentFloat(quiz->resultSlot));
            scoreText(i)->setText(eWString::format("%d", score));
            // A quiz that asks 10 questions shows "/30".
            maximumText(i)->setText(eWString::format("/%d", quiz->questionsToAsk * BROWSER_POINTS));
        }
    }
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), open, false);
}

void eUIQuizBrowser::processAction(const eString& action) {
    if (action.startsWith("quiz")) {
        int n = 0;
        // An action without a digit, or with the number of a locked quiz, sends no message, but it
        // still reaches the base class below.
        if (scanActionNumber(action, n) && n <= theQuizManager.getLastFinishedQuiz()) {
            if (theQuizManager.getQuiz(n)) {
                // Set before the message goes out, so that a receiver calling getQuizId gets this
                // quiz.
                _quizId = n;
                if (owner())
                    sendMsg(owner(), "playQuiz");
            } else {
                warningf("eUIQuizBrowser: \"%s\" names no quiz of the quiz manager", action.c_str());
            }
        }
    } else if (action == "notes") {
        if (auto* game = dynamic_cast<eGameApplication*>(theApplication))
            if (Actor* hero = game->getHero())
                sendMsg(hero, "showNotes");
    }
    eUIRoot::processAction(action);
}

int eUIQuizBrowser::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using C = eUIQuizBrowser;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {ST_BOOL});
        v->enumEvent("playQuiz", nullptr);
        v->enumEvent("showNotes", nullptr);
        enumNativeMethod<C>(v, "getQuizId", &C::getQuizId, ST_INT, {});
    }
    return eUIRoot::meta(object, msg);
}

eUIQuizInfo::eUIQuizInfo() = default;
eUIQuizInfo::~eUIQuizInfo() = default;

Actor* eUIQuizInfo::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // A value already there at begin does not pop the panel up.
    _lastValue = theGame.getPersistentFloat(_infoPf);
    return result;
}

// _lastValue is kept, so a change of the watched float across a restart still opens the panel.
void eUIQuizInfo::restart() {
    eUIRoot::restart();
    _idleTime = 0.0f;
}

void eUIQuizInfo::update(eAnimate* animation) {
    eUIRoot::update(animation);
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

// A change resets the timer after dt has been added. With dt at 1 the panel therefore hides on the
// 101st call after the last change, since 100 is not yet above TIMEOUT. From then on the closing
// effect is requested on each call until the value changes.
void eUIQuizInfo::advance(float dt) {
    _idleTime += dt;
    const float value = theGame.getPersistentFloat(_infoPf);
    eUIAsset* asset = rootAsset();
    if (value != _lastValue) {
        auto* desc = dynamic_cast<eUITextArea*>(getNode("desc"));
        if (!desc)
            errorf("eUIQuizInfo: \"desc\" must be a text area");
        // A value of 7.9 with _maxValue at 30 gives " 7/30" after the translated words: the casts
        // cut off fractions.
        desc->setText(theLang.convert("bpd_answers") +
                      eWString::format(" %d/%d", int(value), int(_maxValue)));
        if (asset)
            asset->playEffect(eString("show"), true, false);
        _idleTime = 0.0f;
        _lastValue = value;
    }
    if (_idleTime > TIMEOUT && asset)
        asset->playEffect(eString("show"), false, false);
}

int eUIQuizInfo::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using C = eUIQuizInfo;
        auto* v = static_cast<eEnumMsg*>(msg);
        // These defaults repeat the member initialisers in the header; change both together.
        v->enumIntProp("infoPf", propertyOffset(&C::_infoPf), 253);
        v->enumFloatProp("maxValue", propertyOffset(&C::_maxValue), 30.0f);
    }
    return eUIRoot::meta(object, msg);
}

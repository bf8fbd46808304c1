/*
 * Runs a quiz as a small state machine shared by advance, which moves it on with time and finished
 * effects, and processAction, which moves it on with the player's buttons. _questionState is 0 to
 * draw the next question or end the run, 1 while the question appears, 2 while answers are taken
 * and the clock runs, 3 once it is settled and "ok" is awaited, and 4 while it disappears.
 * startRun prepares a run, but nothing is drawn until "yes" clears _waitingForReady. Separately,
 * drawChildren paints the quiz icon and the clock's pie for two array areas that begin hooks up to
 * this object.
 */
#include "game/screens/quiz.h"

#include "engine/anim/animate.h"
#include "engine/app/application.h"
#include "engine/render/device/gfx_types.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "game/framework/gamelet/game_application.h"
#include "game/framework/progress/level_list.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eUIQuiz, eUIRoot, eCreate<eUIQuiz>, eUIQuiz::meta);

namespace {

const char* const LETTERS[4] = {"a", "b", "c", "d"};
constexpr int MARK_PAIRS = 10;
constexpr float ICON_MARGIN = 0.95f;

// Degrees to radians.
float radians(float degrees) {
    return degrees * 3.14159265f / 180.0f;
}

// Texture coordinates are the offset from origin divided by width on both axes, which suits a
// square image. With origin (100, 50) and width 64 the point (132, 50) gets (0.5, 0).
void triangle(const ePoint2& a, const ePoint2& b, const ePoint2& c, const ePoint2& origin, float width) {
    // Four vertices with the centre twice: one of the strip's two triangles is empty.
    const ePoint2 strip[4] = {a, b, c, c};
    glBegin(GL_TRIANGLE_STRIP_CODE);
    for (const ePoint2& p : strip) {
        glTexCoord2f((p.x - origin.x) / width, (p.y - origin.y) / width);
        glVertex2f(p.x, p.y);
    }
    glEnd();
}

} // namespace

eUIQuiz::eUIQuiz() = default;
eUIQuiz::~eUIQuiz() = default;

// Falls linearly from 1 at the observer to 0.5 at 2000 units and 0 at 4000; the test keeps larger
// distances from turning negative.
float eUIQuiz::iconScale(float distance) {
    return distance > ICON_RANGE ? 0.0f : 1.0f - distance / ICON_RANGE;
}

Actor* eUIQuiz::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _working = false;
    _questionText = static_cast<eUITextArea*>(getNode("qtext"));
    for (int k = 0; k < 4; ++k)
        _answers[k] = getNode(LETTERS[k]);
    for (int k = 0; k < 4; ++k) {
        // The answer's text lives in the asset the button embeds; an asset without it would be
        // indexed past its end.
        auto* xref = dynamic_cast<eUIXrefNode*>(_answers[k].get());
        eUIAsset* embedded = xref ? xref->asset() : nullptr;
        eUINode* page = embedded && embedded->rootCount() > 0 ? embedded->root(0) : nullptr;
        auto* area = dynamic_cast<eUIArrayArea*>(page);
        auto* text = area && area->childCount() > 1 ? dynamic_cast<eUITextArea*>(area->child(1)) : nullptr;
        if (!text)
            errorf("eUIQuiz: answer node \"%s\" needs an embedded asset whose first root node is an array "
                   "area with a text area as child 1",
                   LETTERS[k]);
        _answerTexts[k] = text;
    }
    _title = getNode("qTitle");
    _points = getNode("points");
    _maxPoints = dynamic_cast<eUITextArea*>(getNode("maxPoints"));
    _grade = getNode("grade");
    // This object draws the children of both this area and the clock; drawChildren tells them
    // apart by the name of the first child.
    _icon = dynamic_cast<eUIArrayArea*>(getNode("icoQuiz"));
    if (_icon)
        _icon->setCustomDrawChildren(this);
    _clock = dynamic_cast<eUIArrayArea*>(getNode("zegar"));
    _clockProgress = getNode("zegar.progress");
    _clockHand = getNode("zegar.indicator");
    if (_clock)
        _clock->setCustomDrawChildren(this);
    if (!_maxPoints || !_icon || !_clock)
        errorf("eUIQuiz: \"maxPoints\" must be a text area, \"icoQuiz\" and \"zegar\" array areas");
    return result;
}

// With _currentQuestion at -1 the answer buttons do nothing until setQuestion has run, whatever
// value _questionState was left with.
void eUIQuiz::restart() {
    eUIRoot::restart();
    _working = false;
    _waitingForReady = false;
    _result = eString();
    _clockRunning = 0;
    _currentQuestion = -1;
}

void eUIQuiz::playRoot(const char* effect, bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString(effect), forward, false);
}

// False without an asset, so the waits in advance end at once instead of blocking the run.
bool eUIQuiz::rootPlaying(const char* effect) const {
    eUIAsset* asset = rootAsset();
    return asset && asset->isPlayingEffect(eString(effect));
}

// The static cast relies on begin, which has found the answer's text through a checked cast of the
// same node and reports an error otherwise.
void eUIQuiz::playAnswer(int letter, const char* effect, bool forward) {
    auto* xref = static_cast<eUIXrefNode*>(_answers[letter].get());
    if (eUIAsset* embedded = xref ? xref->asset() : nullptr)
        embedded->playEffect(eString(effect), forward, false);
}

// Effects are numbered from 1 by the question being asked, since setQuestion has already raised
// _questionsAsked: a right first answer plays "v1t", a wrong third one "v3f".
void eUIQuiz::mark(bool right) {
    playRoot(eString::format("v%d%s", _questionsAsked, right ? "t" : "f").c_str(), true);
}

bool eUIQuiz::startRun(int index, int direction, bool clearMarks) {
    const eQuiz* quiz = theQuizManager.getQuiz(index);
    if (!quiz) {
        warningf("eUIQuiz: there is no quiz %d to run", index);
        return false;
    }
    const bool forward = direction == 0;
    playRoot("show", forward);
    playRoot("show_ready", forward);
    playRoot("show_summary", false);
    playRoot("show_ok", false);
    _waitingForReady = true;
    _working = true;
    _result = eString();
    _questionsAsked = 0;
    // The run works on its own copy, so its questions and result slot do not depend on the
    // manager's record staying in place.
    _quiz = *quiz;
    _toAsk = _quiz.questionsToAsk;
    const int available = int(_quiz.questions.size());
    // The draw only ends on a question not yet asked: more than the quiz holds would never end.
    if (_toAsk > available) {
        warningf("eUIQuiz: quiz %d asks %d questions but has %d; it asks each once", index, _toAsk,
                 available);
        _toAsk = available;
    }
    // One flag per question of the quiz, not per question to ask, because drawQuestion indexes it
    // with the question's own number.
    _usedQuestions.assign(std::size_t(available), 0);
    _score = 0;
    playRoot("show_record", false);
    playRoot("blink_record", false);
    if (clearMarks)
        for (int n = 1; n <= MARK_PAIRS; ++n) {
            playRoot(eString::format("v%df", n).c_str(), false);
            playRoot(eString::format("v%dt", n).c_str(), false);
        }
    return true;
}

// A _quizNo of -1 stands for the quiz last finished according to the manager. Unlike playQuiz,
// this also takes back the right and wrong marks of an earlier run.
void eUIQuiz::show(bool open) {
    int index = _quizNo;
    if (index == -1) {
        index = theQuizManager.getLastFinishedQuiz();
        if (index == -1) {
            warningf("eUIQuiz: \"show\" needs a finished quiz when quizNo is -1; none is finished");
            return;
        }
    }
    startRun(index, open ? 0 : 1, true);
}

void eUIQuiz::playQuiz(int index) {
    startRun(index, 0, false);
}

// Draws again until it hits an unused question, so at least one must be left. advance sees to that
// by calling it only while _questionsAsked is below _toAsk, which startRun limits to the number of
// questions. With three questions the first draw gives the indices 0, 1 and 2 chances of 1/4, 1/2
// and 1/4.
void eUIQuiz::drawQuestion() {
    const int count = int(_quiz.questions.size());
    // Binomial: the middle questions come up more often than the first and the last.
    int index;
    do
        index = randomCountSuccesses(count - 1, 0.5f);
    while (_usedQuestions[std::size_t(index)] != 0);
    setQuestion(index);
}

void eUIQuiz::setQuestion(int index) {
    _currentQuestion = index;
    playRoot("show_ok", false);
    const eQuizQuestion& question = _quiz.questions[std::size_t(index)];
    _questionText->setText(question.text);
    // All four buttons are set each time: a question with two answers gets empty texts for "c" and
    // "d", and their "show" plays backwards to hide them.
    for (int k = 0; k < 4; ++k) {
        const eWString answer =
            k < int(question.answers.size()) ? question.answers[std::size_t(k)] : eWString();
        _answerTexts[k]->setText(answer);
        playAnswer(k, "show", !answer.isEmpty());
    }
    _usedQuestions[std::size_t(index)] = 1;
    // Takes back the verdict that the previous question may have left on a button.
    for (int k = 0; k < 4; ++k)
        playAnswer(k, "verified_true", false);
    for (int k = 0; k < 4; ++k)
        playAnswer(k, "verified_false", false);
    playRoot("show_question", true);
    playRoot("show_progress", true);
    ++_questionsAsked;
}

// Clearing _working makes advance return early from the next frame on. The points are shown
// against the number really asked, so a run of 8 questions reads "/80".
void eUIQuiz::endRun() {
    _working = false;
    theGame.setPersistentFloat(_quiz.resultSlot, float(_score));
    playRoot("show", false);
    _maxPoints->setText(eWString::format("/%d", _toAsk * POINTS));
    _result = eString::format("%d", _score);
}

// The clock counts ticks of 1/30 second. The scene's step is preferred; without a scene the
// animation's step is rescaled to 30 a second, and with neither an update counts as one tick.
void eUIQuiz::update(eAnimate* animation) {
    eUIRoot::update(animation);
    eScene* scene = eScene::current();
    advance(scene       ? scene->step
            : animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND)
                        : 1.0f);
}

void eUIQuiz::advance(float sceneStep) {
    // Comes before the early return so that the wish for a cursor is also withdrawn once the run
    // is over.
    setCursorWanted(_working);
    if (!_working)
        return;
    // Holds the questions back until the player has confirmed and the ready prompt has finished
    // leaving the screen.
    if (!_waitingForReady && !rootPlaying("show_ready")) {
        switch (_questionState) {
        case 0:
            if (_questionsAsked < _toAsk) {
                drawQuestion();
                _questionState = 1;
                playRoot("show_timer", true);
                playRoot("show_skip", true);
            } else {
                endRun();
                return;
            }
            break;
        case 1:
            // The clock starts only when the question is fully on view, so the effect costs the
            // player no time.
            if (!rootPlaying("show_question")) {
                _questionState = 2;
                _clockRunning = 1;
                _elapsed = 0.0f;
            }
            break;
        case 3:
            // The switch comes before the clock block, so a question settled since the last frame
            // stops the clock before another step is added, and a timeout is not marked again in
            // the next frame.
            _clockRunning = 0;
            playRoot("show_ok", true);
            break;
        case 4:
            if (!rootPlaying("show_question")) {
                _questionState = 0;
                _elapsed = 0.0f;
            }
            break;
        default:
            break;
        }
    }
    if (_clockRunning == 1) {
        _elapsed += sceneStep;
        if (_clockHand)
            _clockHand->setRotation(_elapsed * -360.0f / TICKS_PER_SECOND / TIME_LIMIT);
        // The limit is 45 * 30 = 1350 ticks. Running out counts as a wrong answer, but no answer
        // button shows a verdict.
        if (_elapsed / TICKS_PER_SECOND / TIME_LIMIT >= 1.0f) {
            mark(false);
            _questionState = 3;
        }
    }
}

void eUIQuiz::processAction(const eString& action) {
    // Giving up leaves the quiz's persistent float as it was; only endRun writes the score.
    if (action == "no") {
        _working = false;
        _result = eString("gaveUp");
        playRoot("show", false);
    } else if (action == "yes") {
        _waitingForReady = false;
        playRoot("show_ready", false);
        _questionState = 0;
    } else if (action == "a" || action == "b" || action == "c" || action == "d") {
        // Answers count only in state 2, so a second press, or one made while the question is
        // still appearing, changes nothing.
        if (_questionState == 2 && _currentQuestion >= 0) {
            _questionState = 3;
            // The letter gives the answer's index: "c" becomes 2, to be compared with
            // correctAnswer.
            const int k = action.c_str()[0] - 'a';
            const bool right = k == _quiz.questions[std::size_t(_currentQuestion)].correctAnswer;
            playAnswer(k, right ? "verified_true" : "verified_false", true);
            mark(right);
            if (right && _elapsed / TICKS_PER_SECOND <= TIME_LIMIT)
                _score += POINTS;
        }
    } else if (action == "ok") {
        _questionState = 4;
        for (const char* effect : {"show_timer", "show_skip", "show_question", "show_progress", "show_ok"})
            playRoot(effect, false);
    } else if (action == "skip") {
        // Marks the question as wrong and goes straight on through "ok", so the player need not
        // confirm.
        if (_questionState == 2) {
            mark(false);
            _questionState = 3;
            processAction(eString("ok"));
            // The inner call has forwarded "ok"; "skip" follows below.
        }
    } else if (action == "notes") {
        mark(false);
        _questionState = 3;
        // The message goes to the target set by script or, without one, to the game's hero; with
        // neither it is not sent.
        eObject* target = _actionTarget;
        if (!target)
            if (auto* game = dynamic_cast<eGameApplication*>(theApplication))
                target = game->getHero();
        if (target)
            sendMsg(target, "showNotes");
    }
    eUIRoot::processAction(action);
}

void eUIQuiz::drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                           const eUIRect& clip, float blend) {
    // An empty area has no first child to look at, and an area whose first child has neither name
    // draws nothing.
    if (children.count() == 0)
        return;
    auto* first = dynamic_cast<eUINode*>(children[0].get());
    if (!first)
        return;
    if (first->_name == "icon")
        drawIcon(context, children, clip, blend);
    else if (first->_name == "zegar.bg")
        drawClock(context, children, clip, blend);
}

void eUIQuiz::drawIcon(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                       float blend) {
    Actor* actor = owner();
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    bool shown = actor && _showIco && theQuizManager.getLastFinishedQuiz() != -1 &&
                 theQuizManager.getInfoInActiveQuiz() == 0;
    // Holds the world position 180 units along the actor's own z axis at first; projectToScreen
    // then replaces it with the screen position and depth used below.
    ePoint3 point;
    if (shown) {
        const eSRP& srp = actor->getLocalSRP();
        point = srp.position + srp.rotation.rotate(ePoint3(0.0f, 0.0f, 180.0f));
        shown = projectToScreen(point, ICON_MARGIN);
    }
    _iconShown = shown;
    if (!shown)
        return;
    float distance = 0.0f;
    if (observer) {
        // Height is left out: only the horizontal distance shrinks the icon. Without an observer
        // the distance stays 0 and the icon has full size.
        const ePoint3 d = observer->getPosition() - actor->getLocalSRP().position;
        distance = std::sqrt(d.x * d.x + d.y * d.y);
    }
    const float s = iconScale(distance);
    // Maps the depth range 0 to 1 onto -1000 to 1000, so 0.25 becomes -500 and is passed on as
    // 500. The depth test then lets the scene cover the icon; both settings are put back after
    // drawing so that later 2D drawing is not affected.
    const float z = std::clamp(point.z, 0.0f, 1.0f) * 2000.0f - 1000.0f;
    const int previous = exchangeDepthFunc(gfx::CMP_LESSEQUAL);
    set2DDepth(-z);
    _icon->setLeftTop(ePoint2(point.x, point.y));
    _icon->setScale(ePoint2(s, s));
    for (int i = 0; i < children.count(); ++i)
        if (auto* node = dynamic_cast<eUINode*>(children[i].get()))
            node->draw(context, clip, blend);
    set2DDepth(0.0f);
    exchangeDepthFunc(previous);
}

// Paints in layers: the dial, the pie for the time used, then children 2 and 3 over it. The pie is
// built here from triangles, because its outline changes with _elapsed.
void eUIQuiz::drawClock(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                        float blend) {
    if (children.count() < 4)
        errorf("eUIQuiz: the area \"zegar\" needs four children, it has %d", children.count());
    auto node = [&](int i) { return dynamic_cast<eUINode*>(children[i].get()); };
    if (eUINode* dial = node(0))
        dial->draw(context, clip, blend);
    if (auto* pie = dynamic_cast<eUIImage*>(node(1))) {
        const ePoint2 origin = pie->getWorldLeftTop();
        const ePoint2 scale = pie->getWorldScale();
        const ePoint2 space = pie->getMaxSpace();
        const float w = space.x * scale.x, h = space.y * scale.y;
        const ePoint2 top(origin.x + w / 2.0f, origin.y), middle(origin.x + w / 2.0f, origin.y + h / 2.0f);
        const ePoint2 topRight(origin.x + w, origin.y), bottomRight(origin.x + w, origin.y + h);
        const ePoint2 bottomLeft(origin.x, origin.y + h), topLeft(origin.x, origin.y);
        // Starts at -90 degrees, straight up, and grows clockwise because y runs downwards. After
        // 11.25 seconds it is 0 and the hand points right; after 22.5 seconds it is 90 and points
        // down.
        const float theta = _elapsed * 360.0f / TICKS_PER_SECOND / TIME_LIMIT - 90.0f;
        const float r = w / 2.0f;
        const ePoint2 hand(middle.x + r * std::cos(radians(theta)), middle.y + r * std::sin(radians(theta)));
        // The triangles bypass the node's own draw, so the area's blend has to be applied by hand.
        glColor4f(1.0f, 1.0f, 1.0f, _clock->getGlobalBlend());
        if (context && pie->getMaterial())
            context->setMaterial(pie->getMaterial(), 0);
        // Each corner of the square that the hand has passed, at -45, 45, 135 and 225 degrees,
        // adds a full triangle, and a last one reaches from that corner to the hand. At 90 degrees
        // these are top to top right, top right to bottom right, and bottom right to the hand.
        if (theta <= -45.0f) {
            triangle(top, middle, hand, origin, w);
        } else {
            triangle(top, middle, topRight, origin, w);
            if (theta < 45.0f) {
                triangle(topRight, hand, middle, origin, w);
            } else {
                triangle(topRight, bottomRight, middle, origin, w);
                if (theta < 135.0f) {
                    triangle(middle, hand, bottomRight, origin, w);
                } else {
                    triangle(middle, bottomRight, bottomLeft, origin, w);
                    if (theta < 225.0f) {
                        triangle(middle, bottomLeft, hand, origin, w);
                    } else {
                        triangle(middle, bottomLeft, topLeft, origin, w);
                        triangle(middle, topLeft, hand, origin, w);
                    }
                }
            }
        }
    }
    for (int i = 2; i < 4; ++i)
        if (eUINode* over = node(i))
            over->draw(context, clip, blend);
}

// Lists what scripts can reach. The defaults given for the two properties have to match the member
// initialisers in the class. "enum" also goes on to the base, which can then add its own entries.
int eUIQuiz::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using C = eUIQuiz;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "isWorking", &C::isWorking, ST_BOOL, {});
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "getResult", &C::getResult, ST_STR, {});
        enumNativeMethod<C>(v, "playQuiz", &C::playQuiz, ST_VOID, {ST_INT});
        v->enumEvent("showNotes", nullptr);
        v->enumBoolProp("showIco", propertyOffset(&C::_showIco), false);
        v->enumIntProp("quizNo", propertyOffset(&C::_quizNo), -1);
        enumNativeMethod<C>(v, "setActionTarget", &C::setActionTarget, ST_VOID, {ST_OBJECT});
    }
    return eUIRoot::meta(object, msg);
}

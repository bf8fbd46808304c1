/*
 * Turns the facts collected in quiz 0 into page records and lays them out over six page slots, of
 * which the record at _firstPage and its neighbours are filled. begin has to succeed first,
 * because the later slot lookups cast without checking. show rebuilds the records and empties the
 * slots; update waits for the asset's "show" effect to end, then fills the slots and starts a hint
 * motion at the right corner. The "left" and "right" actions only start a motion, while
 * turnForward and turnBack move _firstPage by two and lay the slots out again.
 */
#include "game/screens/book.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/material/shader_factory.h"
#include "engine/material/texture.h"
#include "game/rules/quiz_manager.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_text_area.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eUIBook, eUIRoot, eCreate<eUIBook>, eUIBook::meta);

namespace {

constexpr int BLEND_MODE = 1;
// These are child positions inside a slot's page. The check in begin tests child 2 by literal
// number, so a change here must be made there too.
constexpr int PAGE_TEXTS = 2;
constexpr int PAGE_PICTURE = 4;

// The alpha bitmap becomes an additional layer of the shadow material. If there is no shader
// factory, or it doesn't know the shader, the material is returned without shader data.
eRef<eMaterial> shadowMaterial() {
    eRef<eBitmap> alpha = loadSharedBitmap("ui\\quiz\\notes_alpha_clean.tga");
    eRef<eMaterial> material = loadClampedMaterial("ui\\quiz\\shadow.tga", BLEND_MODE, false);
    material->layers.push(eRef<eTexture>(new eTexture(alpha.get())));
    material->flags |= eMaterial::SEPARATE_OPACITY;
    if (eShaderFactory::instance)
        if (eShaderDesc* description = eShaderFactory::instance->find("SeparateOpacity1"))
            material->setShaderData(new eShaderData(description));
    return material;
}

} // namespace

eUIBook::eUIBook() = default;
eUIBook::~eUIBook() = default;

// Both casts and root(0) rely on begin having verified the slot; calling this with _pageSlots
// empty reads past the vector.
eUIArrayArea* eUIBook::slotPage(int slot) const {
    auto* xref = static_cast<eUIXrefNode*>(_pageSlots[std::size_t(slot)].get());
    return static_cast<eUIArrayArea*>(xref->asset()->root(0));
}

eUITextArea* eUIBook::slotText(int slot, int index) const {
    return static_cast<eUITextArea*>(
        static_cast<eUIArrayArea*>(slotPage(slot)->child(PAGE_TEXTS))->child(index));
}

Actor* eUIBook::begin(Actor* owner, State* state) {
    static MemoryTrackerTag* tag = nullptr;
    eMemoryTracker::push("eUIBook::begin ", &tag);
    Actor* result = eUIRoot::begin(owner, state);
    _leftArrow = getNode("left");
    _rightArrow = getNode("right");
    _buttonWasDown = false;
    _pages = dynamic_cast<eUIArrayArea*>(getNode("pages"));
    if (!_pages || _pages->childCount() != SLOTS)
        errorf("eUIBook: \"pages\" must be an array area of %d page slots", SLOTS);
    _pages->setCustomDrawChildren(this);
    // Slots are appended below, so without this a second begin would leave the old nodes at
    // indices 0 to 5, where the lookups would find them.
    _pageSlots.clear();
    for (int i = 0; i < SLOTS; ++i) {
        eUINode* slot = _pages->child(i);
        // The slot's page layout is indexed below; a slot without it stops here, by name.
        auto* xref = dynamic_cast<eUIXrefNode*>(slot);
        eUIAsset* embedded = xref ? xref->asset() : nullptr;
        auto* page =
            embedded && embedded->rootCount() > 0 ? dynamic_cast<eUIArrayArea*>(embedded->root(0)) : nullptr;
        // The child count is tested before child 2 is fetched, and a count above 4 also guarantees
        // that the picture at index 4 exists for the next test.
        auto* texts =
            page && page->childCount() > PAGE_PICTURE ? dynamic_cast<eUIArrayArea*>(page->child(2)) : nullptr;
        bool complete =
            texts && texts->childCount() >= 4 && dynamic_cast<eUIImage*>(page->child(PAGE_PICTURE));
        for (int k = 0; complete && k < 4; ++k)
            complete = dynamic_cast<eUITextArea*>(texts->child(k)) != nullptr;
        if (!complete)
            errorf("eUIBook: page slot %d of \"pages\" needs an embedded page: an array area whose child 2 "
                   "holds four text areas and whose child 4 is a picture",
                   i);
        _pageSlots.push_back(eRef<eUINode>(slot));
    }
    _pageMaterial = loadClampedMaterial("ui\\quiz\\material.tga", BLEND_MODE, false);
    _shadowMaterialA = shadowMaterial();
    _shadowMaterialB = shadowMaterial();
    // Balances the push at the top; an early return added in between would have to pop as well.
    eMemoryTracker::pop();
    return result;
}

void eUIBook::show() {
    eUIAsset* asset = rootAsset();
    // The "show" effect also runs when the book hides, so a book reopened during it has to wait.
    // The request is only remembered here, before the owner is told or any state changes, and
    // update repeats it.
    if (asset && asset->isPlayingEffect(eString("show"))) {
        _showPending = true;
        return;
    }
    if (owner())
        sendMsg(owner(), "notesShowing");
    _open = true;
    _commitTurn = false;
    if (asset)
        asset->playEffect(eString("show"), true, false);
    _firstPage = 0;
    _records.clear();
    const eQuiz* quiz = theQuizManager.getQuiz(0);
    // Without a quiz this is 0, which caps the notes at 0, so the loop below never dereferences
    // the null pointer.
    const int questions = quiz ? int(quiz->questions.size()) : 0;
    int notes = theQuizManager.getInfoInActiveQuiz();
    // A count beyond the quiz's questions would read past them.
    if (notes > questions) {
        warningf("eUIBook: %d pieces of information for a quiz of %d questions; the book shows %d", notes,
                 questions, questions);
        notes = questions;
    }
    for (int i = 0; i < notes; ++i) {
        // Even notes open a new record and odd ones fill its second half. With 3 notes in a quiz
        // of 5, note index 2 starts record 1 and writes "(3/5) " plus the question to texts[0] and
        // the answer to texts[1].
        if (i % 2 == 0)
            _records.emplace_back();
        const eQuizQuestion& question = quiz->questions[std::size_t(i)];
        eNotePage& page = _records.back();
        const int half = (i % 2) * 2;
        page.texts[half] = eWString::format("(%d/%d) ", i + 1, questions) + question.text;
        const int right = question.correctAnswer;
        // An answer index out of range leaves the answer text empty.
        if (right >= 0 && right < int(question.answers.size()))
            page.texts[half + 1] = question.answers[std::size_t(right)];
    }
    _motionTime = 0.0f;
    _firstPage = 0;
    // The slots stay empty while the opening effect plays, so pages of an earlier showing don't
    // appear; update fills them afterwards.
    for (int slot = 0; slot < SLOTS; ++slot)
        clearSlot(slot);
    _moving = false;
    _opening = true;
    _hintActive = true;
}

void eUIBook::hide() {
    if (owner())
        sendMsg(owner(), "notesHiding");
    _turnTime = 15.0f;
    _motionTime = 0.0f;
    _open = false;
    _firstPage = 0;
    _moving = false;
    _hintActive = false;
    _opening = false;
    _hintReturn = false;
    _peeking = false;
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), false, false);
}

// The records are kept; the next show rebuilds them.
void eUIBook::restart() {
    eUIRoot::restart();
    _turnTime = 15.0f;
    _firstPage = 0;
    _open = _buttonWasDown = _dragging = _moving = _peeking = _commitTurn = _releasing = _keyTurn = false;
    _hintActive = _opening = _hintReturn = false;
    _turnDirection = 1;
    _canTurnBack = _canTurnForward = true;
}

void eUIBook::update(eAnimate* animation) {
    eUIRoot::update(animation);
    eUIAsset* asset = rootAsset();
    // Without a root asset there is no effect to wait for, and the pages are laid out at the next
    // update.
    if (_opening && !(asset && asset->isPlayingEffect(eString("show")))) {
        _corner = _rightCorner;
        _turnDirection = 0;
        _opening = false;
        _hintActive = true;
        layoutPages();
        _turnTime = 5.0f;
        // The hint pulls the corner 50 units left and adds 50 to y: from (800, 600) it goes to
        // (750, 650).
        startMotion(_rightCorner, _rightCorner + ePoint3(-50.0f, 50.0f, 0.0f), 0.0f);
    }
    if (_showPending) {
        // Cleared before the call, because show sets it again if the effect is still playing.
        _showPending = false;
        show();
    }
    setCursorWanted(_open);
}

void eUIBook::clearSlot(int slot) {
    for (int k = 0; k < 4; ++k)
        slotText(slot, k)->setText(eWString());
    static_cast<eUIImage*>(slotPage(slot)->child(PAGE_PICTURE))->setBitmap(nullptr);
}

void eUIBook::fillSlot(int slot, int record) {
    const eNotePage& page = _records[std::size_t(record)];
    if (page.picture) {
        auto* picture = static_cast<eUIImage*>(slotPage(slot)->child(PAGE_PICTURE));
        picture->setBitmap(page.picture.get());
        picture->postEdit();
        return;
    }
    for (int half = 0; half < 2; ++half) {
        eUITextArea* question = slotText(slot, half * 2);
        eUITextArea* answer = slotText(slot, half * 2 + 1);
        question->setText(page.texts[half * 2]);
        answer->setText(page.texts[half * 2 + 1]);
        // The answer sits directly below however many lines its question takes, so the question's
        // text must be set before its lines are counted. A question at y 10 with 3 lines puts the
        // answer at 10 + 3 * 23.625 = 80.875.
        const float y = question->_leftTop.y + float(question->lines().count()) * LINE_HEIGHT;
        answer->setLeftTop(ePoint2(ANSWER_X, y));
    }
}

// Derives the slots, both turn flags and the arrows' blends from _firstPage and _records, so it
// must run after _firstPage changes. With no records, both flags become false and the slots and
// arrows stay as they were.
void eUIBook::layoutPages() {
    _canTurnBack = _canTurnForward = false;
    const int count = int(_records.size());
    if (count == 0)
        return;
    const int p = _firstPage;
    // Indexed by slot, not in reading order. With p = 2 and 5 records, slots 0 to 5 ask for
    // records 0, 2, 1, 5, 3 and 4; record 5 doesn't exist, so slot 3 is cleared.
    const int shows[SLOTS] = {p - 2, p, p - 1, p + 3, p + 1, p + 2};
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (shows[slot] >= 0 && shows[slot] < count)
            fillSlot(slot, shows[slot]);
        else
            clearSlot(slot);
    }
    if (p + 2 < count) {
        _canTurnForward = true;
        _rightArrow->setCurrentBlend(1.0f);
    } else {
        _rightArrow->setCurrentBlend(0.0f);
    }
    if (p >= 2) {
        _canTurnBack = true;
        _leftArrow->setCurrentBlend(1.0f);
    } else {
        _leftArrow->setCurrentBlend(0.0f);
        clearSlot(2);
        clearSlot(0);
    }
}

// Setting _moving makes processAction ignore further "left" and "right" actions until it is reset.
void eUIBook::startMotion(const ePoint3& from, const ePoint3& to, float hold) {
    _motionTime = 0.0f;
    _motionStart = from;
    _motionEnd = to;
    _holdTime = hold;
    _moving = true;
    _motionClamped = false;
}

void eUIBook::turnForward() {
    _firstPage += 2;
    layoutPages();
}

void eUIBook::turnBack() {
    _firstPage -= 2;
    layoutPages();
}

// A turn only starts its motion here and leaves _firstPage alone, so the arrow is hidden early
// when the turn leads to the end. With 5 records and _firstPage 2, 5 < 6 hides the right arrow at
// once.
void eUIBook::processAction(const eString& action) {
    const int count = int(_records.size());
    if (action == "right" && !_moving) {
        _commitTurn = true;
        _turnDirection = 1;
        _keyTurn = true;
        startMotion(_rightCorner, _leftCorner, 2.0f);
        if (count < _firstPage + 4)
            _rightArrow->setCurrentBlend(0.0f);
    } else if (action == "left" && !_moving) {
        _commitTurn = true;
        _turnDirection = 0;
        _keyTurn = true;
        startMotion(_leftCorner, _rightCorner, 2.0f);
        // From _firstPage 2 a turn back reaches 0, where nothing precedes the spread.
        if (_firstPage <= 3)
            _leftArrow->setCurrentBlend(0.0f);
    } else if (action == "back") {
        hide();
    }
    eUIRoot::processAction(action);
}

int eUIBook::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using C = eUIBook;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {});
        enumNativeMethod<C>(v, "hide", &C::hide, ST_VOID, {});
        v->enumEvent("notesShowing", nullptr);
        v->enumEvent("notesHiding", nullptr);
        // The default repeats the initialiser of _contentPrefix in the class, so the two should be
        // changed together.
        v->enumStringProp("contentPrefix", propertyOffset(&C::_contentPrefix), "horses");
    }
    // The "enum" case falls through to here as well, so the base gets to handle the same message
    // after the book's own entries.
    return eUIRoot::meta(object, msg);
}

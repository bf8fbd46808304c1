// eUIBook: the notes book of the current quiz. Each piece of information collected becomes a
// note, its question numbered "(i/N)" among the quiz's N questions, with the right answer under
// it; two notes fill a page. Six page slots show the current spread, the pages under it and the
// backs of the turning pages; the book draws them itself as a page-turning book (pointer peek
// and drag at the corners, "left"/"right" turns, an opening hint). A count of information above
// the quiz's questions is capped there. The owner hears "notesShowing" and "notesHiding"; every
// action is forwarded to the base. Main thread only.
#pragma once

#include "engine/material/material.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

#include <vector>

class eBitmap;
class eUITextArea;

struct eNotePage {
    // First question, its answer, second question, its answer.
    eWString texts[4];
    eRef<eBitmap> picture;
};

class eUIBook : public eUIRoot, public eUIArrayArea::ICustomDrawChildren {
    E_CLASS(eUIBook)

    static constexpr int SLOTS = 6;
    static constexpr float LINE_HEIGHT = 23.625f;
    static constexpr float ANSWER_X = 60.0f;
    static constexpr float HOT_SPOT = 70.0f;

    eUIBook();
    ~eUIBook() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    void show();
    void hide();

    // The pointer and animation step of one drawn frame: the spread's corners from slot 0, then
    // the pointer (UI units) and pad button 0, the motion advanced by step ticks.
    void interact(const ePoint2& pointer, bool buttonDown, float step);
    // The four texts of slot i's page.
    eUITextArea* slotText(int slot, int index) const;

    int firstPage() const noexcept { return _firstPage; }
    const std::vector<eNotePage>& records() const noexcept { return _records; }
    bool isOpen() const noexcept { return _open; }
    bool isDragging() const noexcept { return _dragging; }
    bool isMoving() const noexcept { return _moving; }
    bool isPeeking() const noexcept { return _peeking; }
    bool isHintActive() const noexcept { return _hintActive; }
    bool canTurnBack() const noexcept { return _canTurnBack; }
    bool canTurnForward() const noexcept { return _canTurnForward; }
    int turnDirection() const noexcept { return _turnDirection; }
    ePoint3 corner() const noexcept { return _corner; }
    ePoint3 rightCorner() const noexcept { return _rightCorner; }
    ePoint3 leftCorner() const noexcept { return _leftCorner; }
    eUINode* leftArrow() const noexcept { return _leftArrow.get(); }
    eUINode* rightArrow() const noexcept { return _rightArrow.get(); }

    static int meta(eObject* object, eMsg* msg);

    eString _contentPrefix{"horses"};

private:
    struct Geometry {
        ePoint2 spineTop, spineBottom, pageSize;
    };

    void layoutPages();
    void fillSlot(int slot, int record);
    void clearSlot(int slot);
    eUIArrayArea* slotPage(int slot) const;
    void startMotion(const ePoint3& from, const ePoint3& to, float hold);
    void turnForward();
    void turnBack();
    void releaseCorner(const ePoint3& a, const ePoint3& b, const ePoint3& at);
    void endOfMotion();
    Geometry measure();
    void drawSlot(eDrawContext* context, int slot, const eUIRect& clip, float blend);
    void drawTurning(eDrawContext* context, const eUIRect& clip, float blend);
    void drawShadow(eDrawContext* context, eMaterial* material, const ePoint2 corners[4], float alpha);

    float _turnTime = 15.0f;
    float _holdTime = 0.0f;
    int _firstPage = 0;
    std::vector<eRef<eUINode>> _pageSlots;
    std::vector<eNotePage> _records;
    bool _open = false;
    bool _buttonWasDown = false;
    bool _dragging = false;
    int _turnDirection = 1;
    bool _moving = false;
    float _motionTime = 0.0f;
    bool _motionClamped = false;
    bool _peeking = false;
    ePoint3 _motionStart{0.0f, 0.0f, 0.0f};
    ePoint3 _motionEnd{0.0f, 0.0f, 0.0f};
    ePoint3 _corner{0.0f, 0.0f, 0.0f};
    ePoint3 _rightCorner{0.0f, 0.0f, 0.0f};
    ePoint3 _leftCorner{0.0f, 0.0f, 0.0f};
    eRef<eUINode> _leftArrow;
    eRef<eUINode> _rightArrow;
    bool _canTurnBack = true;
    bool _canTurnForward = true;
    bool _commitTurn = false;
    bool _releasing = false;
    bool _keyTurn = false;
    bool _hintActive = false;
    bool _hintReturn = false;
    bool _showPending = false;
    bool _opening = false;
    eRef<eMaterial> _pageMaterial;
    eRef<eMaterial> _shadowMaterialA;
    eRef<eMaterial> _shadowMaterialB;
    eRef<eUIArrayArea> _pages;
    Geometry _geometry{};
};

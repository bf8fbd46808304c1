// eUIScroll: two arrows that move an array area up and down while the pointer holds one of them
// (the screen's input pass sets the node's selected and pressed latches). The area moves by
// _scrollStep.y units a frame, between its home position and minus its box's height; only the
// vertical kind scrolls, and a scroll without an area draws its arrows but never scrolls. Main
// thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "ui/ui_node.h"

#include <cstdint>

class eBitmap;
class eMaterial;

class eUIScroll : public eUINode {
    E_CLASS(eUIScroll)

    enum ScrollType : std::int32_t { VERTICAL, HORIZONTAL };

    eUIScroll();
    ~eUIScroll() override;

    // Materials of the arrows; the area's box.
    bool postEdit() override;
    // The area goes home; the node's own restart does not run.
    void restart() override;
    void update(float dt) override;
    ePoint2 getContentSize() const override { return getMaxSpace(); }

    // Null without one.
    eUIArrayArea* area() const;
    bool isScrolling() const noexcept { return _scrolling; }
    // Where the arrows were last drawn, in screen units: upper, lower.
    void setArrowRects(const eUIRect& upper, const eUIRect& lower) noexcept {
        _upperRect = upper;
        _lowerRect = lower;
    }

    ePoint2 _scrollStep{0.0f, 1.0f};
    ePoint2 _size{0.0f, 0.0f};
    bool _fitToMaxSpace = false;
    std::int32_t _scrollType = VERTICAL;
    eRef<eRefCounter> _arrowNormal;
    eRef<eRefCounter> _arrowPressed;
    eRef<eRefCounter> _arrowSelected;
    eRef<eRefCounter> _arrowShadow;
    eObject* _arrayArea = nullptr;

protected:
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;

private:
    enum Arrow { NORMAL, PRESSED, SELECTED, SHADOW, ARROWS };

    void drawArrow(eDrawContext* context, eMaterial* material, const eUIRect& box, bool lower,
                   const ePoint2& shift, float alpha, bool record);

    eRef<eMaterial> _materials[ARROWS];
    ePoint2 _home{0.0f, 0.0f};
    ePoint2 _areaBox{0.0f, 0.0f};
    bool _scrolling = false;
    bool _upperHovered = false;
    bool _lowerHovered = false;
    eUIRect _upperRect;
    eUIRect _lowerRect;
};

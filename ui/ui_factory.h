// eUIFactory: UI pieces built in code rather than read from ".exui" files: nine-slice frames, a big
// framed panel that grows and fades in, a small framed message box that slides or pops in, labels
// in a corner of a parent area, and pulse, underlay-fade and highlight effect trees. The frame kinds
// are created only here (not by class id); they hold their pieces, materials and effects by
// reference. Returned effects belong to the caller, who plays them. Pictures are loaded clamped and
// prepared; a missing picture is fatal, naming it. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_node.h"

class eMaterial;
class eUIBlendEffect;
class eUIEffect;
class eUIMultiEffect;
class eUIParallelEffect;
class eUIRoot;
class eUISerialEffect;
class eUITextArea;

class eUIFactory {
public:
    eUIFactory() = delete;

    // A frame of nine picture slices, "<folder>RK.tga" for row R and column K (0 top or left), over
    // a colour mask and, optionally, a tiled pattern that fill its inside.
    class eFrame : public eUIArrayArea {
    public:
        static constexpr float PATTERN_TILE = 120.0f;
        // The overlays start this far into the corner slices.
        static constexpr float INNER_START = 0.34375f;
        static constexpr float INNER_SPAN = 0.65625f;

        // With a parent, the frame fills the parent from topLeft (fractions) to its far corner;
        // without, it takes the UI screen's size.
        eFrame(eUIArrayArea* parent, const eString& folder, const ePoint2& topLeft, const ePoint2& cornerSize,
               const ePoint2& middleSize, bool withPattern);
        ~eFrame() override;

        void draw(eDrawContext* context, const eUIRect& area, float blend) override;

        // Sizes the edge and centre slices; the corners keep the corner size.
        void setMiddleSize(const ePoint2& middle);
        // Places the slices at the frame's world scale.
        void placePieces();
        // The screen rectangle the overlays fill, as of the last placement.
        eUIRect innerRect() const;

        eUIImage* piece(int index) const noexcept { return _pieces[index].get(); }
        eMaterial* pattern() const noexcept { return _pattern.get(); }
        eMaterial* colorMask() const noexcept { return _colorMask.get(); }
        const ePoint2& cornerSize() const noexcept { return _cornerSize; }
        const ePoint2& middleSize() const noexcept { return _middleSize; }

    private:
        eRef<eMaterial> _pattern;
        eRef<eMaterial> _colorMask;
        eRef<eUIImage> _pieces[9];
        ePoint2 _cornerSize{0.0f, 0.0f};
        ePoint2 _middleSize{0.0f, 0.0f};
        ePoint2 _patternTile{PATTERN_TILE, PATTERN_TILE};
    };

    // A patterned frame of the given box that, when its appear effect plays, grows from zero height,
    // overshoots by a tenth, settles while fading in, then flashes once (unless without flash).
    class eUIBigFrame : public eUIArrayArea {
    public:
        // effectParent (may be null) gets effects that hide the frame whenever it runs.
        eUIBigFrame(eUIMultiEffect* effectParent, eUIArrayArea* parent, bool withoutFlash,
                    const ePoint2& topLeft, const ePoint2& box);
        ~eUIBigFrame() override;

        eUISerialEffect* appearEffect() const noexcept { return _appear.get(); }
        eFrame* frame() const noexcept { return _frame.get(); }
        // Null without flash.
        eFrame* flash() const noexcept { return _flash.get(); }

    private:
        eRef<eUISerialEffect> _appear;
        eRef<eFrame> _frame;
        eRef<eFrame> _flash;
    };

    // A message box: a framed text that slides in from the left (mode 1), the right (2) or the top
    // (3), overshooting by 30 units, then flashes; any other mode has no appear motion.
    class eUISmallFrameWithText : public eUIArrayArea {
    public:
        // position (-1, -1) centres the box in the parent. hideParent (may be null) gets the
        // effects that park and hide the box whenever it runs.
        eUISmallFrameWithText(eUIMultiEffect* hideParent, eUIArrayArea* parent, const eWString& text,
                              bool withoutFlash, const ePoint2& position, float fontSize, int slideMode);
        ~eUISmallFrameWithText() override;

        eUISerialEffect* appearEffect() const noexcept { return _appear.get(); }
        eFrame* frame() const noexcept { return _frame.get(); }
        eUITextArea* text() const noexcept { return _text.get(); }

    private:
        eRef<eUISerialEffect> _appear;
        eRef<eFrame> _frame;
        eRef<eUITextArea> _text;
    };

    // The screen adds the node over its whole box, aligned to the top.
    static void addToScreen(eUIRoot* screen, eUINode* node);
    // The node swells to factor and back, then shrinks by factor and back, over the seconds.
    static eRef<eUISerialEffect> createPulseEffect(eUINode* node, float seconds, float factor);
    // Lays the picture (additive) under the node; the result fades it from 0 to endBlend.
    static eRef<eUIBlendEffect> createUnderlayFade(eUINode* node, float seconds, float endBlend,
                                                   const eString& picture, eUIMultiEffect* resetParent);
    // The underlay fade on the text's parent and a slight growth of the text.
    static eRef<eUIParallelEffect> createHighlightEffect(eUITextArea* textNode, eUIMultiEffect* resetParent,
                                                         const eString& picture);
    // A small text at a corner or edge of the parent (anchor 0 bottom right, 1 bottom centre,
    // 2 bottom left, 3 top left, 4 top centre, 5 top right), or at position (fractions) unless it is
    // (0, 0); optionally framed.
    static eUITextArea* createLabel(eUIArrayArea* parent, eUINode* owner, const eWString& text, int anchor,
                                    const ePoint2& position, bool withFrame);
};

// eUIInfobox: the game's general message box. Scripts (or the ask handler) fill it with texts,
// options, separator lines, images, an icon and tooltips; on the first frame after content came
// while it was closed it lays the box out at the bottom of the screen (or centred) and opens it
// with its code-built "show". Its option containers are real action nodes: pressing one closes
// the box and, once closed, the owner hears "optionSelected" then "closed" and reads the choice
// through "getOptionSelected". Content added while the box is open waits for the next opening.
// Main thread only.
#pragma once

#include "engine/material/material.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/text_field.h"
#include "ui/ui_root.h"

#include <cstdint>

class eUIArrayArea;
class eUIEffect;
class eUIFactory;
class eUIParallelEffect;
class eUITextArea;

// One content element of an infobox.
struct eInfoboxElement {
    // eUIInfobox::Kind.
    std::int32_t kind = 0;
    eWString text;
    bool enabled = true;
    // Images and icons: the script's storage, or a material given by code.
    eRef<eTextureStorage> storage;
    eRef<eMaterial> material;
    float width = 0.0f;
    float height = 0.0f;
};
template <>
struct eRelocatable<eInfoboxElement> : std::true_type {};

// What the measuring pass found, in UI units.
struct eInfoboxMeasure {
    float width = 0.0f;
    float height = 0.0f;
    float top = 0.0f;
    float iconIndent = 0.0f;
    float iconHeight = 0.0f;
    int options = 0;
    // One height per element, in element order.
    eArray<float> heights;
};

class eUIInfobox : public eUIRoot {
    E_CLASS(eUIInfobox)

    enum Kind : std::int32_t { TEXT, OPTION, LINE, IMAGE, TOOLTIP, ICON };
    enum BoxState : std::int32_t { CLOSED, OPENING, OPEN, CLOSING };
    // The margin of the layout, in UI units.
    static constexpr float MARGIN = 24.0f;

    using Element = eInfoboxElement;
    using Measure = eInfoboxMeasure;

    eUIInfobox();
    ~eUIInfobox() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;
    // "setText": closes the box; a non-empty text becomes the only element and the count of
    // added options starts again.
    virtual void showText(const eWString& text);

    // The update without a scene: opens a filled closed box, then advances by dt frames.
    void advance(float dt);

    void addText(const eWString& text);
    // The number of options added since the last non-empty "setText".
    int addOption(const eWString& text, bool enabled);
    void addLine();
    void addImage(eTextureStorage* texture, float width, float height);
    void addIcon(eTextureStorage* texture, float width, float height);
    // Code-built content: a material instead of a script's storage.
    void addPicture(std::int32_t kind, eMaterial* material, float width, float height);
    void addTooltip(const eWString& text);
    void pasteNumber(int number);
    void close();
    void setOnScreenPosition(float x1, float y1, float x2, float y2);
    int getState() const noexcept { return _state; }
    int getOptionSelected() const noexcept { return _optionSelected; }

    // Measures the current elements; lays nothing out.
    Measure measure() const;
    // Both passes over the current elements, which are then emptied.
    void layout();

    const eArray<Element>& elements() const noexcept { return _elements; }
    int optionCount() const noexcept { return _optionCount; }
    const eArray<eWString>& tooltips() const noexcept { return _tooltips; }
    eUIArrayArea* screenArea() const noexcept { return _screenArea.get(); }
    eUIArrayArea* frame() const noexcept { return _frame.get(); }
    eUITextArea* acceptHint() const noexcept { return _acceptHint.get(); }
    int optionEffectCount() const noexcept { return _optionEffects.count(); }

    static int meta(eObject* object, eMsg* msg);

    float _topOffset = 50.0f;
    float _bottomOffset = 50.0f;
    float _sideOffset = 60.0f;
    float _fontSize = 0.4f;
    float _openingTime = 0.56666666f;
    float _imageMinSpace = 10.0f;
    bool _verticallyCentered = false;
    float _optionExtension = 1.3f;
    float _lineSpace = 15.0f;
    float _lineHeight = 2.5f;

private:
    void openIfFilled();
    void push(Element element);
    void addStoredPicture(std::int32_t kind, eTextureStorage* texture, float width, float height);
    eMaterial* pictureOf(const Element& element) const;
    void makeScreenArea();
    void build(const Measure& m);
    void placeText(const Element& element, float y, float height, float indent, int index);
    void makeAcceptHint(eUIArrayArea* parent);

    std::int32_t _state = CLOSED;
    std::int32_t _optionSelected = -1;
    std::int32_t _optionCount = 0;
    std::int32_t _optionsAdded = 0;
    eRef<eMaterial> _lineBitmap;
    eRef<eUIArrayArea> _screenArea;
    eRef<eUITextArea> _acceptHint;
    eRef<eUIArrayArea> _frame;
    eRef<eUIParallelEffect> _restartEffect;
    eArray<Element> _elements;
    eArray<eWString> _tooltips;
    eArray<eRef<eUIEffect>> _optionEffects;
};

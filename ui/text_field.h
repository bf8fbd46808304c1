// eTextField: a scene geometry showing one line of text with a font (the UI text font by default)
// in batched triangles, six vertices a character, drawn in pass 2 with an optional black shadow or
// outline. eTextureStorage: a gadget that loads one named texture for scripts. Main thread only.
#pragma once

#include "engine/scene/nodes/geometry.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eFont;
class eBitmap;

class eTextField : public eGeometry {
    E_CLASS(eTextField)

    explicit eTextField(int capacity = 0);
    ~eTextField() override;

    void draw(eSceneDraw& context) override;

    // A text of more glyphs than the capacity is cut to capacity - 1.
    void setTextW(const eWString& text, bool italic);
    void setText(const eString& text, bool italic) { setTextW(eWString(text), italic); }
    // Nothing for an index at or past the laid-out count.
    void setCharColour(int index, float r, float g, float b, float a);
    // The first n characters, at most the capacity; all with n negative.
    void setColour(float r, float g, float b, float a, int n);
    // (width, height of 'A') at the size.
    ePoint2 getTextSize() const;
    void setShadowAlpha(float alpha) noexcept { _shadowAlpha = alpha; }

    int capacity() const noexcept { return _capacity; }
    int laidOutCount() const noexcept { return _laidOut; }
    const eArray<ePoint4>& positions() const noexcept { return _positions; }
    const eArray<ePoint4>& colours() const noexcept { return _colours; }
    eFont* font() const noexcept;

    ePoint2 origin{0.0f, 0.0f};
    float size = 1.0f;
    bool shadow = false;
    bool outline = false;

private:
    void drawCopy(const ePoint2& offset, const ePoint4* colour);

    std::int32_t _capacity = 0;
    eArray<ePoint4> _positions;
    eArray<ePoint4> _colours;
    eArray<ePoint2> _uvs;
    std::int32_t _laidOut = 0;
    float _shadowAlpha = 1.0f;
    eWString _text;
};

class eTextureStorage : public Gadget {
    E_CLASS(eTextureStorage)

    eTextureStorage();

    // Loads textureName through the resource cache into a material; "undefined" is fatal.
    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    void restart() override {}

    // The bitmap of the material's first layer, or null.
    eBitmap* getBitmap();
    eMaterial* material() const noexcept { return _material.get(); }

    // The property "textureName" and the method "getBitmap".
    static int meta(eObject* object, eMsg* msg);

    eString textureName = "undefined";

private:
    eRef<eMaterial> _material;
};

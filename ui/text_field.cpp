/*
 * Lays a string out as two triangles per glyph in arrays sized once at construction, and draws
 * them through OpenGL client arrays. setTextW() fills positions and texture coordinates from the
 * origin and size of that moment, so a later change of either shows only after the next call. The
 * laid-out count it leaves behind bounds both setCharColour() and drawing. Colours are stored
 * apart from the layout and survive a change of text. The gadget at the end wraps a named bitmap
 * in a material when it begins, and getBitmap() reads it back from there.
 */
#include "ui/text_field.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/scene_draw.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/font.h"
#include "ui/ui_fonts.h"

#include <algorithm>
#include <vector>

namespace {

constexpr eErrorSite UNDEFINED_TEXTURE{"TextureStorage", 16};
constexpr int VERTICES_PER_CHAR = 6;

} // namespace

// The arrays are filled to their full size here because later code writes by index and never grows
// them: a capacity of 10 gives 60 vertices. A negative capacity counts as 0. Colours start white.
eTextField::eTextField(int capacity) : _capacity(std::max(capacity, 0)) {
    const int n = _capacity * VERTICES_PER_CHAR;
    _positions.reserve(n);
    _colours.reserve(n);
    _uvs.reserve(n);
    for (int i = 0; i < n; ++i) {
        _positions.push(ePoint4());
        _colours.push(ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
        _uvs.push(ePoint2());
    }
    setTextW(eWString(), true);
    setFlags(DRAW_PASS_2 | LOCAL_BOX_LOCKED, true);
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 512.0f);
    setStaticBound(true);
    material = uiTextFont.get();
}

eTextField::~eTextField() = default;

// The material can be replaced by one that is not a font, so the cast is made only after the type
// check.
eFont* eTextField::font() const noexcept {
    eMaterial* m = material.get();
    return m && m->isKindOf(&eFont::typeInfo) ? static_cast<eFont*>(m) : nullptr;
}

// A text that is too long is cut to one glyph less than the capacity: with room for 8, 12 glyphs
// become 7.
void eTextField::setTextW(const eWString& text, bool italic) {
    if (!font())
        material = uiTextFont.get();
    _text = text;
    eFont* f = font();
    if (!f) {
        // A count of zero makes draw() stop early and setCharColour() ignore its index.
        _laidOut = 0;
        return;
    }
    int n = f->countGlyphs(text.c_str());
    if (n > _capacity)
        n = std::max(_capacity - 1, 0);
    // The glyphs past n are dropped before building, so the arrays are never overrun.
    eWString kept = text;
    // Glyphs are recounted after each dropped character, since the limit is in glyphs and the
    // string's length is in characters.
    while (kept.length() > 0 && f->countGlyphs(kept.c_str()) > n)
        kept = kept.left(kept.length() - 1);
    // The spare quad keeps both buffers non-empty for an empty text.
    std::vector<ePoint4> corners(std::size_t(n) * 4 + 4);
    std::vector<ePoint2> uvs(std::size_t(n) * 4 + 4);
    n = f->buildGlyphQuads(corners.data(), uvs.data(), kept.c_str(), origin.x, origin.y, size, italic) / 4;
    _laidOut = n;
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way. Glyph 1
    // takes corners 4, 6, 5, 6, 4, 7 into vertices 6 to 11.
    static constexpr int ORDER[VERTICES_PER_CHAR] = {0, 2, 1, 2, 0, 3};
    for (int c = 0; c < n; ++c)
        for (int v = 0; v < VERTICES_PER_CHAR; ++v) {
            _positions[c * VERTICES_PER_CHAR + v] = corners[std::size_t(c * 4 + ORDER[v])];
            _uvs[c * VERTICES_PER_CHAR + v] = uvs[std::size_t(c * 4 + ORDER[v])];
        }
}

// The colour belongs to the slot, not the character: the next text shows it at the same index
// until it is overwritten.
void eTextField::setCharColour(int index, float r, float g, float b, float a) {
    if (index < 0 || index >= _laidOut)
        return;
    for (int v = 0; v < VERTICES_PER_CHAR; ++v)
        _colours[index * VERTICES_PER_CHAR + v] = ePoint4(r, g, b, a);
}

// Runs up to the capacity and not the laid-out count, so a colour set before the text still
// applies to it. It also overwrites colours given to single characters.
void eTextField::setColour(float r, float g, float b, float a, int n) {
    const int chars = n < 0 ? _capacity : std::min(n, _capacity);
    for (int i = 0; i < chars * VERTICES_PER_CHAR; ++i)
        _colours[i] = ePoint4(r, g, b, a);
}

ePoint2 eTextField::getTextSize() const {
    eFont* f = font();
    return f ? ePoint2(f->getTextWidth(_text.c_str(), size), f->getCharHeight(u'A')) : ePoint2();
}

// With a colour the whole copy is drawn in it; with null the stored colour of each vertex is used.
// The stored positions stay unmoved.
void eTextField::drawCopy(const ePoint2& offset, const ePoint4* colour) {
    const int count = _laidOut * VERTICES_PER_CHAR;
    std::vector<ePoint4> moved;
    const ePoint4* positions = _positions.items();
    if (offset.x != 0.0f || offset.y != 0.0f) {
        moved.assign(positions, positions + count);
        for (ePoint4& p : moved) {
            p.x += offset.x;
            p.y += offset.y;
        }
        // OpenGL reads client arrays at the draw call, so the moved vertices must live until
        // glDrawArrays() below.
        positions = moved.data();
    }
    glVertexPointer(4, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, _uvs.items());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colour) {
        // An enabled colour array would take precedence over glColor4f().
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(colour->x, colour->y, colour->z, colour->w);
    } else {
        glColorPointer(4, GL_FLOAT, 0, _colours.items());
        glEnableClientState(GL_COLOR_ARRAY);
    }
    glDrawArrays(GL_TRIANGLES_CODE, 0, count);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The black copies go first so that the coloured text lies over them. With both flags set the
// shadow wins and no outline is drawn.
void eTextField::draw(eSceneDraw& context) {
    if (!font())
        material = uiTextFont.get();
    context.setMaterial(material.get(), 0);
    context.syncWorldMatrix();
    if (_laidOut == 0)
        return;
    if (shadow) {
        const ePoint4 black(0.0f, 0.0f, 0.0f, _shadowAlpha);
        drawCopy(ePoint2(1.5f, 1.5f), &black);
    } else if (outline) {
        const ePoint4 black(0.0f, 0.0f, 0.0f, 1.0f);
        for (const ePoint2& offset :
             {ePoint2(-1.0f, -1.0f), ePoint2(-1.0f, 1.0f), ePoint2(1.0f, 1.0f), ePoint2(1.0f, -1.0f)})
            drawCopy(offset, &black);
    }
    drawCopy(ePoint2(0.0f, 0.0f), nullptr);
}

eTextureStorage::eTextureStorage() = default;

Actor* eTextureStorage::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (textureName == "undefined")
        eErrorfAt(UNDEFINED_TEXTURE, "Please define name of texture !");
    eRef<eBitmap> bitmap = loadSharedBitmap(textureName.c_str());
    _material = new eMaterial(bitmap.get());
    // Sets the two lowest flag bits and clears the third, leaving the rest: 0x5 becomes 0x3. This
    // is done before prepare().
    _material->flags = (_material->flags | 0x3u) & ~0x4u;
    _material->prepare();
    return result;
}

// Null until begin() has made the material, and also when its first layer is absent.
eBitmap* eTextureStorage::getBitmap() {
    if (!_material || _material->layers.count() == 0 || !_material->layers[0])
        return nullptr;
    return _material->layers[0]->bitmap.get();
}

// After adding its own entries, "enum" goes on to the parent handler like other messages, so the
// inherited members are listed too.
int eTextureStorage::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("textureName", propertyOffset(&eTextureStorage::textureName), "undefined");
        enumNativeMethod<eTextureStorage>(visitor, "getBitmap", &eTextureStorage::getBitmap, ST_OBJECT, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
